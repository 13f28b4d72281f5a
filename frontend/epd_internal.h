// What the EPD runner (epdtest.cpp) and the "eval" command (epdfile.cpp)
// share: the reader of their files' lines and the score text of their
// reports. Internal to those two files.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

// Lines longer than this are not records; they are reported and skipped.
constexpr size_t MaxEpdLine = 65536;

// Reads one line. 0 at the end of the input, 1 for a line, 2 for a line
// longer than max (kept cut, its rest skipped), -1 when reading failed.
int read_line(std::istream& in, std::string& line, size_t max);

bool is_blank_line(const std::string& line);

std::string score_text(int score);
