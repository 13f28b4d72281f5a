// The one way protocol lines reach standard output, and the command-line
// matching of the command interpreter and the input-line handler. The
// protocol state itself is declared in frontend/globals.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/types.h"
#include "frontend/globals.h"
#include "search/scoring.h"

// `trace` is a program-wide global (frontend/globals.h).

class Board;

// Protocol output. Each call writes whole text with one write under a lock,
// so lines from the main thread, the input-line handler and the thinking
// output never interleave. The text is flushed at once.
void out_text(const char* text);
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Trace output: "# "-style lines printed only when tracing is on.
void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies src into dst (capacity bytes, NUL included), cutting it at the bound.
void copy_text(char* dst, const char* src, int capacity);

// Command lines as the command interpreter and the input-line handler match
// them: the whole line is the word; the line begins with the prefix; and a
// command's argument, the text after the word and one blank ("" when the
// line ends before it).
inline bool line_is(const char* line, const char* word) { return std::strcmp(line, word) == 0; }
inline bool line_begins(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}
inline const char* command_argument(const char* line, const char* word) {
  const size_t n = std::strlen(word);
  return std::strlen(line) > n ? line + n + 1 : "";
}
