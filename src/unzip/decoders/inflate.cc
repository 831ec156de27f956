#include "unzip/decoders/inflate.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

#include "unzip/decoders/decode_table.h"
#include "unzip/decoders/decoders.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define INFLATE_BMI2 1
#endif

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
// Deflate64 differs in three places: a 64 KiB window, distance codes 30 and
// 31 (14 extra bits) and length symbol 285, which takes 16 extra bits on a
// base of 3 instead of standing for 258. Extra-bit counts above 13 have no op
// of their own (15 and 16 mean end of block and literal), so 285's slot
// carries kOpLongLength and the decoder reads 16 bits for it.
constexpr uint8_t kOpLongLength = 14;
constexpr uint16_t kLength64Bases[31] = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3,  0,  0};
constexpr uint8_t kLength64Extras[31] = {0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         1,
                                         1,
                                         1,
                                         1,
                                         2,
                                         2,
                                         2,
                                         2,
                                         3,
                                         3,
                                         3,
                                         3,
                                         4,
                                         4,
                                         4,
                                         4,
                                         5,
                                         5,
                                         5,
                                         5,
                                         kOpLongLength,
                                         99,
                                         99};
constexpr uint16_t kDistance64Bases[32] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistance64Extras[32] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

struct DeflateFormat {
  static constexpr uint32_t kWindow = 32768;
  static constexpr uint32_t kDistanceCodes = 30;
  static constexpr bool kFastLoop = true;
  static constexpr const uint16_t* kLengths = kLengthBases;
  static constexpr const uint8_t* kLengthBits = kLengthExtras;
  static constexpr const uint16_t* kDistances = kDistanceBases;
  static constexpr const uint8_t* kDistanceBits = kDistanceExtras;
  static constexpr int LengthExtraBits(int op) { return op; }
};

// Only the exact path: the fast loop's packed slots and copies are built for
// the 32 KiB window and 258-byte matches.
struct Deflate64Format {
  static constexpr uint32_t kWindow = 65536;
  static constexpr uint32_t kDistanceCodes = 32;
  static constexpr bool kFastLoop = false;
  static constexpr const uint16_t* kLengths = kLength64Bases;
  static constexpr const uint8_t* kLengthBits = kLength64Extras;
  static constexpr const uint16_t* kDistances = kDistance64Bases;
  static constexpr const uint8_t* kDistanceBits = kDistance64Extras;
  static constexpr int LengthExtraBits(int op) {
    return op == kOpLongLength ? 16 : op;
  }
};

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lookup wishes; the builder may narrow them for one block's tables.
constexpr int kDynamicLiteralWidth = 9;
constexpr int kDynamicDistanceWidth = 6;
constexpr int kFixedLiteralWidth = 7;
constexpr int kFixedDistanceWidth = 5;
constexpr int kCodeLengthWidth = 7;

constexpr uint32_t Mask(int n) { return (uint32_t{1} << n) - 1; }

// The fast loop reads whole words and stops while this much input is left,
// which the exact path then takes up to the next refill.
constexpr uint32_t kFastInputMargin = 16;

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

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t v[16];
  std::memcpy(v, src, sizeof v);
  std::memcpy(dst, v, sizeof v);
}

// The fast loop's tables: each slot of a block's lookup tables packed into
// one word that carries everything a lookup needs, so that a symbol costs one
// load and one shift. Bits 0-4: the bits to drop for the slot (its code bits
// at its level, plus the extra bits of a length or distance; bit 5 stays
// clear, so that a shift by the whole word drops the right count on any
// machine word); bits 8-11: its code bits at its level (where the extra bits
// start), or the width of the sub-table it links to; bits 12-15: flags;
// bits 16-31: the literal, the base value or the sub-table's first slot.
constexpr uint32_t kFastLiteral = 0x8000;
// End of block, invalid codes and anything the fast loop leaves to the exact
// path.
constexpr uint32_t kFastExceptional = 0x4000;
constexpr uint32_t kFastSubTable = 0x2000;

constexpr uint32_t FastEntry(const DecodeEntry& slot) {
  if (slot.op == kOpLiteral && slot.bits <= 15) {
    return kFastLiteral | (uint32_t{slot.value} << 16) | slot.bits;
  }
  if (slot.op > kOpLiteral && slot.op != kOpInvalid) {
    const uint32_t sub_bits = slot.op - kOpLiteral;
    if (sub_bits > 15 || slot.bits > 15) return kFastExceptional;
    return kFastSubTable | (uint32_t{slot.value} << 16) | (sub_bits << 8) |
           slot.bits;
  }
  if (slot.op > 13 || slot.bits > 15) return kFastExceptional;
  return (uint32_t{slot.value} << 16) | (uint32_t{slot.bits} << 8) |
         (uint32_t{slot.bits} + slot.op);
}

