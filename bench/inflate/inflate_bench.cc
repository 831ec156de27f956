// Inflate throughput of DecodeDeflated against zlib's and libdeflate's
// decoders on the same raw deflate streams. Each side decodes into memory
// and computes the CRC-32 of what it produced (with its own CRC routine),
// since that is the work an extractor does per entry. Runs alternate between
// the three decoders and the best of each is compared; every decoder's output
// is checked against the input (ours in one extra, untimed run). Natively a
// run is timed by the processor time of this thread, so that other work on a
// shared machine does not count.
//
// The Windows build has no reference library: `inflate_bench --write DIR`
// (native) writes the streams with the size and CRC-32 of their data, and
// `inflate_bench.exe --read DIR` decodes them with ours only, so that the
// script can set its figures against native zlib measured in the same run.
#ifdef _WIN32
#include <windows.h>
#else
#include <libdeflate.h>
#include <time.h>
#include <zlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "unzip/decoders/crc32.h"
#include "unzip/decoders/decode_state.h"
#include "unzip/decoders/decoders.h"

namespace {

constexpr std::size_t kStreamSize = 4 << 20;

std::vector<uint8_t> MakeText(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> words;
  for (int i = 0; i < 6000; ++i) {
    std::string w;
    const int n = 2 + static_cast<int>(rng() % 9);
    for (int j = 0; j < n; ++j) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  // Zipf-like choice: small indices far more often.
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int column = 0;
  while (out.size() < size) {
    const auto index = static_cast<std::size_t>(
        std::pow(u(rng), 3.0) * static_cast<double>(words.size()));
    const std::string& w = words[std::min(index, words.size() - 1)];
    out.insert(out.end(), w.begin(), w.end());
    column += static_cast<int>(w.size()) + 1;
    const uint32_t p = rng() % 20;
    out.push_back(p == 0 ? ',' : p == 1 ? '.' : ' ');
    if (column > 70) {
      out.push_back('\n');
      column = 0;
    }
  }
  out.resize(size);
  return out;
}

// Records of an executable-like file: small integers, repeated opcodes,
// addresses that grow, and padding.
std::vector<uint8_t> MakeBinary(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  uint32_t address = 0x401000;
  static const uint8_t kOps[][3] = {{0x8B, 0x45, 0xFC}, {0x89, 0x45, 0xF8},
                                    {0xE8, 0, 0},       {0x83, 0xC4, 0x08},
                                    {0x55, 0x8B, 0xEC}, {0xC3, 0x90, 0x90}};
  while (out.size() < size) {
    const uint32_t kind = rng() % 10;
    if (kind < 6) {
      const auto& op = kOps[rng() % 6];
      out.insert(out.end(), op, op + 1 + rng() % 3);
    } else if (kind < 8) {
      address += rng() % 64;
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(address >> (8 * i)));
    } else if (kind < 9) {
      out.insert(out.end(), rng() % 24, 0);
    } else {
      out.push_back(static_cast<uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> MakeRandom(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::vector<uint8_t> MakeRuns(std::size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    out.insert(out.end(), 1 + rng() % 2000, static_cast<uint8_t>(rng() % 8));
  }
  out.resize(size);
  return out;
}

#ifndef _WIN32
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
#endif

class Input : public unzip::EntryInput {
 public:
  explicit Input(const std::vector<uint8_t>& data) : data_(data) {}
  uint64_t Remaining() const override {
    return static_cast<uint32_t>(data_.size() - pos_);
  }
  uint32_t ReadEntryData(uint8_t* dest, uint32_t max) override {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Remaining(), max));
    std::memcpy(dest, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::vector<uint8_t>& data_;
  std::size_t pos_ = 0;
};

// Where our decoder's blocks go. zlib and libdeflate decode straight into
// the caller's buffer, where the output stays; ours hands each 16,000-byte
// block to its output file. Timed runs take the blocks as a file write
// would, without copying them again, so that neither side pays for a copy
// the other does not make; one untimed run keeps them to check the bytes.
class Output : public unzip::EntryOutput {
 public:
  Output(std::vector<uint8_t>& into, bool keep) : into_(into), keep_(keep) {}
  int64_t Position() override { return static_cast<int64_t>(size_); }
  void Write(const uint8_t* data, uint32_t count) override {
    if (keep_ && size_ + count <= into_.size()) {
      std::memcpy(into_.data() + size_, data, count);
    }
    size_ += count;
  }
  std::size_t size_ = 0;

 private:
  std::vector<uint8_t>& into_;
  bool keep_;
};

// Seconds of processor time of this thread natively; on Windows the wall
// clock, since Wine counts thread times in steps of 10 ms (ThreadSeconds
// serves there, over many runs).
double Now() {
#ifdef _WIN32
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#else
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) +
         static_cast<double>(ts.tv_nsec) * 1e-9;
#endif
}

// Processor time of this thread, in whatever steps the system counts it.
double ThreadSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 +
            static_cast<double>(t.dwLowDateTime)) *
           1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  return Now();
#endif
}

double Ours(unzip::DecodeState& state, const std::vector<uint8_t>& stream,
            std::vector<uint8_t>& out, uint32_t& crc, bool keep = false) {
  const double start = Now();
  Input input(stream);
  Output output(out, keep);
  unzip::EntryFacts facts;
  facts.method = 8;
  facts.compressed_budget = static_cast<int32_t>(stream.size());
  facts.uncompressed_size = static_cast<uint32_t>(out.size());
  state.StartEntry(facts, input, output);
  unzip::DecodeDeflated(state);
  crc = ~state.crc;
  const double t = Now() - start;
  if (output.size_ != out.size()) crc ^= 1;  // force a mismatch report
  return t;
}

#ifndef _WIN32
double Zlib(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out,
            uint32_t& crc) {
  const double start = Now();
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  crc = static_cast<uint32_t>(
      crc32(0, out.data(), static_cast<uInt>(out.size())));
  const double t = Now() - start;
  if (rc != Z_STREAM_END) crc ^= 1;
  return t;
}

double Libdeflate(libdeflate_decompressor* d,
                  const std::vector<uint8_t>& stream, std::vector<uint8_t>& out,
                  uint32_t& crc) {
  const double start = Now();
  std::size_t actual = 0;
  const auto rc = libdeflate_deflate_decompress(
      d, stream.data(), stream.size(), out.data(), out.size(), &actual);
  crc = libdeflate_crc32(0, out.data(), actual);
  const double t = Now() - start;
  if (rc != LIBDEFLATE_SUCCESS || actual != out.size()) crc ^= 1;
  return t;
}

#endif

struct Source {
  const char* name;
  std::vector<uint8_t> (*make)(std::size_t, uint32_t);
};
constexpr Source kSources[] = {{"text", MakeText},
                               {"binary", MakeBinary},
                               {"random", MakeRandom},
                               {"runs", MakeRuns}};
constexpr int kLevels[] = {1, 6, 9};
constexpr uint32_t kSeed = 20261213;

std::string StreamName(const Source& source, int level) {
  return std::string(source.name) + "-" + std::to_string(level);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Our decoder alone on the streams a native run wrote: "ours NAME MB/s" per
// stream, or "NAME: OUTPUT MISMATCH".
int ReadStreams(const std::string& dir, int rounds) {
  unzip::DecodeState state;
  int failures = 0;
  std::ifstream index(dir + "/index.txt");
  std::string name;
  std::size_t size = 0;
  uint32_t crc = 0;
  while (index >> name >> size >> crc) {
    const std::vector<uint8_t> stream = ReadFile(dir + "/" + name + ".deflate");
    std::vector<uint8_t> out(size);
    double best = 1e9;
    uint32_t got = 0;
    // At least a second of runs, so that steps of 10 ms do not matter.
    const double start = ThreadSeconds();
    const double wall_start = Now();
    int runs = 0;
    while (runs < rounds || Now() - wall_start < 1.0) {
      best = std::min(best, Ours(state, stream, out, got));
      ++runs;
      if (got != crc) break;
    }
    const double mean = (ThreadSeconds() - start) / runs;
    if (got != crc) {
      std::printf("%s: OUTPUT MISMATCH\n", name.c_str());
      ++failures;
      continue;
    }
    // MB/s by the mean processor time, and by the best wall time.
    std::printf("ours %s %.1f %.1f\n", name.c_str(),
                static_cast<double>(size) / mean / 1e6,
                static_cast<double>(size) / best / 1e6);
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "--read") {
    std::fprintf(stderr, "usage: inflate_bench --read DIR [ROUNDS]\n");
    return 2;
  }
  return ReadStreams(argv[2], argc > 3 ? std::atoi(argv[3]) : 40);
}
#else
// Writes the streams, and index.txt with each one's name, data size and
// CRC-32, for the Windows build.
int WriteStreams(const std::string& dir) {
  std::ofstream index(dir + "/index.txt");
  for (const Source& source : kSources) {
    const std::vector<uint8_t> data = source.make(kStreamSize, kSeed);
    for (int level : kLevels) {
      const std::string name = StreamName(source, level);
      const std::vector<uint8_t> stream = Deflate(data, level);
      std::ofstream(dir + "/" + name + ".deflate", std::ios::binary)
          .write(reinterpret_cast<const char*>(stream.data()),
                 static_cast<std::streamsize>(stream.size()));
      index << name << ' ' << data.size() << ' '
            << (~unzip::AddToCrc(0xFFFFFFFF, data.data(), data.size())) << '\n';
    }
  }
  return index.good() ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--write" && argc > 2) return WriteStreams(argv[2]);
  if (mode == "--read" && argc > 2) return ReadStreams(argv[2], 15);
  // "ours NAME" decodes one stream with our decoder only (for profiling),
  // "zlib NAME" with zlib only, "libdeflate NAME" with libdeflate only; NAME
  // "all" (or none) takes every stream, and a third argument sets the rounds.
  const std::string only =
      argc > 2 && std::string(argv[2]) != "all" ? argv[2] : "";
  const bool ours_only = mode == "ours";
  const bool zlib_only = mode == "zlib";
  const bool libdeflate_only = mode == "libdeflate";
  const int rounds = argc > 3 ? std::atoi(argv[3])
                     : ours_only || zlib_only || libdeflate_only ? 3
                                                                 : 15;
  const auto& sources = kSources;
  unzip::DecodeState state;
  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  int failures = 0;
  for (const Source& source : sources) {
    const std::vector<uint8_t> data = source.make(kStreamSize, kSeed);
    for (int level : kLevels) {
      const std::string name = StreamName(source, level);
      if (!only.empty() && only != name) continue;
      const std::vector<uint8_t> stream = Deflate(data, level);
      std::vector<uint8_t> a(data.size()), b(data.size()), c(data.size());
      double best_ours = 1e9, best_zlib = 1e9, best_ld = 1e9;
      uint32_t crc_ours = 0, crc_timed = 0, crc_zlib = 0, crc_ld = 0;
      const double start = Now();
      for (int r = 0; r < rounds; ++r) {
        if (zlib_only) {
          best_zlib = std::min(best_zlib, Zlib(stream, b, crc_zlib));
          continue;
        }
        if (libdeflate_only) {
          best_ld = std::min(best_ld, Libdeflate(ld, stream, c, crc_ld));
          continue;
        }
        best_ours = std::min(best_ours, Ours(state, stream, a, crc_timed));
        if (ours_only) continue;
        best_zlib = std::min(best_zlib, Zlib(stream, b, crc_zlib));
        best_ld = std::min(best_ld, Libdeflate(ld, stream, c, crc_ld));
      }
      if (libdeflate_only) {
        std::printf("libdeflate %s: %.1f MB/s\n", name.c_str(),
                    data.size() / best_ld / 1e6);
        continue;
      }
      if (!zlib_only) Ours(state, stream, a, crc_ours, /*keep=*/true);
      if (zlib_only) {
        // Also by the mean processor time, which the Windows figures use.
        std::printf("zlib %s: %.1f MB/s, mean %.1f MB/s\n", name.c_str(),
                    data.size() / best_zlib / 1e6,
                    data.size() / ((Now() - start) / rounds) / 1e6);
        continue;
      }
      if (ours_only) {
        std::printf("ours %s: %.1f MB/s\n", name.c_str(),
                    data.size() / best_ours / 1e6);
        continue;
      }
      if (a != data || b != data || c != data || crc_ours != crc_zlib ||
          crc_ours != crc_ld || crc_timed != crc_ours) {
        std::printf("inflate-%s: OUTPUT MISMATCH\n", name.c_str());
        ++failures;
        continue;
      }
      std::printf("inflate-%s: %.2fx zlib\n", name.c_str(),
                  best_zlib / best_ours);
      std::printf("inflate-%s: %.2fx libdeflate\n", name.c_str(),
                  best_ld / best_ours);
      std::printf(
          "  (%s: %zu -> %zu bytes; MB/s ours %.0f, zlib %.0f, libdeflate "
          "%.0f)\n",
          name.c_str(), stream.size(), data.size(),
          data.size() / best_ours / 1e6, data.size() / best_zlib / 1e6,
          data.size() / best_ld / 1e6);
      std::fflush(stdout);
    }
  }
  libdeflate_free_decompressor(ld);
  return failures == 0 ? 0 : 1;
}
#endif
