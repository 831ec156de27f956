/*
 * Table-driven tests of unzip::IsMatch, the matcher applied to stored entry names. Each row pairs
 * a pattern and a name with the expected result and a reason. The rows cover stars, question
 * marks, folding of A-Z, bracketed sets with ranges and negation, star-sets that repeat one set
 * over a run, and unclosed or memberless sets, which match nothing. A second test runs many stars
 * against a very long name to check that matching stays bounded.
 */
#include "unzip/wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The reason is streamed with a failing check, so each row explains itself in the test output.
struct Case {
  const char* pattern;
  const char* name;
  bool match;
  const char* why;
};

// Names are stored paths with "\" separators, in code page 1251.
const Case kCases[] = {
    {"*", "", true, "a lone star matches everything, the empty name too"},
    {"*", "dir\\file", true, "a lone star crosses separators"},
    {"*.*", "readme", false, "*.* needs a dot somewhere"},
    {"*.*", "docs.v2\\readme", true, "the dot may be in the directory part"},
    {"*.*", "notes.txt", true, "plain dotted name"},
    {"*.TXT", "notes.txt", true, "A-Z fold in the pattern"},
    {"*.txt", "NOTES.TXT", true, "A-Z fold in the name"},
    {"\xC0*", "\xE0\xE1", false, "Cyrillic capital A does not match small a"},
    {"\xE0*", "\xE0\xE1", true, "Cyrillic bytes match themselves"},
    {"?", "", false, "? needs one character"},
    {"?", "a", true, "? takes any one character"},
    {"a?c", "abc", true, "? in the middle"},
    {"a*", "a", true, "a star matches the empty run"},
    {"a*c", "abbbc", true, "a star matches a run"},
    {"a*c", "abbbd", false, "the rest after the star must match too"},
    {"*c*c", "xcxcxc", true, "stars backtrack"},
    {"*?", "", false, "*? needs at least one character"},
    {"a*??", "abc", true, "a*?? needs two after the a"},
    {"a*??", "ab", false, "a*?? with one after the a"},
    {"<a-f0-9>", "c", true, "a range member"},
    {"<a-f0-9>", "7", true, "a second range"},
    {"<a-f0-9>", "g", false, "outside both ranges"},
    {"<A-F>", "d", true, "sets fold like the rest of the pattern"},
    {"<xyz>", "y", true, "single members"},
    {"<!a-c>", "d", true, "negated set, outside"},
    {"<!a-c>", "b", false, "negated set, inside"},
    {"<^a-c>", "b", false, "^ negates too"},
    {"<a->", "-", true, "a dash before > is a member"},
    {"*<0-9>", "2024", true, "star-set: a run of digits"},
    {"*<0-9>", "20a4", false, "star-set: every character must be in the set"},
    {"*<0-9>", "", true, "star-set: the empty run"},
    {"x*<!.>", "xabc", true, "negated star-set: no dot in the run"},
    {"x*<!.>", "xa.c", false, "negated star-set with a dot in the run"},
    {"*<a-z>.txt", "notes.txt", true, "star-set followed by a literal tail"},
    {"<ab", "a", false, "a set without > matches nothing"},
    {"*<ab", "a", false, "a star-set without > matches nothing"},
    {"<>", ">", false, "a set without members matches nothing"},
    {"<!>", "a", false, "a negated set without members matches nothing"},
    {"a<ab", "b", false, "an unclosed set spoils even a failing prefix"},
    {"abc", "abcd", false, "the whole name must match"},
    {"ab>", "ab>", true, "> outside a set is a literal"},
};

// EXPECT_EQ rather than ASSERT keeps the loop going, so one wrong row does not hide the rows after
// it.
TEST(IsMatch, PatternLanguage) {
  for (const Case& c : kCases) {
    EXPECT_EQ(unzip::IsMatch(c.pattern, c.name), c.match)
        << "pattern '" << c.pattern << "' name '" << c.name << "': " << c.why;
  }
}

// With nine stars and a name of 60000 characters, a matcher that retried every split at every star
// could take time growing as a power of the name length.
TEST(IsMatch, LongNamesStayLinearPerToken) {
  // A hostile archive may carry 64 KiB names; many stars must not explode.
  const std::string name(60000, 'a');
  // The name holds no b, so no placement of the stars can succeed and the result must be false.
  EXPECT_FALSE(unzip::IsMatch("*a*a*a*a*a*a*a*a*b", name));
  // The trailing star takes whatever is left once eight a's are placed, so this matches.
  EXPECT_TRUE(unzip::IsMatch("*a*a*a*a*a*a*a*a*", name));
}

}  // namespace
