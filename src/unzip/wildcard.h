#pragma once

#include <string_view>

namespace unzip {

// The selection test of an extraction run: does `pattern` match the whole of
// `name` (an entry's stored path with "\" separators)? Letters A-Z match
// regardless of case; every other byte, Cyrillic letters included, only
// itself.
//   ?        any one character
//   *        any run of characters, the empty run included
//   <a-f0>   one character of the set (members and ranges); <!...> or <^...>
//            one character outside it
//   *<...>   a run of characters that all belong to the set (or, negated,
//            none of which does)
// A set with no member, or without its closing ">", makes the whole pattern
// match nothing.
bool IsMatch(std::string_view pattern, std::string_view name);

}  // namespace unzip
