// The front end's text rules: command prefixes and decimal numbers, shared by
// the protocol readers, the settings file, the learn file and the tools.
#pragma once

#include <string>

// True when text starts with prefix.
bool begins_with(const std::string& text, const char* prefix);

// "result", "new", "quit", "end" and "resign" (each also as a prefix): the
// commands that end the game a queued move would belong to.
bool is_game_end_command(const std::string& line);

// Reads a decimal number at text: blanks are skipped, then an optional sign
// and the digits. Longer runs of digits saturate far outside the int range
// instead of overflowing, so a caller's range test still fails. Returns the
// position after the digits, or null when no digit stands there (value is
// then unchanged).
const char* scan_number(const char* text, long long& value);

// The same number followed by nothing else.
bool parse_number(const char* text, long long& value);

// A whole-text number within lo..hi.
bool parse_number_in(const char* text, int lo, int hi, int& value);

// A number as scan_number reads it, trailing text allowed ("12abc" is 12);
// false when it does not fit an int.
bool parse_decimal(const char* text, int& value);

// A number as scan_number reads it, clamped to the int range; returns the
// position after the digits, or null (value unchanged).
const char* parse_clamped_int(const char* text, int& value);

int clamp_to_int(long long v);
