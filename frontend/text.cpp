// The front end's text rules.
#include "frontend/text.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

// Digits past this value no longer change a saturated number.
constexpr long long SaturatedValue = 1LL << 62;

}  // namespace

bool begins_with(const std::string& text, const char* prefix) {
  // compare clips the range to the text's length, so a text shorter than the prefix is simply
  // unequal.
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool is_game_end_command(const std::string& line) {
  return begins_with(line, "result") || begins_with(line, "new") || begins_with(line, "quit") ||
         begins_with(line, "end") || begins_with(line, "resign");
}

const char* scan_number(const char* text, long long& value) {
  const char* p = text;
  while (*p != '\0' && std::isspace((unsigned char)*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // A sign with no digit after it, such as "-", fails here before value is written.
  if (!std::isdigit((unsigned char)*p)) return nullptr;
  long long n = 0;
  for (; std::isdigit((unsigned char)*p); ++p) {
    // The test comes before the multiplication, so n * 10 + 9 cannot pass SaturatedValue. Once
    // there, n stays there for all further digits, and its negation still fits.
    n = n > (SaturatedValue - 9) / 10 ? SaturatedValue : n * 10 + (*p - '0');
  }
  value = negative ? -n : n;
  return p;
}

bool parse_number(const char* text, long long& value) {
  long long v = 0;
  const char* end = scan_number(text, v);
  // Trailing blanks also count as leftover text, so "12 " is refused.
  if (!end || *end != '\0') return false;
  value = v;
  return true;
}

bool parse_number_in(const char* text, int lo, int hi, int& value) {
  long long v = 0;
  // The range is tested in 64 bits, before the narrowing, so a saturated number fails for any int
  // bounds.
  if (!parse_number(text, v) || v < lo || v > hi) return false;
  value = int(v);
  return true;
}

int clamp_to_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

bool parse_decimal(const char* text, int& value) {
  long long n = 0;
  // 2147483648 is refused here and value kept, while parse_clamped_int turns it into 2147483647.
  if (!scan_number(text, n) || n < INT_MIN || n > INT_MAX) return false;
  value = int(n);
  return true;
}

const char* parse_clamped_int(const char* text, int& value) {
  long long v = 0;
  const char* end = scan_number(text, v);
  if (end) value = clamp_to_int(v);
  return end;
}