// FastEntry by table, for packing whole tables quickly: the low half of the
// packed slot for each op and bits (a slot's bits never exceed 16, its code
// length at its level; the table covers up to 31); the value goes above it.
struct FastLowHalves {
  uint16_t low[256][32];
};
constexpr FastLowHalves MakeFastLowHalves() {
  FastLowHalves t{};
  for (int op = 0; op < 256; ++op) {
    for (int bits = 0; bits < 32; ++bits) {
      const DecodeEntry slot{static_cast<uint8_t>(op),
                             static_cast<uint8_t>(bits), 0};
      t.low[op][bits] = static_cast<uint16_t>(FastEntry(slot) & 0xFFFF);
    }
  }
  return t;
}
constexpr FastLowHalves kFastLowHalves = MakeFastLowHalves();

inline uint32_t FastEntryByTable(const DecodeEntry& slot) {
  const uint32_t low = kFastLowHalves.low[slot.op][slot.bits & 31];
  // An exceptional slot keeps no value.
  return low | ((low & kFastExceptional) ? 0 : uint32_t{slot.value} << 16);
}

// The fast loop's two tables share one block, so that one base register
// reaches both: the distance tables first, with a first level of
// kFastDistanceWidth bits, then from kFastLiteralBase the literal/length
// tables with a first level of kFastLiteralWidth bits. Those widths are
// constants, and wider than the block's own first levels: a slot of the
// block's first level is repeated to fill the wider one (it uses no more bits
// than it has), and a code that ends within the wider level is resolved
// there rather than through its sub-table.
constexpr int kFastLiteralWidth = 11;
constexpr int kFastDistanceWidth = 8;
constexpr uint32_t kFastLiteralBase = 1024;

// The block of packed slots, grown as blocks need, never cleared: each block
// writes every slot its lookups can reach.
class FastTables {
 public:
  uint32_t* Reserve(std::size_t size) {
    if (size > capacity_) {
      capacity_ = std::max<std::size_t>(size, 4096);
      slots_ = std::make_unique_for_overwrite<uint32_t[]>(capacity_);
    }
    return slots_.get();
  }
  const uint32_t* data() const { return slots_.get(); }

 private:
  std::unique_ptr<uint32_t[]> slots_;
  std::size_t capacity_ = 0;
};

// Writes the packed form of `table` (first level `width` bits) at `base`
// with a first level of `fast_width` bits; false when it does not fit.
bool PackFastTable(const DecodeTable& table, int width, int fast_width,
                   uint32_t base, FastTables& tables) {
  const std::size_t root = std::size_t{1} << width;
  const std::size_t fast_root = std::size_t{1} << fast_width;
  if (width > fast_width || table.size() < root) return false;
  const std::size_t size = fast_root + (table.size() - root);
  if (base + size > 0xFFFF) return false;
  uint32_t* const fast = tables.Reserve(base + size) + base;
  // Sub-tables keep their order behind the first level; links move with
  // them.
  const uint32_t moved = static_cast<uint32_t>(base + fast_root - root) << 16;
  const DecodeEntry* slots = table.root();
  for (std::size_t r = 0; r < root; ++r) fast[r] = FastEntryByTable(slots[r]);
  for (std::size_t i = root; i < table.size(); ++i) {
    const uint32_t entry = FastEntryByTable(slots[i]);
    fast[fast_root + (i - root)] =
        entry + ((entry & kFastSubTable) ? moved : 0);
  }
  // The first level's links, moved. A link stands for at least two codes,
  // so 288 codes make at most 144; the room is checked all the same.
  uint16_t links[256];
  std::size_t link_count = 0;
  for (std::size_t r = 0; r < root; ++r) {
    if (fast[r] & kFastSubTable) {
      if (link_count == std::size(links)) return false;
      fast[r] += moved;
      links[link_count++] = static_cast<uint16_t>(r);
    }
  }
  // The block's first level repeated to fill the wider one.
  for (std::size_t filled = root; filled < fast_root; filled *= 2) {
    std::memcpy(fast + filled, fast, filled * sizeof *fast);
  }
  const int known = fast_width - width;  // sub-table index bits i also holds
  for (std::size_t k = 0; k < link_count && known > 0; ++k) {
    const std::size_t r = links[k];
    const DecodeEntry& slot = slots[r];
    // A code that ends within the wider first level is resolved there: the
    // sub-table slot its known bits find, when that slot uses no more bits
    // than are known, is the slot for every value of the rest.
    const int sub_bits = slot.op - kOpLiteral;
    const std::size_t index_mask =
        (std::size_t{1} << std::min(sub_bits, known)) - 1;
    for (std::size_t i = r; i < fast_root; i += root) {
      const DecodeEntry& sub = slots[slot.value + ((i >> width) & index_mask)];
      const uint32_t resolved = FastEntryByTable(sub);
      if (sub.bits <= known &&
          !(resolved & (kFastSubTable | kFastExceptional))) {
        fast[i] = resolved + static_cast<uint32_t>(width) * 0x101;
      }
    }
  }
  return true;
}

