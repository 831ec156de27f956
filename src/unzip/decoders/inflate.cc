#include "unzip/decoders/inflate.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "unzip/decoders/decode_table.h"
#include "unzip/decoders/decoders.h"

namespace unzip {
namespace {

constexpr uint32_t kWindowSize = 32768;

// Length symbols 257..285, then 286 and 287, which no valid stream uses: their
// extra-bit count 99 makes their slots invalid codes.
constexpr uint16_t kLengthBases[31] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t kLengthExtras[31] = {0, 0, 0, 0, 0, 0, 0, 0,  1, 1, 1,
                                       1, 2, 2, 2, 2, 3, 3, 3,  3, 4, 4,
                                       4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr uint16_t kDistanceBases[30] = {
    1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtras[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lookup wishes; the builder may narrow them for one block's tables.
constexpr int kDynamicLiteralWidth = 9;
constexpr int kDynamicDistanceWidth = 6;
constexpr int kFixedLiteralWidth = 7;
constexpr int kFixedDistanceWidth = 5;
constexpr int kCodeLengthWidth = 7;

constexpr uint32_t Mask(int n) { return (uint32_t{1} << n) - 1; }

// Masks for extra-bit counts, looked up rather than computed in the fast
// loop.
constexpr uint32_t kExtraMasks[16] = {
    0x0,  0x1,   0x3,   0x7,   0xF,   0x1F,   0x3F,   0x7F,
    0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Stands in for a block's missing distance table in the fast loop: every
// distance lookup finds an invalid code and leaves the symbol to the exact
// path, which fails the block.
constexpr DecodeEntry kNoDistanceCodes[1] = {{kOpInvalid, 0, 0}};

// The fast loop reads eight bytes at a time and never needs to flush the
// window inside a symbol: at its top at least this much input is left and a
// step (three literals, or a longest match and a literal) still ends short of
// the window's end.
constexpr uint32_t kFastInputMargin = 16;
constexpr uint32_t kFastWindowLimit = kWindowSize - 261;

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) {
    v = ((v & 0x00000000000000FFull) << 56) |
        ((v & 0x000000000000FF00ull) << 40) |
        ((v & 0x0000000000FF0000ull) << 24) |
        ((v & 0x00000000FF000000ull) << 8) |
        ((v & 0x000000FF00000000ull) >> 8) |
        ((v & 0x0000FF0000000000ull) >> 24) |
        ((v & 0x00FF000000000000ull) >> 40) |
        ((v & 0xFF00000000000000ull) >> 56);
  }
  return v;
}

inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint64_t v;
  std::memcpy(&v, src, sizeof v);
  std::memcpy(dst, &v, sizeof v);
}

inline void Copy4(uint8_t* dst, const uint8_t* src) {
  uint32_t v;
  std::memcpy(&v, src, sizeof v);
  std::memcpy(dst, &v, sizeof v);
}

inline void Copy2(uint8_t* dst, const uint8_t* src) {
  uint16_t v;
  std::memcpy(&v, src, sizeof v);
  std::memcpy(dst, &v, sizeof v);
}

// Copies a match of 3 to 258 bytes whose source is at least 8 bytes away
// from its destination, in words, as byte after byte would: a source behind
// repeats what this copy writes, one ahead is read before it is overwritten.
// Nothing past dst + length is written, since the window ahead still holds
// the previous pass.
inline void CopyDisjointWords(uint8_t* dst, const uint8_t* src,
                              uint32_t length) {
  if (length >= 8) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) Copy8(dst + i, src + i);
    if (i < length) Copy8(dst + length - 8, src + length - 8);
  } else if (length >= 4) {
    Copy4(dst, src);
    Copy4(dst + length - 4, src + length - 4);
  } else {
    Copy2(dst, src);
    Copy2(dst + length - 2, src + length - 2);
  }
}

class Inflater {
 public:
  Inflater(DecodeState& state, InflatePath path)
      : state_(state),
        window_(state.window.get()),
        fast_(path == InflatePath::kFast) {}

  int Run() {
    for (;;) {
      bool last = false;
      const int result = DecodeDeflateBlock(last);
      if (result != kInflateGood) return result;
      if (last) break;
    }
    state_.CopyWindowToOutput(window_, w_);
    state_.WriteOutputBlock();
    return kInflateGood;
  }

