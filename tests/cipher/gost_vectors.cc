/*
 * Loads known-answer vectors from a text fixture. Each line that is not empty and does not start
 * with # becomes a GostVector: a kind word followed by name=value fields. Accessors read those
 * fields as text, hex bytes, numbers, comma lists or a plaintext. A fixture that cannot be opened
 * gives one vector of kind UNREADABLE, so the result is never empty. The hex helpers and
 * GeneratedMessage build data that the file describes rather than spells out.
 */
#include "cipher/gost_vectors.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fakes/temp_dir.h"

namespace testing_support {

const std::string& GostVector::Get(const std::string& name) const {
  auto it = fields.find(name);
  if (it == fields.end()) {
    throw std::runtime_error("line " + std::to_string(line) + ": no " + name);
  }
  return it->second;
}

std::vector<uint8_t> GostVector::Bytes(const std::string& name) const {
  return FromHex(Get(name));
}

long GostVector::Number(const std::string& name) const {
  return std::stol(Get(name));
}

std::vector<int> GostVector::Pieces() const {
  std::vector<int> pieces;
  std::stringstream list(Get("pieces"));
  std::string piece;
  while (std::getline(list, piece, ',')) pieces.push_back(std::stoi(piece));
  return pieces;
}

std::vector<uint8_t> GostVector::Plaintext() const {
  if (Get("pt") == "gen") {
    // pt=gen means the plaintext is generated, with its length taken from the len field instead of
    // hex.
    return GeneratedMessage(static_cast<std::size_t>(Number("len")));
  }
  return Bytes("pt");
}

std::vector<GostVector> LoadGostVectors() {
  std::ifstream file(FixturePath("gost/vectors.txt"));
  if (!file) {
    GostVector missing;
    missing.kind = "UNREADABLE";
    return {missing};
  }
  std::vector<GostVector> vectors;
  std::string text;
  int line = 0;
  while (std::getline(file, text)) {
    ++line;
    if (text.empty() || text[0] == '#') continue;
    std::istringstream words(text);
    GostVector v;
    v.line = line;
    words >> v.kind;
    std::string word;
    while (words >> word) {
      const auto eq = word.find('=');
      // A word with no = maps to an empty value, and a repeated name keeps its last value.
      v.fields[word.substr(0, eq)] =
          eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    vectors.push_back(std::move(v));
  }
  return vectors;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  // An odd length throws; otherwise each pair of characters is read in base 16.
  if (hex.size() % 2 != 0) throw std::runtime_error("odd hex: " + hex);
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::vector<uint8_t> GeneratedMessage(std::size_t length) {
  std::vector<uint8_t> message(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Byte i is (i*31+7) mod 251 (7, 38, 69, ...), so every value stays below 251.
    message[i] = static_cast<uint8_t>((i * 31 + 7) % 251);
  }
  return message;
}

}  // namespace testing_support