// Packs a block's tables for the fast loop; false when they do not fit its
// constant widths, or the distance tables its room.
bool PackFastTables(const DecodeTable& tl, int bl, const DecodeTable& td,
                    int bd, FastTables& fast) {
  if (!PackFastTable(tl, bl, kFastLiteralWidth, kFastLiteralBase, fast)) {
    return false;
  }
  if (td.empty()) {
    // Every distance lookup then finds an exceptional slot and leaves the
    // symbol to the exact path, which fails the block.
    uint32_t* const slots = fast.Reserve(kFastLiteralBase);
    std::fill(slots, slots + (1 << kFastDistanceWidth), kFastExceptional);
    return true;
  }
  const std::size_t distance_size =
      (std::size_t{1} << kFastDistanceWidth) +
      (td.size() - std::min(td.size(), std::size_t{1} << bd));
  if (distance_size > kFastLiteralBase) return false;
  return PackFastTable(td, bd, kFastDistanceWidth, 0, fast);
}

// The bit buffer of the fast loop: a machine word, refilled branch-free by
// whole words. After a refill it holds at least kRefilledBits bits.
#if UINTPTR_MAX > 0xFFFFFFFF
using BitWord = uint64_t;
#else
using BitWord = uint32_t;
#endif

template <typename Word>
inline Word LoadWord(const uint8_t* p) {
  if constexpr (sizeof(Word) == 8) {
    return LoadLittleEndian64(p);
  } else {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
      v = ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) |
          (v >> 24);
    }
    return v;
  }
}

// Bytes a match's copy may store past its end (and put back). Four words
// cover most matches with no branch on the length, which the processor would
// often mispredict; a 32-bit machine, short of registers, does better with
// two.
#if UINTPTR_MAX > 0xFFFFFFFF
constexpr uint32_t kCopySlop = 32;
#else
constexpr uint32_t kCopySlop = 16;
#endif

// Window positions the fast loop fills up to, and reads a match's source up
// to: a match's copy loads and stores words up to kCopySlop bytes past its
// end, reaching the window ahead or the window area's slack past 32,768
// bytes, and puts the bytes stored there back.
constexpr uint32_t kFastWindowEnd = kWindowAreaSize - kCopySlop;
static_assert(kFastWindowEnd + kCopySlop <= kWindowAreaSize);

// Copies a match of 3 to 258 bytes to dst from src, `distance` bytes behind
// it in this pass or ahead of it in the previous one (not reaching the
// window's end), with the result of copying byte after byte. Whole words are
// stored, up to kCopySlop bytes past the match, and the bytes there are put
// back, since the window ahead still holds the previous pass.
inline void CopyMatchWords(uint8_t* dst, const uint8_t* src, uint32_t length,
                           uint32_t distance) {
  // Held as vectors, which stay in registers where an array would go
  // through the stack.
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  Bytes16 ahead[kCopySlop / 16];
  std::memcpy(&ahead[0], dst + length, 16);
  if constexpr (kCopySlop == 32) std::memcpy(&ahead[1], dst + length + 16, 16);
  if (distance >= 8 || src > dst) {
    // A source ahead is read before this copy overwrites it; one at least 8
    // bytes behind holds only bytes already final.
    Copy8(dst, src);
    Copy8(dst + 8, src + 8);
    if constexpr (kCopySlop == 32) {
      Copy8(dst + 16, src + 16);
      Copy8(dst + 24, src + 24);
    }
    if (length > kCopySlop) {
      if (distance >= 16 || src > dst) {
        for (uint32_t i = kCopySlop; i < length; i += 16) {
          Copy16(dst + i, src + i);
        }
      } else {
        for (uint32_t i = kCopySlop; i < length; i += 8) {
          Copy8(dst + i, src + i);
        }
      }
    }
  } else if (distance == 1) {
    if (length >= 32) {
      std::memset(dst, src[0], length);
    } else {
      const uint64_t v = src[0] * uint64_t{0x0101010101010101};
      for (uint32_t i = 0; i < length; i += 8) std::memcpy(dst + i, &v, 8);
    }
  } else {
    // A period of 2 to 7 bytes: steps of one period, each storing a word of
    // which the first `distance` bytes are final, until a whole multiple of
    // the period at least 8 bytes long is there; from then on words repeat
    // from that far back.
    static constexpr uint8_t kWordPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    const uint32_t period = kWordPeriod[distance];
    uint32_t i = 0;
    do {
      Copy8(dst + i, dst + i - distance);
      i += distance;
    } while (i < period && i < length);
    for (; i < length; i += 8) Copy8(dst + i, dst + i - period);
  }
  std::memcpy(dst + length, &ahead[0], 16);
  if constexpr (kCopySlop == 32) std::memcpy(dst + length + 16, &ahead[1], 16);
}