 private:
  // Inflate's own bit buffer, filled a byte at a time only as far as a step
  // needs: past the end of the data the last byte delivered repeats.
  void Need(int count) {
    while (bit_count_ < count) {
      uint8_t ignored;
      state_.NextInputByte(ignored);
      bit_buffer_ |= static_cast<uint32_t>(state_.last_byte) << bit_count_;
      bit_count_ += 8;
    }
  }
  void Drop(int count) {
    bit_buffer_ >>= count;
    bit_count_ -= count;
  }
  uint32_t Bits(int count) const { return bit_buffer_ & Mask(count); }
  uint32_t Take(int count) {
    Need(count);
    const uint32_t value = Bits(count);
    Drop(count);
    return value;
  }

  void PutWindow(uint8_t byte) {
    window_[w_++] = byte;
    if (w_ == kWindowSize) FlushWindow();
  }
  void FlushWindow() {
    state_.CopyWindowToOutput(window_, kWindowSize);
    w_ = 0;
  }

  int DecodeDeflateBlock(bool& last);
  int DecodeStoredBlock();
  int DecodeFixedBlock();
  int DecodeDynamicBlock();
  int DecodeBlockCodes(const DecodeTable& tl, const DecodeTable& td, int bl,
                       int bd);
  int DecodeSymbol(const DecodeTable& tl, const DecodeTable& td, int bl,
                   int bd);
  void DecodeSymbolsFast(const DecodeTable& tl, const DecodeTable& td, int bl,
                         int bd);
  void CopyMatch(uint32_t length, uint32_t distance);

