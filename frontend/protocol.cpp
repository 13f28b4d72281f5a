// Protocol output: the writer that every line to the GUI goes through, under
// either protocol and from any thread (the main thread, the input-line
// handler, the search threads' thinking output), and the bounded text copy
// that the protocol code uses for its fixed-size fields.
#include "frontend/protocol.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex output_lock;

void write_all(const char* text, size_t n) {
  std::lock_guard<std::mutex> guard(output_lock);
  std::fflush(stdout);
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, text, n);
    if (w <= 0) return;  // the reader has gone; the command loop notices
    text += w;
    n -= size_t(w);
  }
}

void write_formatted(const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  const int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    write_all(small, size_t(n));
    return;
  }
  std::string big(size_t(n) + 1, '\0');
  vsnprintf(&big[0], big.size(), format, args);
  write_all(big.data(), size_t(n));
}

}  // namespace

void out_text(const char* text) { write_all(text, strlen(text)); }

void out_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
}

void trace_printf(const char* format, ...) {
  if (!trace) return;
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
}

void copy_text(char* dst, const char* src, int capacity) {
  if (capacity <= 0) return;
  if (dst == src) {
    dst[capacity - 1] = '\0';
    return;
  }
  int n = 0;
  while (src[n] && n < capacity - 1) {
    dst[n] = src[n];
    ++n;
  }
  dst[n] = '\0';
}