// Where the fast loop stands: the next input byte, the bit buffer and its
// count, the next window position.
template <typename Word>
struct FastCursor {
  const uint8_t* in;
  Word hold;
  uint32_t bits;
  uint8_t* out;
};

template <typename Word>
using FastLoop = void (*)(FastCursor<Word>& cursor, const uint8_t* in_limit,
                          const uint32_t* tables, uint8_t* window);

void FastLoopPlain(FastCursor<BitWord>& cursor, const uint8_t* in_limit,
                   const uint32_t* tables, uint8_t* window);
void FastLoopNarrow(FastCursor<uint32_t>& cursor, const uint8_t* in_limit,
                    const uint32_t* tables, uint8_t* window);
#ifdef INFLATE_BMI2
void FastLoopBmi2(FastCursor<BitWord>& cursor, const uint8_t* in_limit,
                  const uint32_t* tables, uint8_t* window);
#endif

template <typename Format>
class Inflater {
 public:
  Inflater(DecodeState& state, InflatePath path)
      : state_(state),
        // Deflate64's window is twice the window area; a fresh one reads
        // as zeros before the entry's first byte.
        own_window_(Format::kWindow > kWindowSize
                        ? std::make_unique<uint8_t[]>(Format::kWindow)
                        : nullptr),
        window_(own_window_ ? own_window_.get() : state.window.get()),
        fast_(path != InflatePath::kExact),
        narrow_(path == InflatePath::kFastNarrow) {
#ifdef INFLATE_BMI2
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) fast_loop_ = FastLoopBmi2;
#endif
  }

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
    if (w_ == kWindow) FlushWindow();
  }
  void FlushWindow() {
    state_.CopyWindowToOutput(window_, kWindow);
    w_ = 0;
  }

  static std::span<const uint16_t> LengthBases() {
    return {Format::kLengths, 31};
  }
  static std::span<const uint8_t> LengthExtras() {
    return {Format::kLengthBits, 31};
  }
  static std::span<const uint16_t> DistanceBases() {
    return {Format::kDistances, Format::kDistanceCodes};
  }
  static std::span<const uint8_t> DistanceExtras() {
    return {Format::kDistanceBits, Format::kDistanceCodes};
  }

  int DecodeDeflateBlock(bool& last);
  int DecodeStoredBlock();
  int DecodeFixedBlock();
  int DecodeDynamicBlock();
  int DecodeBlockCodes(const DecodeTable& tl, const DecodeTable& td, int bl,
                       int bd);
  int DecodeSymbol(const DecodeTable& tl, const DecodeTable& td, int bl,
                   int bd);
  // The fast loop run from a symbol boundary and back to one.
  template <typename Word>
  void DecodeSymbolsFast(int bl, FastLoop<Word> loop);
  void CopyMatch(uint32_t length, uint32_t distance);

  static constexpr uint32_t kWindow = Format::kWindow;
  static constexpr bool kDeflate64 = kWindow > kWindowSize;

  DecodeState& state_;
  const std::unique_ptr<uint8_t[]> own_window_;  // Deflate64's
  uint8_t* const window_;  // the first 32,768 bytes of the window area
  const bool fast_;
  const bool narrow_;                            // kFastNarrow
  FastLoop<BitWord> fast_loop_ = FastLoopPlain;  // or FastLoopBmi2
  uint32_t w_ = 0;                               // next window position
  uint32_t bit_buffer_ = 0;  // bits not yet used, first bit lowest
  int bit_count_ = 0;        // valid bits in bit_buffer_
  // The fast loop's packed forms of the current block's tables.
  FastTables fast_tables_;

 public:
  // Deflate64: whether the stream used what plain deflate lacks (length
  // symbol 285's long form, distance codes 30 and 31), so that the two
  // decoders would part ways on it.
  bool deflate64_codes = false;
};

template <typename Format>
int Inflater<Format>::DecodeDeflateBlock(bool& last) {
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

template <typename Format>
int Inflater<Format>::DecodeStoredBlock() {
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
      const uint32_t n = std::min(
          {length, state_.input_count,
           static_cast<uint32_t>(std::min<int64_t>(state_.budget, UINT32_MAX)),
           kWindow - w_});
      const uint8_t* from = state_.input.get() + state_.input_pos;
      std::memcpy(window_ + w_, from, n);
      state_.input_pos += n;
      state_.input_count -= n;
      state_.budget -= n;
      state_.last_byte = from[n - 1];
      w_ += n;
      length -= n;
      if (w_ == kWindow) FlushWindow();
      continue;
    }
    PutWindow(static_cast<uint8_t>(Take(8)));
    --length;
  }
  return kInflateGood;
}