  DecodeState& state_;
  uint8_t* const window_;  // the first 32,768 bytes of the window area
  const bool fast_;
  uint32_t w_ = 0;           // next window position
  uint32_t bit_buffer_ = 0;  // bits not yet used, first bit lowest
  int bit_count_ = 0;        // valid bits in bit_buffer_
};

int Inflater::DecodeDeflateBlock(bool& last) {
  // The header bits are read outside the guard: a failure there reaches the
  // caller, while anything that goes wrong inside the body only fails the
  // block.
  last = Take(1) != 0;
  const uint32_t type = Take(2);
  try {
    switch (type) {
      case 0:
        return DecodeStoredBlock();
      case 1:
        return DecodeFixedBlock();
      case 2:
        return DecodeDynamicBlock();
      default:
        return kInflateBadBlock;
    }
  } catch (const std::exception&) {
    return kInflateBadData;
  }
}

int Inflater::DecodeStoredBlock() {
  Drop(bit_count_ % 8);
  uint32_t length = Take(16);
  const uint32_t complement = Take(16);
  if (length != (~complement & 0xFFFF)) return kInflateBadData;

  while (length > 0) {
    // Whole bytes straight from the input buffer, as NextInputByte would
    // hand them out one by one; refills and the end of the budget go the
    // byte-wise way.
    if (fast_ && bit_count_ == 0 && state_.input_count > 0 &&
        state_.budget > 0) {
      const uint32_t n =
          std::min({length, state_.input_count,
                    static_cast<uint32_t>(state_.budget), kWindowSize - w_});
      const uint8_t* from = state_.input.get() + state_.input_pos;
      std::memcpy(window_ + w_, from, n);
      state_.input_pos += n;
      state_.input_count -= n;
      state_.budget -= static_cast<int32_t>(n);
      state_.last_byte = from[n - 1];
      w_ += n;
      length -= n;
      if (w_ == kWindowSize) FlushWindow();
      continue;
    }
    PutWindow(static_cast<uint8_t>(Take(8)));
    --length;
  }
  return kInflateGood;
}

int Inflater::DecodeFixedBlock() {
  uint8_t lengths[288];
  std::fill(lengths, lengths + 144, uint8_t{8});
  std::fill(lengths + 144, lengths + 256, uint8_t{9});
  std::fill(lengths + 256, lengths + 280, uint8_t{7});
  std::fill(lengths + 280, lengths + 288, uint8_t{8});
  DecodeTable tl;
  int bl = kFixedLiteralWidth;
  int result =
      BuildDecodeTable(lengths, 257, kLengthBases, kLengthExtras, tl, bl);
  if (result != kTableComplete) return result;

  // Thirty codes of five bits leave two missing; those decode as invalid.
  std::fill(lengths, lengths + 30, uint8_t{5});
  DecodeTable td;
  int bd = kFixedDistanceWidth;
  result = BuildDecodeTable(std::span(lengths, 30), 0, kDistanceBases,
                            kDistanceExtras, td, bd);
  if (result > kTableIncomplete) return result;

  return DecodeBlockCodes(tl, td, bl, bd) != kInflateGood ? kInflateBadData
                                                          : kInflateGood;
}

int Inflater::DecodeDynamicBlock() {
  const uint32_t literal_count = Take(5) + 257;
  const uint32_t distance_count = Take(5) + 1;
  const uint32_t code_length_count = Take(4) + 4;
  if (literal_count > 286 || distance_count > 30) return kInflateBadData;

  uint8_t code_lengths[19] = {};
  for (uint32_t i = 0; i < code_length_count; ++i) {
    code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
  }
  uint8_t lengths[286 + 30];
  const uint32_t total = literal_count + distance_count;
  {
    DecodeTable tc;
    int bc = kCodeLengthWidth;
    const int result = BuildDecodeTable(code_lengths, 19, {}, {}, tc, bc);
    if (result != kTableComplete) return result;
    // With no code-length codes at all there is nothing to look up in.
    if (tc.empty()) return kInflateBadData;

    uint32_t i = 0;
    uint8_t previous = 0;
    while (i < total) {
      Need(bc);
      const DecodeEntry* slot = tc.root() + Bits(bc);
      // The other half of a lone one-bit code-length code.
      if (slot->op == kOpInvalid) return kInflateBadData;
      Drop(slot->bits);
      const uint32_t symbol = slot->value;
      if (symbol < 16) {
        previous = static_cast<uint8_t>(symbol);
        lengths[i++] = previous;
        continue;
      }
      uint32_t repeat;
      uint8_t value;
      if (symbol == 16) {
        repeat = Take(2) + 3;
        value = previous;
      } else if (symbol == 17) {
        repeat = Take(3) + 3;
        value = previous = 0;
      } else {
        repeat = Take(7) + 11;
        value = previous = 0;
      }
      if (i + repeat > total) return kInflateBadData;
      std::fill(lengths + i, lengths + i + repeat, value);
      i += repeat;
    }
  }

  DecodeTable tl;
  int bl = kDynamicLiteralWidth;
  int result = BuildDecodeTable(std::span(lengths, literal_count), 257,
                                kLengthBases, kLengthExtras, tl, bl);
  if (result != kTableComplete) return result;
  DecodeTable td;
  int bd = kDynamicDistanceWidth;
  result = BuildDecodeTable(std::span(lengths + literal_count, distance_count),
                            0, kDistanceBases, kDistanceExtras, td, bd);
  if (result != kTableComplete) return result;

  return DecodeBlockCodes(tl, td, bl, bd) != kInflateGood ? kInflateBadData
                                                          : kInflateGood;
}

int Inflater::DecodeBlockCodes(const DecodeTable& tl, const DecodeTable& td,
                               int bl, int bd) {
  if (tl.empty()) return kInflateBadData;
  // The fast loop hands back its state as the exact path would hold it at a
  // symbol boundary, which it can work out only while a distance lookup never
  // looks further ahead than the next literal/length lookup does.
  const bool fast = fast_ && bd <= bl + 1;
  for (;;) {
    if (fast) DecodeSymbolsFast(tl, td, bl, bd);
    const int result = DecodeSymbol(tl, td, bl, bd);
    if (result >= 0) return result;
  }
}

// One literal, match or end of block; -1 to go on.
int Inflater::DecodeSymbol(const DecodeTable& tl, const DecodeTable& td, int bl,
                           int bd) {
  Need(bl);
  const DecodeEntry* slot = tl.root() + Bits(bl);
  while (slot->op > kOpLiteral) {
    if (slot->op == kOpInvalid) return kInflateBadData;
    Drop(slot->bits);
    const int sub_bits = slot->op - kOpLiteral;
    Need(sub_bits);
    slot = tl.at(slot->value) + Bits(sub_bits);
  }
  Drop(slot->bits);
  if (slot->op == kOpLiteral) {
    PutWindow(static_cast<uint8_t>(slot->value));
    return -1;
  }
  if (slot->op == kOpEndOfBlock) return kInflateGood;

  Need(slot->op);
  const uint32_t length = slot->value + Bits(slot->op);
  Drop(slot->op);
  if (td.empty()) return kInflateBadData;

  Need(bd);
  slot = td.root() + Bits(bd);
  while (slot->op > kOpLiteral) {
    if (slot->op == kOpInvalid) return kInflateBadData;
    Drop(slot->bits);
    const int sub_bits = slot->op - kOpLiteral;
    Need(sub_bits);
    slot = td.at(slot->value) + Bits(sub_bits);
  }
  Drop(slot->bits);
  Need(slot->op);
  const uint32_t distance = slot->value + Bits(slot->op);
  Drop(slot->op);
  CopyMatch(length, distance);
  return -1;
}

void Inflater::CopyMatch(uint32_t length, uint32_t distance) {
  while (length > 0) {
    const uint32_t from = (w_ - distance) & (kWindowSize - 1);
    const uint32_t n = std::min(length, kWindowSize - std::max(from, w_));
    if (from < w_ && w_ - from >= n) {
      std::memcpy(window_ + w_, window_ + from, n);
    } else {
      // Overlapping runs repeat what was just produced (source behind) or
      // take the previous pass's bytes in order (source ahead).
      for (uint32_t i = 0; i < n; ++i) window_[w_ + i] = window_[from + i];
    }
    w_ += n;
    length -= n;
    if (w_ == kWindowSize) FlushWindow();
  }
}

// Decodes literals and matches with a 64-bit bit buffer refilled eight bytes
// at a time straight from the input buffer, while enough input is buffered
// and the window cannot fill inside a symbol. Anything else (end of block,
// invalid codes, deep sub-tables, a missing distance code) is left, unread,
// to DecodeSymbol. On return the input buffer, budget, last byte and bit
// buffer are exactly what the byte-wise reader would hold at this symbol
// boundary once it had looked up the next bl bits: whole bytes read ahead
// beyond that go back to the input buffer.
void Inflater::DecodeSymbolsFast(const DecodeTable& tl, const DecodeTable& td,
                                 int bl, int bd) {
  DecodeState& s = state_;
  if (s.budget <= 0 || w_ > kFastWindowLimit) return;
  const uint32_t available =
      std::min(s.input_count, static_cast<uint32_t>(s.budget));
  if (available < kFastInputMargin) return;

  const uint8_t* const in_start = s.input.get() + s.input_pos;
  const uint8_t* const in_limit = in_start + available - 8;
  const uint8_t* in = in_start;
  const std::size_t start_bits = static_cast<std::size_t>(bit_count_);
  uint64_t hold = bit_buffer_;
  std::size_t bits = start_bits;
  const DecodeEntry* const lroot = tl.root();
  const DecodeEntry* const droot = td.empty() ? kNoDistanceCodes : td.root();
  const uint64_t lmask = Mask(bl);
  const uint64_t dmask = td.empty() ? 0 : Mask(bd);
  uint8_t* const window = window_;
  uint32_t w = w_;

  for (;;) {
    // Symbols that may be decoded before the limits need checking again:
    // each takes at most 7 bytes of input and puts at most 259 in the
    // window.
    if (in > in_limit || w > kFastWindowLimit) break;
    std::size_t safe =
        std::min<std::size_t>(static_cast<std::size_t>(in_limit - in) / 7,
                              (kFastWindowLimit - w) / 259) +
        1;
    for (; safe > 0; --safe) {
      hold |= LoadLittleEndian64(in) << bits;
      in += (63 - bits) >> 3;
      bits |= 56;
      const uint64_t top_hold = hold;
      const std::size_t top_bits = bits;

      const DecodeEntry* slot = lroot + (hold & lmask);
      if (slot->op > kOpLiteral) {
        if (slot->op == kOpInvalid) goto leave;
        const DecodeEntry* sub =
            lroot + slot->value +
            ((hold >> slot->bits) & Mask(slot->op - kOpLiteral));
        if (sub->op > kOpLiteral) goto leave;
        hold >>= slot->bits;
        bits -= slot->bits;
        slot = sub;
      }
      if (slot->op == kOpLiteral) {
        hold >>= slot->bits;
        bits -= slot->bits;
        window[w++] = static_cast<uint8_t>(slot->value);
        // Two more literals from the first-level table fit in the bits left
        // (at least 41), and the window has room for them.
        const DecodeEntry* next = lroot + (hold & lmask);
        if (next->op != kOpLiteral) continue;
        hold >>= next->bits;
        bits -= next->bits;
        window[w++] = static_cast<uint8_t>(next->value);
        next = lroot + (hold & lmask);
        if (next->op != kOpLiteral) continue;
        hold >>= next->bits;
        bits -= next->bits;
        window[w++] = static_cast<uint8_t>(next->value);
        continue;
      }
      if (slot->op == kOpEndOfBlock) {
        hold = top_hold;
        bits = top_bits;
        goto leave;
      }
      // The code and its extra bits go in one step.
      const uint32_t length =
          slot->value +
          static_cast<uint32_t>((hold >> slot->bits) & kExtraMasks[slot->op]);
      hold >>= slot->bits + slot->op;
      bits -= slot->bits + slot->op;

      slot = droot + (hold & dmask);
      if (slot->op > kOpLiteral) {
        const DecodeEntry* sub =
            slot->op == kOpInvalid
                ? nullptr
                : droot + slot->value +
                      ((hold >> slot->bits) & Mask(slot->op - kOpLiteral));
        if (sub == nullptr || sub->op > kOpLiteral) {
          hold = top_hold;
          bits = top_bits;
          goto leave;
        }
        hold >>= slot->bits;
        bits -= slot->bits;
        slot = sub;
      }
      const uint32_t distance =
          slot->value +
          static_cast<uint32_t>((hold >> slot->bits) & kExtraMasks[slot->op]);
      hold >>= slot->bits + slot->op;
      bits -= slot->bits + slot->op;

      uint8_t* dst = window + w;
      if (distance <= w) {
        // This pass's output, behind dst.
        const uint8_t* src = dst - distance;
        if (distance >= 8) {
          CopyDisjointWords(dst, src, length);
        } else if (distance == 1) {
          std::memset(dst, src[0], length);
        } else {
          for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
        }
      } else {
        // The previous pass, ahead of dst; the run may go on into this pass.
        const uint8_t* src = dst + (kWindowSize - distance);
        if (src + length <= window + kWindowSize && src - dst >= 8) {
          CopyDisjointWords(dst, src, length);
        } else {
          for (uint32_t i = 0; i < length; ++i) {
            dst[i] = window[(w + i - distance) & (kWindowSize - 1)];
          }
        }
      }
      w += length;
      // A literal right after the match fits in the bits left when at least
      // a longest code's worth is there, which is the usual case.
      if (bits >= 15) {
        const DecodeEntry* next = lroot + (hold & lmask);
        if (next->op == kOpLiteral) {
          hold >>= next->bits;
          bits -= next->bits;
          window[w++] = static_cast<uint8_t>(next->value);
        }
      }
    }
    continue;
  leave:
    break;
  }

  // Hand back the whole bytes read beyond what the byte-wise reader would
  // hold after looking up the next bl bits from here.
  const uint64_t pulled = start_bits + 8 * static_cast<uint64_t>(in - in_start);
  const uint64_t consumed = pulled - bits;
  const uint64_t horizon = consumed + static_cast<uint64_t>(bl);
  const uint64_t wanted =
      start_bits +
      (horizon > start_bits ? (horizon - start_bits + 7) & ~uint64_t{7} : 0);
  if (pulled > wanted) {
    const uint64_t back = (pulled - wanted) / 8;
    in -= back;
    bits -= static_cast<unsigned>(8 * back);
  }
  bit_buffer_ = static_cast<uint32_t>(hold & ((uint64_t{1} << bits) - 1));
  bit_count_ = static_cast<int>(bits);
  const uint32_t taken = static_cast<uint32_t>(in - in_start);
  s.input_pos += taken;
  s.input_count -= taken;
  s.budget -= static_cast<int32_t>(taken);
  if (taken > 0) s.last_byte = in[-1];
  w_ = w;
}

}  // namespace

int InflateEntry(DecodeState& state, InflatePath path) {
  return Inflater(state, path).Run();
}

void DecodeDeflated(DecodeState& state) { InflateEntry(state); }

}  // namespace unzip
