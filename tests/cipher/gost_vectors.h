#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One line of tests/fixtures/gost/vectors.txt: "KIND name=value ...".
struct GostVector {
  int line = 0;
  std::string kind;
  std::map<std::string, std::string> fields;

  bool Has(const std::string& name) const { return fields.count(name) != 0; }
  const std::string& Get(const std::string& name) const;
  std::vector<uint8_t> Bytes(const std::string& name) const;
  long Number(const std::string& name) const;
  std::vector<int> Pieces() const;
  // The message a line describes: its pt bytes, or the generated message
  // when pt=gen.
  std::vector<uint8_t> Plaintext() const;
};

// Every vector of the file, in file order. A missing or unreadable file gives
// one vector of kind "UNREADABLE", so the test fails instead of running none.
std::vector<GostVector> LoadGostVectors();

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const std::vector<uint8_t>& bytes);
// byte i = (i*31+7) mod 251, the generator the vectors name "gen".
std::vector<uint8_t> GeneratedMessage(std::size_t length);

}  // namespace testing_support