template <typename Format>
int Inflater<Format>::DecodeFixedBlock() {
  uint8_t lengths[288];
  std::fill(lengths, lengths + 144, uint8_t{8});
  std::fill(lengths + 144, lengths + 256, uint8_t{9});
  std::fill(lengths + 256, lengths + 280, uint8_t{7});
  std::fill(lengths + 280, lengths + 288, uint8_t{8});
  DecodeTable tl;
  int bl = kFixedLiteralWidth;
  int result =
      BuildDecodeTable(lengths, 257, LengthBases(), LengthExtras(), tl, bl);
  if (result != kTableComplete) return result;

  // Thirty codes of five bits leave two missing; those decode as invalid
  // (Deflate64 uses all 32).
  std::fill(lengths, lengths + Format::kDistanceCodes, uint8_t{5});
  DecodeTable td;
  int bd = kFixedDistanceWidth;
  result = BuildDecodeTable(std::span(lengths, Format::kDistanceCodes), 0,
                            DistanceBases(), DistanceExtras(), td, bd);
  if (result > kTableIncomplete) return result;

  return DecodeBlockCodes(tl, td, bl, bd) != kInflateGood ? kInflateBadData
                                                          : kInflateGood;
}

template <typename Format>
int Inflater<Format>::DecodeDynamicBlock() {
  const uint32_t literal_count = Take(5) + 257;
  const uint32_t distance_count = Take(5) + 1;
  const uint32_t code_length_count = Take(4) + 4;
  if constexpr (kDeflate64) deflate64_codes |= distance_count > 30;
  if (literal_count > 286 || distance_count > Format::kDistanceCodes) {
    return kInflateBadData;
  }

  uint8_t code_lengths[19] = {};
  for (uint32_t i = 0; i < code_length_count; ++i) {
    code_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(3));
  }
  uint8_t lengths[286 + 32];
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
                                LengthBases(), LengthExtras(), tl, bl);
  if (result != kTableComplete) return result;
  DecodeTable td;
  int bd = kDynamicDistanceWidth;
  result = BuildDecodeTable(std::span(lengths + literal_count, distance_count),
                            0, DistanceBases(), DistanceExtras(), td, bd);
  if (result != kTableComplete) return result;

  return DecodeBlockCodes(tl, td, bl, bd) != kInflateGood ? kInflateBadData
                                                          : kInflateGood;
}

template <typename Format>
int Inflater<Format>::DecodeBlockCodes(const DecodeTable& tl,
                                       const DecodeTable& td, int bl, int bd) {
  if (tl.empty()) return kInflateBadData;
  // The fast loop hands back its state as the exact path would hold it at a
  // symbol boundary, which it can work out only while a distance lookup never
  // looks further ahead than the next literal/length lookup does.
  bool fast = false;
  if constexpr (Format::kFastLoop) {
    fast =
        fast_ && bd <= bl + 1 && PackFastTables(tl, bl, td, bd, fast_tables_);
  }
  for (;;) {
    if constexpr (Format::kFastLoop) {
      if (fast && narrow_) DecodeSymbolsFast<uint32_t>(bl, FastLoopNarrow);
      if (fast && !narrow_) DecodeSymbolsFast<BitWord>(bl, fast_loop_);
    }
    const int result = DecodeSymbol(tl, td, bl, bd);
    if (result >= 0) return result;
  }
}

// One literal, match or end of block; -1 to go on.
template <typename Format>
int Inflater<Format>::DecodeSymbol(const DecodeTable& tl, const DecodeTable& td,
                                   int bl, int bd) {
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

  const int length_bits = Format::LengthExtraBits(slot->op);
  if constexpr (kDeflate64) deflate64_codes |= length_bits > 13;
  Need(length_bits);
  const uint32_t length = slot->value + Bits(length_bits);
  Drop(length_bits);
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
  if constexpr (kDeflate64) deflate64_codes |= slot->value > kWindowSize;
  Drop(slot->op);
  CopyMatch(length, distance);
  return -1;
}

template <typename Format>
void Inflater<Format>::CopyMatch(uint32_t length, uint32_t distance) {
  while (length > 0) {
    const uint32_t from = (w_ - distance) & (kWindow - 1);
    const uint32_t n = std::min(length, kWindow - std::max(from, w_));
    if (from < w_ && w_ - from >= n) {
      std::memcpy(window_ + w_, window_ + from, n);
    } else {
      // Overlapping runs repeat what was just produced (source behind) or
      // take the previous pass's bytes in order (source ahead).
      for (uint32_t i = 0; i < n; ++i) window_[w_ + i] = window_[from + i];
    }
    w_ += n;
    length -= n;
    if (w_ == kWindow) FlushWindow();
  }
}

