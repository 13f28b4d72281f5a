// The command interpreter, reduced to what the command loop needs until the
// protocol command sets are in: "quit" and "end" end the program, every other
// line is ignored.
#include <cstring>

#include "frontend/globals.h"

int do_command(const char* line, Board& board) {
  (void)board;
  if (std::strcmp(line, "quit") == 0 || std::strcmp(line, "end") == 0) return 0;
  return 1;
}
