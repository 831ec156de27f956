#pragma once

#include "platform/forms.h"

namespace wizard {

// The pictures the program carries as resources; src/app/install.rc.in
// stores them under these names.
inline constexpr char kIconResource[] = "MAINICON";
inline constexpr char kSidePictureResource[] = "SIDE";

inline const platform::Picture kProductIcon{
    platform::Picture::Kind::kIcon, kIconResource, {32, 32}};
inline const platform::Picture kSidePicture{
    platform::Picture::Kind::kBitmap, kSidePictureResource, {119, 259}};

}  // namespace wizard