// The fast loop proper, on the cursor: it runs while at least a turn's input
// is left before in_limit, and stops at a symbol it leaves to the exact path,
// with that symbol unread.
template <typename Word>
__attribute__((always_inline)) inline void RunFastLoop(
    FastCursor<Word>& cursor, const uint8_t* const in_limit,
    const uint32_t* const tables, uint8_t* const window) {
  constexpr unsigned kWordBits = 8 * sizeof(Word);
  // Bits a refill leaves at least. A symbol needs at most 48 (a 15-bit code
  // with 5 extra bits, a 15-bit distance code with 13): one refill covers it
  // in a 64-bit word, a 32-bit word refills between its parts.
  constexpr unsigned kRefilled = kWordBits - 8;
  // Input bytes one turn of the loop can take (a run of literals and a
  // match: at most 37 + 48 bits, with the refills' rounding 11 bytes), and
  // window bytes it can put.
  constexpr uint32_t kTurnInput = 11;
  constexpr uint32_t kTurnOutput = 3 + 258;
  constexpr Word lmask = Mask(kFastLiteralWidth);
  constexpr Word dmask = Mask(kFastDistanceWidth);
  const uint8_t* in = cursor.in;
  Word hold = cursor.hold;
  // Only the low bits of `bits` count (modulo the word's width): whole
  // entries are subtracted from it, their flags and values landing above.
  uint32_t bits = cursor.bits;
  uint8_t* out = cursor.out;

  const auto refill = [&]() __attribute__((always_inline)) {
    hold |= LoadWord<Word>(in) << (bits & (kWordBits - 1));
    in += (kWordBits - 1 - (bits & (kWordBits - 1))) >> 3;
    bits |= kRefilled;
  };
  const auto drop = [&](uint32_t entry) __attribute__((always_inline)) {
    hold >>= entry & (kWordBits - 1);
    bits -= entry;
  };
  // The extra bits of a length or distance slot, from the bits as they were
  // before the slot was dropped.
  const auto extra =
      [](Word from, uint32_t entry) __attribute__((always_inline)) {
    const Word below = from & ((Word{1} << (entry & (kWordBits - 1))) - 1);
    // Bits 12-15 of a length or distance slot are clear, so the shift by
    // its bits 8-15 (taken modulo the word's width) is by its code bits.
    return static_cast<uint32_t>(below >> ((entry >> 8) & (kWordBits - 1)));
  };

  refill();
  uint32_t entry = tables[kFastLiteralBase + (hold & lmask)];
  // Where a turn began (32-bit words only).
  [[maybe_unused]] const uint8_t* top_in = in;
  [[maybe_unused]] Word top_hold = hold;
  [[maybe_unused]] uint32_t top_bits = bits;

  // Puts one literal, or a run of them from the first-level table as long as
  // the bits left cover them, and looks up the next slot. A 64-bit word
  // looks it up before refilling, so that the lookup does not wait for the
  // load: after a refill it holds at least 56 bits, and a first literal
  // takes at most 15, one from the first level at most 11, so three leave
  // the 11 a lookup reads. A 32-bit word must refill first.
  const auto literal_run = [&](auto careful) __attribute__((always_inline)) {
    drop(entry);
    *out++ = static_cast<uint8_t>(entry >> 16);
    if constexpr (kWordBits == 64) {
      entry = tables[kFastLiteralBase + (hold & lmask)];
      if (!decltype(careful)::value && (entry & kFastLiteral)) {
        drop(entry);
        *out++ = static_cast<uint8_t>(entry >> 16);
        entry = tables[kFastLiteralBase + (hold & lmask)];
        if (entry & kFastLiteral) {
          drop(entry);
          *out++ = static_cast<uint8_t>(entry >> 16);
          entry = tables[kFastLiteralBase + (hold & lmask)];
        }
      }
      refill();
    } else {
      if constexpr (!decltype(careful)::value) {
        entry = tables[kFastLiteralBase + (hold & lmask)];
        // The bits held, though all real, may not all be counted yet (9 of
        // 17 at worst): the second literal must fit those counted.
        if ((entry & kFastLiteral) && (entry & 31) <= (bits & 31)) {
          drop(entry);
          *out++ = static_cast<uint8_t>(entry >> 16);
        }
      }
      refill();
      entry = tables[kFastLiteralBase + (hold & lmask)];
    }
  };

  // The slot a sub-table link leads to, as one slot of the first level: its
  // bits to drop and where its extra bits start both move up by the link's
  // bits (at most 9 + 15 + 13, and 9 + 6 code bits, still fit).
  const auto follow = [&](uint32_t link) __attribute__((always_inline)) {
    const uint32_t slot =
        tables[(link >> 16) + ((hold >> (link & (kWordBits - 1))) &
                               Mask(static_cast<int>((link >> 8) & 15)))];
    return slot + (link & 31) * 0x101;
  };

  // One symbol, a run of literals, or a run of literals and the match that
  // ends it; false to leave, with the symbol unread. `careful` turns, near the
  // window's end, check the room for each symbol: the one that would fill the
  // window goes the exact way, with the flush. Nothing of a symbol is dropped
  // before it is sure to be decoded here, except in a 32-bit word, which needs
  // a refill between the length and the distance and restores the state the
  // turn began with.
  const auto turn = [&](auto careful) __attribute__((always_inline))->bool {
    if constexpr (kWordBits == 32) {
      top_in = in;
      top_hold = hold;
      top_bits = bits;
    }
    // Literals first: they are most symbols.
    if (!(entry & kFastLiteral)) {
      if (entry & (kFastSubTable | kFastExceptional)) {
        if (entry & kFastExceptional) return false;
        entry = follow(entry);
        if (entry & (kFastSubTable | kFastExceptional)) return false;
      }
    }
    if (entry & kFastLiteral) {
      if (decltype(careful)::value && out >= window + kWindowSize - 1) {
        return false;
      }
      literal_run(careful);
      // In a 64-bit word a run that ends at a length goes on to its match
      // in this turn; a 32-bit word, which refills between a length and its
      // distance and must then restore the turn's start, does better
      // turning round.
      if (kWordBits == 32 || decltype(careful)::value ||
          (entry & (kFastLiteral | kFastSubTable | kFastExceptional))) {
        return true;
      }
    }

    const uint32_t length = (entry >> 16) + extra(hold, entry);
    if constexpr (decltype(careful)::value) {
      if (out + length > window + kFastWindowEnd) return false;
    }
    uint32_t distance;
    if constexpr (kWordBits == 64) {
      // The length's bits are at least 36 short of the 56 a refill leaves.
      const Word rest = hold >> (entry & (kWordBits - 1));
      uint32_t d = tables[rest & dmask];
      if (d & (kFastSubTable | kFastExceptional)) {
        if (d & kFastExceptional) return false;
        const uint32_t link = d;
        d = tables[(link >> 16) + ((rest >> (link & (kWordBits - 1))) &
                                   Mask(static_cast<int>((link >> 8) & 15)))];
        if (d & (kFastSubTable | kFastExceptional)) return false;
        d += (link & 31) * 0x101;
      }
      bits -= entry;
      hold = rest;
      // The next slot is looked up before the refill, from the bits left
      // after the distance; the rare symbol that leaves too few for that
      // refills first (which keeps the bits below).
      if (__builtin_expect(((bits - d) & (kWordBits - 1)) < kFastLiteralWidth,
                           0)) {
        refill();
      }
      distance = (d >> 16) + extra(hold, d);
      drop(d);
      entry = tables[kFastLiteralBase + (hold & lmask)];
      refill();
    } else {
      drop(entry);
      refill();
      uint32_t d = tables[hold & dmask];
      if (d & (kFastSubTable | kFastExceptional)) {
        if (d & kFastExceptional) return false;
        d = follow(d);
        if (d & (kFastSubTable | kFastExceptional)) return false;
      }
      // The code, a refill, then up to 13 extra bits.
      const uint32_t code_bits = (d >> 8) & 15;
      hold >>= code_bits;
      bits -= code_bits;
      refill();
      const uint32_t extra_bits = (d & 31) - code_bits;
      distance = (d >> 16) + static_cast<uint32_t>(
                                 hold & Mask(static_cast<int>(extra_bits)));
      hold >>= extra_bits;
      bits -= extra_bits;
      // The next slot is looked up before the copy, so that the load
      // overlaps it.
      refill();
      entry = tables[kFastLiteralBase + (hold & lmask)];
    }

    // The source in the circular window: behind dst in this pass, or ahead
    // of it in the previous one.
    const uint32_t w = static_cast<uint32_t>(out - window);
    const uint32_t source = (w - distance) & (kWindowSize - 1);
    uint8_t* const dst = out;
    if (__builtin_expect(distance >= 8 && source + length <= kFastWindowEnd,
                         1)) {
      CopyMatchWords(dst, window + source, length, distance);
    } else if (source + length > kFastWindowEnd || distance > w) {
      // A source in the previous pass that runs on from the window's end
      // into its start, or comes so near the end that reading it in words
      // would pass the window area's end, or a short distance reaching back
      // into the previous pass: rare enough for a byte at a time.
      for (uint32_t i = 0; i < length; ++i) {
        dst[i] = window[(w + i - distance) & (kWindowSize - 1)];
      }
    } else {
      CopyMatchWords(dst, window + source, length, distance);
    }
    out += length;
    return true;
  };

  // A turn may start while its refills (each loading a word at `in`, which
  // advances at most kTurnInput bytes in a turn) stay within in_limit, and
  // while its output stays short of the fast loop's window end;
  // near that end careful turns check each symbol.
  const uint8_t* const in_turn_limit = in_limit - kTurnInput;
  uint8_t* const out_turn_limit = window + (kFastWindowEnd - kTurnOutput);
  while (in <= in_turn_limit) {
    if (out > out_turn_limit) {
      if (!turn(std::true_type{})) goto leave;
    } else if (!turn(std::false_type{})) {
      goto leave;
    }
  }
  goto done;
leave:
  if constexpr (kWordBits == 32) {
    in = top_in;
    hold = top_hold;
    bits = top_bits;
  }
done:
  cursor = FastCursor<Word>{in, hold, bits & (kWordBits - 1), out};
}

