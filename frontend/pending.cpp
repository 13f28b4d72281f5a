// The pending-command queue: commands that arrived while a search ran, and
// the one runner that decides which of them may run where.
#include "frontend/pending.h"

#include <iostream>
#include <string>

#include "frontend/globals.h"
#include "frontend/movetext.h"
#include "frontend/protocol.h"
#include "frontend/text.h"

namespace {

// Commands after which a reply searched before them would no longer fit the
// board, or that start a search of their own.
bool is_stop_command(const std::string& line, int analysis) {
  // An EPD run searches and starts a new game.
  if (line == "go" || line == "analyze" || begins_with(line, "test")) return true;
  if (analysis) return false;
  return line == "undo" || line == "remove" || line == "edit" || begins_with(line, "setboard");
}

}  // namespace

void add_to_pending(const char* line) {
  if (trace) {
    std::cout << "# adding to pending list " << line << ", list size=" << num_pending << std::endl;
  }
  pending.emplace_back(line);
  num_pending = int(pending.size());
}

std::string take_pending_front() {
  if (pending.empty()) return std::string();
  std::string line = std::move(pending.front());
  pending.pop_front();
  num_pending = int(pending.size());
  return line;
}

void clear_pending() {
  pending.clear();
  num_pending = 0;
}

namespace {

// What a queued line means to the runner: a game end, a move, a command
// that changes the board or searches, or PendingEmpty for a plain command.
int pending_kind(const std::string& line, const Board& board, int analysis) {
  if (is_game_end_command(line)) {
    if (trace) out_text("# game end signal in pending stack\n");
    return PendingGameEnd;
  }
  if (begins_with(line, "usermove") || text_is_move(board, line.c_str())) {
    if (trace) out_text("# move in pending stack\n");
    return PendingMove;
  }
  if (is_stop_command(line, analysis)) {
    if (trace) out_printf("# %s waits for the command loop\n", line.c_str());
    return PendingStop;
  }
  return PendingEmpty;
}

}  // namespace

int run_pending(Board& board, int analysis, int beforeMove) {
  while (num_pending > 0) {
    const std::string& front = pending[0];
    if (beforeMove && begins_with(front, "ping")) {
      // A ping that came in while we thought about our move is answered
      // after the move; a command behind it still decides whether the move
      // is sent at all.
      for (int i = 1; i < num_pending; ++i) {
        const int kind = pending_kind(pending[i], board, analysis);
        if (kind != PendingEmpty) return kind;
      }
      return PendingEmpty;
    }
    const int kind = pending_kind(front, board, analysis);
    if (kind != PendingEmpty) return kind;
    const std::string line = take_pending_front();
    if (trace) out_printf("# pending command: %s\n", line.c_str());
    do_command(line.c_str(), board);
  }
  return PendingEmpty;
}

int do_pending(Board& board) {
  int n = num_pending;
  if (trace) std::cout << "# in do_pending, list size=" << n << std::endl;
  for (int i = 0; i < n && num_pending > 0; ++i) {
    std::string line = take_pending_front();
    if (trace) std::cout << "# pending command: " << line << std::endl;
    if (do_command(line.c_str(), board) == 0) {
      if (trace) {
        std::cout << "# still pending:" << std::endl;
        for (int j = 0; j < num_pending; ++j) std::cout << "# " << pending[j] << std::endl;
        std::cout << "# out of do_pending, list size=" << num_pending << std::endl;
      }
      return 0;
    }
  }
  if (trace) std::cout << "# out of do_pending, list size=" << num_pending << std::endl;
  return 1;
}
