#include "unzip/wildcard.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace unzip {
namespace {

// Only the ASCII capitals fold: names are code page 1251, and its Cyrillic
// letters are compared as they are.
uint8_t Fold(char c) {
  const auto b = static_cast<uint8_t>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + ('a' - 'A')) : b;
}

struct Token {
  enum Kind { kLiteral, kAny, kSet, kStar, kStarSet };
  Token(Kind k, uint8_t c = 0, std::bitset<256> members = {})
      : kind(k), literal(c), set(members) {}
  Kind kind;
  uint8_t literal;
  std::bitset<256> set;  // for kSet and kStarSet, negation already applied
  bool Accepts(uint8_t c) const {
    return kind == kLiteral ? c == literal : kind == kAny ? true : set.test(c);
  }
};

// Reads the set that starts after "<" at `pos`; leaves `pos` after its ">".
// Nothing when the set has no member or is not closed.
std::optional<std::bitset<256>> ParseSet(std::string_view pattern,
                                         std::size_t& pos) {
  bool negated = false;
  if (pos < pattern.size() && (pattern[pos] == '!' || pattern[pos] == '^')) {
    negated = true;
    ++pos;
  }
  std::bitset<256> members;
  bool any_member = false;
  for (;;) {
    if (pos >= pattern.size()) return std::nullopt;
    const uint8_t c = Fold(pattern[pos]);
    if (c == '>') break;
    any_member = true;
    if (pos + 2 < pattern.size() && pattern[pos + 1] == '-' &&
        pattern[pos + 2] != '>') {
      const uint8_t high = Fold(pattern[pos + 2]);
      for (unsigned m = c; m <= high; ++m) members.set(m);
      pos += 3;
    } else {
      members.set(c);
      ++pos;
    }
  }
  ++pos;
  if (!any_member) return std::nullopt;
  if (negated) members.flip();
  return members;
}

std::optional<std::vector<Token>> Compile(std::string_view pattern) {
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const char c = pattern[pos++];
    if (c == '?') {
      tokens.emplace_back(Token::kAny);
    } else if (c == '<') {
      auto set = ParseSet(pattern, pos);
      if (!set) return std::nullopt;
      tokens.emplace_back(Token::kSet, 0, *set);
    } else if (c == '*') {
      if (pos < pattern.size() && pattern[pos] == '<') {
        ++pos;
        auto set = ParseSet(pattern, pos);
        if (!set) return std::nullopt;
        tokens.emplace_back(Token::kStarSet, 0, *set);
      } else {
        tokens.emplace_back(Token::kStar);
      }
    } else {
      tokens.emplace_back(Token::kLiteral, Fold(c));
    }
  }
  return tokens;
}

}  // namespace

bool IsMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*") return true;
  const std::optional<std::vector<Token>> tokens = Compile(pattern);
  if (!tokens) return false;

  // matched[j]: the tokens taken so far match the first j bytes of the name.
  // One row per token keeps the cost at pattern length x name length, however
  // the stars are placed.
  const std::size_t n = name.size();
  std::vector<uint8_t> matched(n + 1, 0);
  std::vector<uint8_t> next(n + 1, 0);
  matched[0] = 1;
  for (const Token& token : *tokens) {
    switch (token.kind) {
      case Token::kStar: {
        uint8_t seen = 0;
        for (std::size_t j = 0; j <= n; ++j) {
          seen |= matched[j];
          next[j] = seen;
        }
        break;
      }
      case Token::kStarSet:
        next[0] = matched[0];
        for (std::size_t j = 1; j <= n; ++j) {
          next[j] = matched[j] |
                    (next[j - 1] &
                     static_cast<uint8_t>(token.Accepts(Fold(name[j - 1]))));
        }
        break;
      default:
        next[0] = 0;
        for (std::size_t j = 1; j <= n; ++j) {
          next[j] = matched[j - 1] &
                    static_cast<uint8_t>(token.Accepts(Fold(name[j - 1])));
        }
        break;
    }
    matched.swap(next);
  }
  return matched[n] != 0;
}

}  // namespace unzip
