#pragma once

#include "unzip/decoders/decode_state.h"

namespace unzip {

// One decoder per compression method. Each decodes the current entry of the
// state; whether it succeeded is for the caller's CRC comparison to say.
void CopyStored(DecodeState& state);        // method 0
void DecodeShrunk(DecodeState& state);      // method 1
void DecodeReduced(DecodeState& state);     // methods 2 to 5
void DecodeImploded(DecodeState& state);    // method 6
void DecodeDeflated(DecodeState& state);    // method 8
void DecodeDeflated64(DecodeState& state);  // method 9

}  // namespace unzip
