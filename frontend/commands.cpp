// The command interpreter: one protocol line against a board. The commands
// are tested in one fixed order; while UCI is on, the UCI commands come at
// their places in it and every line they do not take goes on through the
// xboard command set.
#include <cstring>
#include <string>

#include "core/board.h"
#include "frontend/driver.h"
#include "frontend/epdfile.h"
#include "frontend/epdtest.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/protocol.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"

namespace {

// Nesting of do_command on this thread: queued commands that a command run
// itself are run again through do_command.
thread_local int command_depth = 0;

int dispatch(const char* line, Board& board) {
  if (trace) {
    out_printf("# do_command: %s\n", line);
    if (uci && game_log) {
      game_log->write(line);
      game_log->flush();
    }
  }
  if (std::strcmp(line, "quit") == 0) return 0;
  if (uci_setup_command(line, board)) return 1;
  if (std::strncmp(line, "test", 4) == 0) {
    run_test(line, board);
    return 1;
  }
  if (std::strncmp(line, "eval", 4) == 0) {
    evaluate_file(line);
    return 1;
  }
  if (uci_search_command(line, board)) return 1;
  return xboard_command(line, board);
}

}  // namespace

int do_command(const char* line, Board& board) {
  ++command_depth;
  int result = dispatch(line, board);
  // Lines that arrived during a search this command made wait in the queue.
  // The outermost command on the main thread runs them now, in order, so that
  // none waits for the next input line and none runs before an older one.
  if (result != 0 && command_depth == 1 && searching == 0) {
    while (num_pending > 0) {
      const std::string next = take_pending_front();
      if (trace) out_printf("# pending command: %s\n", next.c_str());
      if (do_command(next.c_str(), board) == 0) {
        result = 0;
        break;
      }
    }
  }
  --command_depth;
  return result;
}
