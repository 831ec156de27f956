/*
 * Turns an install record into a checked little-endian byte image and back, merges two records of
 * one folder, and stores a record in the product folder. EncodeRecord writes the body with one
 * Writer and the header with a second, then appends a CRC-32 over both. DecodeRecord checks the
 * size, the magic, the CRC, the version and the body length before a Reader walks the body in the
 * same field order, so the two functions must change together. ReadRecord turns open, size and
 * read problems into ERecordDamaged, and WriteRecord replaces the file through a temporary name.
 */
#include "install/install_record.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

#include "unzip/decoders/crc32.h"

namespace install {
namespace {

// Layout, every number little-endian:
//   magic "QLMREC\r\n" (8 bytes: a text-mode copy or a 7-bit transfer changes
//     the line ending and is caught at once), format version u16, flags u16
//     (zero), body length u32, the body, then the CRC-32 of everything before
//     it.
//   body: strings as u32 length + bytes; lists as u32 count + items; a root as
//     u8 (0 HKLM, 1 HKCU); a flag as u8 0 or 1.
constexpr uint8_t kMagic[8] = {'Q', 'L', 'M', 'R', 'E', 'C', '\r', '\n'};
constexpr uint16_t kVersion = 1;
// 16 bytes, made of the magic, version, flags and body length; with the 4-byte trailer, 20 bytes
// is the shortest input DecodeRecord examines further.
constexpr std::size_t kHeaderSize = 8 + 2 + 2 + 4;
constexpr std::size_t kTrailerSize = 4;
// Far beyond any product: a larger file is not a record, and reading it whole
// would only cost memory.
constexpr int64_t kLargestRecord = 16 * 1024 * 1024;

uint32_t Crc(std::span<const uint8_t> bytes) {
  // Starting the register at all ones and inverting the result gives the usual CRC-32, the same
  // form the install sequence uses for the uninstaller.
  return ~unzip::AddToCrc(0xFFFFFFFFu, bytes.data(), bytes.size());
}

// Appends fields little-endian to a growing buffer: U32(0x01020304) adds 04 03 02 01, and
// Text("ab") adds 02 00 00 00 and then the two bytes.
class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
      out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Count(std::size_t n) {
    // A larger size would be cut by the cast and the reader would fall out of step, so it is
    // refused instead.
    if (n > std::numeric_limits<uint32_t>::max()) {
      throw ERecordDamaged("install record: a list or text too long to store");
    }
    U32(static_cast<uint32_t>(n));
  }
  void Text(const std::string& s) {
    Count(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  void Flag(bool b) { U8(b ? 1 : 0); }
  void Root(platform::RegistryRoot root) {
    U8(root == platform::RegistryRoot::kCurrentUser ? 1 : 0);
  }
  std::vector<uint8_t>& Bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Reads the same fields back while moving a cursor; every read goes through Take, so any length or
// count past the end throws ERecordDamaged instead of reading out of range.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() {
    auto b = Take(2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32() {
    auto b = Take(4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
  }
  uint64_t U64() {
    // The low half is read in its own statement because within one expression the order of the two
    // U32 calls would be unspecified.
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  std::string Text() {
    // The length is checked against the remaining bytes before the string is built, so a damaged
    // length cannot force a huge allocation.
    auto b = Take(U32());
    return std::string(b.begin(), b.end());
  }
  bool Flag() {
    const uint8_t v = U8();
    if (v > 1) Fail();
    return v == 1;
  }
  platform::RegistryRoot Root() {
    const uint8_t v = U8();
    if (v > 1) Fail();
    return v == 1 ? platform::RegistryRoot::kCurrentUser
                  : platform::RegistryRoot::kLocalMachine;
  }
  // A count of items each at least `smallest` bytes long: one the remaining
  // bytes cannot hold is refused before anything is reserved for it.
  std::size_t Count(std::size_t smallest) {
    const uint32_t n = U32();
    // With 40 bytes left and items of at least 16 bytes, 40 / 16 = 2, so a count of 3 is refused;
    // dividing rather than multiplying keeps the test free of overflow.
    if (n > Remaining() / smallest) Fail();
    return n;
  }
  std::size_t Remaining() const { return in_.size() - pos_; }

  [[noreturn]] static void Fail() {
    throw ERecordDamaged("install record: damaged or cut short");
  }

 private:
  std::span<const uint8_t> Take(std::size_t n) {
    if (n > Remaining()) Fail();
    auto b = in_.subspan(pos_, n);
    pos_ += n;
    return b;
  }

  std::span<const uint8_t> in_;
  std::size_t pos_ = 0;
};

// Windows file and key names match without regard to case; code page 1251
// folds Cyrillic as well as ASCII.
char Fold(char c) {
  const auto u = static_cast<uint8_t>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0) return static_cast<char>(u - 32);  // а..я -> А..Я
  if (u == 0xB8) return static_cast<char>(0xA8);    // ё -> Ё
  return c;
}

bool SameName(const std::string& a, const std::string& b) {
  // Lengths must match first, and then each byte pair is compared after folding, so "Readme.TXT"
  // and "README.txt" are the same name.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return Fold(x) == Fold(y); });
}

// Items of `newer` replace the `older` item they match; the rest are added in
// their order.
template <typename T, typename Same>
std::vector<T> Union(const std::vector<T>& older, const std::vector<T>& newer,
                     Same same) {
  // Example: older {A, B} and newer {b, C} with a case-blind match give {A, b, C}. Items added
  // here are also searched, so duplicates within newer collapse to the last one.
  std::vector<T> out = older;
  for (const T& item : newer) {
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const T& have) { return same(have, item); });
    if (it != out.end()) {
      *it = item;
    } else {
      out.push_back(item);
    }
  }
  return out;
}

std::string RecordPath(const std::string& dest_dir) {
  return dest_dir + kRecordFileName;
}

std::vector<uint8_t> ReadAll(platform::FileSystem& files,
                             const std::string& path) {
  std::unique_ptr<platform::File> file;
  try {
    file = files.Open(path, platform::OpenMode::kReadShared);
  } catch (const platform::EStreamError&) {
    throw ERecordDamaged("install record: cannot open " + path);
  }
  const int64_t size = file->Size();
  // The size is checked before the buffer is allocated.
  if (size < 0 || size > kLargestRecord) Reader::Fail();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and is then turned down by DecodeRecord's length check.
  if (!bytes.empty() &&
      file->Read(bytes.data(), bytes.size()) != bytes.size()) {
    Reader::Fail();
  }
  return bytes;
}

}  // namespace

std::vector<uint8_t> EncodeRecord(const InstallRecord& record) {
  // The field order here is the format: DecodeRecord reads the fields in exactly this order.
  Writer body;
  body.Text(record.product);
  body.Text(record.version);
  body.Text(record.dest_dir);
  body.Flag(record.folder_created);
  body.Count(record.files.size());
  for (const RecordedFile& f : record.files) {
    body.Text(f.name);
    body.U64(f.size);
    body.U32(f.crc32);
  }
  body.Count(record.folders.size());
  for (const std::string& s : record.folders) body.Text(s);
  body.Count(record.system_files.size());
  for (const std::string& s : record.system_files) body.Text(s);
  body.Count(record.values.size());
  for (const RecordedValue& v : record.values) {
    body.Root(v.root);
    body.Text(v.key);
    body.Text(v.name);
    body.Text(v.data);
  }
  body.Count(record.keys.size());
  for (const RecordedKey& k : record.keys) {
    body.Root(k.root);
    body.Text(k.key);
  }
  body.Text(record.group_folder);
  body.Flag(record.group_created);
  body.Count(record.shortcuts.size());
  for (const std::string& s : record.shortcuts) body.Text(s);

  Writer out;
  for (uint8_t b : kMagic) out.U8(b);
  out.U16(kVersion);
  out.U16(0);
  out.Count(body.Bytes().size());
  // The header buffer is taken over and the body is appended, so the CRC covers the header and the
  // body together.
  std::vector<uint8_t> bytes = std::move(out.Bytes());
  bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());
  const uint32_t crc = Crc(bytes);
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return bytes;
}

InstallRecord DecodeRecord(std::span<const uint8_t> bytes) {
  // Input that is too short or has the wrong magic is refused before the CRC, so an unrelated file
  // gets its own message.
  if (bytes.size() < kHeaderSize + kTrailerSize ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw ERecordDamaged("install record: not an install record");
  }
  const auto checked = bytes.first(bytes.size() - kTrailerSize);
  Reader trailer(bytes.last(kTrailerSize));
  // The CRC is checked before any field is trusted, so one changed byte in the header or body
  // fails here.
  if (Crc(checked) != trailer.U32()) Reader::Fail();

  Reader head(checked.subspan(sizeof kMagic));
  // A different version gets its own message, which sets an unknown format apart from a damaged
  // one.
  if (head.U16() != kVersion) {
    throw ERecordDamaged(
        "install record: a format version this program does not read");
  }
  if (head.U16() != 0 || head.U32() != head.Remaining()) Reader::Fail();

  // The body reader ends at the trailer, so Remaining is zero at the end exactly when nothing
  // follows the last field.
  Reader in(checked.subspan(kHeaderSize));
  InstallRecord r;
  r.product = in.Text();
  r.version = in.Text();
  r.dest_dir = in.Text();
  r.folder_created = in.Flag();
  // The smallest file entry is 16 bytes: an empty name's length, the size and the CRC.
  r.files.resize(in.Count(4 + 8 + 4));
  for (RecordedFile& f : r.files) {
    f.name = in.Text();
    f.size = in.U64();
    f.crc32 = in.U32();
  }
  r.folders.resize(in.Count(4));
  for (std::string& s : r.folders) s = in.Text();
  r.system_files.resize(in.Count(4));
  for (std::string& s : r.system_files) s = in.Text();
  // 13 bytes: the root and then the lengths of three empty strings.
  r.values.resize(in.Count(1 + 4 + 4 + 4));
  for (RecordedValue& v : r.values) {
    v.root = in.Root();
    v.key = in.Text();
    v.name = in.Text();
    v.data = in.Text();
  }
  r.keys.resize(in.Count(1 + 4));
  for (RecordedKey& k : r.keys) {
    k.root = in.Root();
    k.key = in.Text();
  }
  r.group_folder = in.Text();
  r.group_created = in.Flag();
  r.shortcuts.resize(in.Count(4));
  for (std::string& s : r.shortcuts) s = in.Text();
  // Leftover bytes mean the layout does not match, even though the CRC held.
  if (in.Remaining() != 0) Reader::Fail();
  return r;
}

InstallRecord MergeRecords(const InstallRecord& older,
                           const InstallRecord& newer) {
  InstallRecord r;
  r.product = newer.product;
  r.version = newer.version;
  r.dest_dir = newer.dest_dir;
  r.folder_created = older.folder_created;
  r.files = Union(older.files, newer.files,
                  [](const RecordedFile& a, const RecordedFile& b) {
                    return SameName(a.name, b.name);
                  });
  r.folders = Union(older.folders, newer.folders, SameName);
  r.system_files = Union(older.system_files, newer.system_files, SameName);
  r.values = Union(older.values, newer.values,
                   [](const RecordedValue& a, const RecordedValue& b) {
                     // A value is the same when its root, key and name all match; its data then
                     // comes from the newer record.
                     return a.root == b.root && SameName(a.key, b.key) &&
                            SameName(a.name, b.name);
                   });
  r.keys = Union(older.keys, newer.keys,
                 [](const RecordedKey& a, const RecordedKey& b) {
                   return a.root == b.root && SameName(a.key, b.key);
                 });
  // A later install that put its shortcuts in another group made that group
  // itself; into the same group, the first install's word stands.
  if (older.group_folder.empty() || newer.group_folder.empty() ||
      SameName(older.group_folder, newer.group_folder)) {
    // Example: older "G" that the older install made and newer "g" that the newer install found
    // give folder "g" with made still true. An empty older group takes the newer folder and flag;
    // an empty newer group keeps the older folder and flag.
    r.group_folder =
        newer.group_folder.empty() ? older.group_folder : newer.group_folder;
    r.group_created =
        older.group_folder.empty() ? newer.group_created : older.group_created;
  } else {
    r.group_folder = newer.group_folder;
    r.group_created = newer.group_created;
  }
  r.shortcuts = Union(older.shortcuts, newer.shortcuts, SameName);
  return r;
}

void WriteRecord(platform::FileSystem& files, const std::string& dest_dir,
                 const InstallRecord& record) {
  // The bytes are built before any file is touched, so an encoding error leaves the old record
  // alone.
  const std::vector<uint8_t> bytes = EncodeRecord(record);
  const std::string path = RecordPath(dest_dir);
  const std::string temporary = path + ".new";
  {
    // The inner scope closes the temporary file before it is moved.
    std::unique_ptr<platform::File> file = files.Create(temporary);
    if (file->Write(bytes.data(), bytes.size()) != bytes.size()) {
      // The file is closed before it is deleted.
      file.reset();
      files.DeleteFile(temporary);
      throw platform::EStreamError("Cannot write file " + temporary);
    }
  }
  // The move replaces the old record in one step and is written through
  // before it returns: a crash before it leaves the old record, after it the
  // new one.
  if (!files.MoveReplace(temporary, path)) {
    // A failed move leaves the old record as it was; only the temporary copy is removed.
    files.DeleteFile(temporary);
    throw platform::EStreamError("Cannot write file " + path);
  }
}

InstallRecord ReadRecord(platform::FileSystem& files,
                         const std::string& dest_dir) {
  return DecodeRecord(ReadAll(files, RecordPath(dest_dir)));
}

}  // namespace install
