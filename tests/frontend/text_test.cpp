// The shared number and prefix rules, one table per reader.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frontend/text.h"

namespace {

// Runs tables of short strings through the number readers and checks both the value and how much
// text was accepted. The readers differ in strictness: scan_number reports where it stopped,
// parse_number wants the whole text, and the others add a range. The last test covers prefix
// matching of command lines.
struct NumberCase {
  const char* text;
  bool read;  // a number stands at the start
  long long value;
  const char* rest;  // what follows the digits
};

// Leading blanks are skipped, but a sign must touch its digits, so "+ 5" is no number. Huge values
// saturate at 2^62 in either direction.
TEST(TextNumbers, ScanNumber) {
  const NumberCase cases[] = {
      {"42", true, 42, ""},
      {"  -7 x", true, -7, " x"},
      {"+15abc", true, 15, "abc"},
      {"\t0", true, 0, ""},
      {"99999999999999999999999999", true, 1LL << 62, ""},
      {"-99999999999999999999999999", true, -(1LL << 62), ""},
      {"", false, 0, nullptr},
      {"-", false, 0, nullptr},
      {"+ 5", false, 0, nullptr},
      {"abc", false, 0, nullptr},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker value: a failed scan must leave the output untouched.
    long long v = -123;
    const char* end = scan_number(c.text, v);
    ASSERT_EQ(end != nullptr, c.read);
    if (!c.read) {
      EXPECT_EQ(v, -123);
      continue;
    }
    EXPECT_EQ(v, c.value);
    EXPECT_STREQ(end, c.rest);
  }
}

TEST(TextNumbers, WholeTextAndRanges) {
  struct Case {
    const char* text;
    bool whole;    // parse_number
    bool inRange;  // parse_number_in(-10, 10)
    bool decimal;  // parse_decimal
  };
  // "2147483648" is one above INT_MAX: it passes as a long long but parse_decimal, which fills an
  // int, rejects it.
  const Case cases[] = {
      {"10", true, true, true},           {"-10", true, true, true},  {"11", true, false, true},
      {"12abc", false, false, true},      {"5 ", false, false, true}, {"2147483648", true, false, false},
      {"-2147483648", true, false, true}, {"x", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    long long n = 0;
    int v = 0;
    EXPECT_EQ(parse_number(c.text, n), c.whole);
    EXPECT_EQ(parse_number_in(c.text, -10, 10, v), c.inRange);
    EXPECT_EQ(parse_decimal(c.text, v), c.decimal);
  }
}

TEST(TextCommands, GameEndAndPrefixes) {
  // Matching is by prefix, so "newgame" counts as "new", while a leading blank or a shortened word
  // does not match.
  for (const char* line : {"result 1-0", "new", "newgame", "quit", "end", "resign"})
    EXPECT_TRUE(is_game_end_command(line)) << line;
  for (const char* line : {"", "usermove e2e4", "ping 1", " new", "res"})
    EXPECT_FALSE(is_game_end_command(line)) << line;
  EXPECT_TRUE(begins_with("setboard fen", "setboard"));
  EXPECT_TRUE(begins_with("x", ""));
  EXPECT_FALSE(begins_with("set", "setboard"));
}

}  // namespace
