#include <bitset>
#include <cstdint>
#include <cstring>

#include "unzip/decoders/bit_input.h"
#include "unzip/decoders/decoders.h"

namespace unzip {
namespace {

constexpr int kFirstCodeSize = 9;
constexpr int kLastCodeSize = 13;
constexpr uint32_t kMaxCode = 8192;  // one past the largest 13-bit code
constexpr uint32_t kControlCode = 256;
constexpr uint32_t kFirstFreeCode = 257;
constexpr uint16_t kNotInUse = 0xFFFF;
constexpr uint32_t kSubcodeWider = 1;
constexpr uint32_t kSubcodePartialClear = 2;

// Layout of the window area: the prefix table (16-bit entries), the suffix
// table and the string stack, which fills from its end.
constexpr std::size_t kTableEntries = kMaxCode + 1;
constexpr std::size_t kSuffixOffset = 2 * kTableEntries;
constexpr std::size_t kStackOffset = kSuffixOffset + kTableEntries;
constexpr std::size_t kStackSize = 8192;
static_assert(kStackOffset + kStackSize <= kWindowAreaSize);

class CodeTable {
 public:
  explicit CodeTable(uint8_t* area) : area_(area) {}

  // The area is a byte buffer; going through memcpy keeps the 16-bit view
  // free of aliasing and alignment questions and costs one load.
  uint16_t prefix(uint32_t code) const {
    uint16_t value;
    std::memcpy(&value, area_ + 2 * code, 2);
    return value;
  }
  void set_prefix(uint32_t code, uint16_t value) {
    std::memcpy(area_ + 2 * code, &value, 2);
  }
  bool in_use(uint32_t code) const { return prefix(code) != kNotInUse; }
  uint8_t& suffix(uint32_t code) { return area_[kSuffixOffset + code]; }
  uint8_t* stack() { return area_ + kStackOffset; }

 private:
  uint8_t* area_;
};

// Frees the codes from 257 below `next_free` that are no prefix of another
// code of that range (the leaves) and returns the lowest free code. The
// prefixes are gathered first, so no entry carries a mark meanwhile; codes
// already free, and free codes named as a prefix, are left alone.
uint32_t PartialClearCodes(CodeTable& table, uint32_t next_free) {
  std::bitset<kMaxCode> is_prefix;
  for (uint32_t code = kFirstFreeCode; code < next_free; ++code) {
    const uint16_t parent = table.prefix(code);
    if (parent != kNotInUse && parent >= kFirstFreeCode) is_prefix.set(parent);
  }
  for (uint32_t code = kFirstFreeCode; code < next_free; ++code) {
    if (!is_prefix[code]) table.set_prefix(code, kNotInUse);
  }
  uint32_t lowest = kFirstFreeCode;
  while (lowest < kMaxCode && table.in_use(lowest)) ++lowest;
  return lowest;
}

// Appends a decoded string to the output; short strings that fit the block
// skip the general copy.
void PutString(DecodeState& state, const uint8_t* string, std::size_t length) {
  if (state.output_count + length < kIoBlockSize) {
    uint8_t* to = state.output.get() + state.output_count;
    if (length <= 16) {
      for (std::size_t i = 0; i < length; ++i) to[i] = string[i];
    } else {
      std::memcpy(to, string, length);
    }
    state.output_count += static_cast<uint32_t>(length);
  } else {
    state.CopyWindowToOutput(string, length);
  }
}

}  // namespace

void DecodeShrunk(DecodeState& state) {
  CodeTable table(state.window.get());
  for (uint32_t c = 0; c < 256; ++c) {
    table.set_prefix(c, 0);
    table.suffix(c) = static_cast<uint8_t>(c);
  }
  for (uint32_t c = kControlCode; c <= kMaxCode; ++c) {
    table.set_prefix(c, kNotInUse);
  }
  // A string can reach the control code only when it was the entry's first
  // code; its suffix then reads as 0, not as a byte of an earlier entry.
  table.suffix(kControlCode) = 0;

  int code_size = kFirstCodeSize;
  uint32_t next_free = kFirstFreeCode;
  uint32_t old_code = state.TakeBits(code_size);
  if (state.end_of_data) {
    state.WriteOutputBlock();
    return;
  }
  auto final_char = static_cast<uint8_t>(old_code);
  state.PutOutputByte(final_char);

  uint8_t* const stack = table.stack();
  for (;;) {
    uint32_t code = TakeBitsInline(state, code_size);
    if (state.end_of_data) break;
    bool ended = false;
    while (code == kControlCode) {
      const uint32_t subcode = TakeBitsInline(state, code_size);
      if (subcode == kSubcodeWider) {
        // Wider than 13 bits is only corrupt data; the tables end there.
        if (code_size == kLastCodeSize) {
          ended = true;
          break;
        }
        ++code_size;
      } else if (subcode == kSubcodePartialClear) {
        next_free = PartialClearCodes(table, next_free);
      }
      code = TakeBitsInline(state, code_size);
      if (state.end_of_data) {
        ended = true;
        break;
      }
    }
    if (ended) break;

    const uint32_t in_code = code;
    std::size_t top = kStackSize;
    // A code still free is the one this step defines: the previous string
    // plus its own first byte. Inside a chain the same reading applies.
    if (!table.in_use(code)) {
      stack[--top] = final_char;
      code = old_code;
    }
    while (code >= kFirstFreeCode) {
      // Only corrupt data (a cycle left by partial clears) makes a chain
      // longer than the stack.
      if (top == 0) {
        ended = true;
        break;
      }
      const uint16_t prefix = table.prefix(code);
      if (prefix == kNotInUse) {
        stack[--top] = final_char;
        code = old_code;
      } else {
        stack[--top] = table.suffix(code);
        code = prefix;
      }
    }
    if (ended || top == 0) break;
    final_char = table.suffix(code);
    stack[--top] = final_char;
    PutString(state, stack + top, kStackSize - top);

    if (next_free < kMaxCode) {
      table.set_prefix(next_free, static_cast<uint16_t>(old_code));
      table.suffix(next_free) = final_char;
      do {
        ++next_free;
      } while (next_free < kMaxCode && table.in_use(next_free));
    }
    old_code = in_code;
  }
  state.WriteOutputBlock();
}

}  // namespace unzip