__attribute__((noinline)) void FastLoopPlain(FastCursor<BitWord>& cursor,
                                             const uint8_t* in_limit,
                                             const uint32_t* tables,
                                             uint8_t* window) {
  RunFastLoop(cursor, in_limit, tables, window);
}

__attribute__((noinline)) void FastLoopNarrow(FastCursor<uint32_t>& cursor,
                                              const uint8_t* in_limit,
                                              const uint32_t* tables,
                                              uint8_t* window) {
  RunFastLoop(cursor, in_limit, tables, window);
}

#ifdef INFLATE_BMI2
// Once more for processors with the BMI2 shifts and masks, which take any
// register for a count; every one of them has SSE2, which a 32-bit build
// cannot otherwise assume, for the copies.
__attribute__((noinline, target("bmi2,sse2"))) void FastLoopBmi2(
    FastCursor<BitWord>& cursor, const uint8_t* in_limit,
    const uint32_t* tables, uint8_t* window) {
  RunFastLoop(cursor, in_limit, tables, window);
}
#endif

// Decodes literals and matches with a machine-word bit buffer refilled
// branch-free straight from the input buffer, while enough input is
// buffered and the window cannot fill inside a symbol. Anything else (end of
// block, invalid codes, deep sub-tables, a missing distance code, the symbol
// that fills the window) is left, unread, to DecodeSymbol. On return the
// input buffer, budget, last byte and bit buffer are exactly what the
// byte-wise reader would hold at this symbol boundary once it had looked up
// the next bl bits: whole bytes read ahead beyond that go back to the input
// buffer.
template <typename Format>
template <typename Word>
void Inflater<Format>::DecodeSymbolsFast(int bl, FastLoop<Word> loop) {
  DecodeState& s = state_;
  if (s.budget <= 0 || w_ >= kWindowSize - 1) return;
  const uint32_t available =
      static_cast<uint32_t>(std::min<int64_t>(s.input_count, s.budget));
  if (available < kFastInputMargin) return;

  const uint8_t* const in_start = s.input.get() + s.input_pos;
  const unsigned start_bits = static_cast<unsigned>(bit_count_);
  uint8_t* const window = window_;
  FastCursor<Word> cursor{in_start, bit_buffer_, start_bits, window + w_};
  // Each refill loads a whole word at `in`.
  loop(cursor, in_start + available - sizeof(Word), fast_tables_.data(),
       window);
  const uint8_t* in = cursor.in;
  Word hold = cursor.hold;
  uint32_t bits = cursor.bits;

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
  bit_buffer_ = static_cast<uint32_t>(hold & ((Word{1} << bits) - 1));
  bit_count_ = static_cast<int>(bits);
  const uint32_t taken = static_cast<uint32_t>(in - in_start);
  s.input_pos += taken;
  s.input_count -= taken;
  s.budget -= taken;
  if (taken > 0) s.last_byte = in[-1];
  w_ = static_cast<uint32_t>(cursor.out - window);
}

}  // namespace

int InflateEntry(DecodeState& state, InflatePath path) {
  return Inflater<DeflateFormat>(state, path).Run();
}

int Inflate64Entry(DecodeState& state, bool* used_deflate64_codes) {
  Inflater<Deflate64Format> inflater(state, InflatePath::kExact);
  // Also when the output after the last block throws: the codes were read.
  struct Report {
    const Inflater<Deflate64Format>& inflater;
    bool* used;
    ~Report() {
      if (used) *used = inflater.deflate64_codes;
    }
  } report{inflater, used_deflate64_codes};
  return inflater.Run();
}

void DecodeDeflated(DecodeState& state) { InflateEntry(state); }

void DecodeDeflated64(DecodeState& state) { Inflate64Entry(state); }

}  // namespace unzip
