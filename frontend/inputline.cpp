// The input-line handler during a search.
//
// It runs on whichever search thread polls standard input, under the input
// lock, while the main thread is inside the search. It answers what it can at
// once, applies clock and flag commands, and queues every line that changes
// the board or the game for the command loop, stopping the search where the
// line needs it. The main board and the game records are touched only on a
// ponder hit, while the search works on the ponder copy.
#include "frontend/inputline.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/driver.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/movetext.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "frontend/uci.h"
#include "frontend/xboard.h"
#include "search/manager.h"

namespace {

// The lines of an "edit" that arrives during a search, up to its closing
// ".": they belong to the edit mode and are kept for it untouched. Filled by
// the input-line handler on the polling search thread, read by the edit mode
// on the main thread after the search.
class EditCapture {
 public:
  void start() { capturing = true; }
  // Keeps the line when a capture is on; false when it is not.
  bool keep(const char* line) {
    if (!capturing) return false;
    lines.push_back(line);
    if (line_is(line, ".")) capturing = false;
    return true;
  }
  bool take(std::string& line) {
    if (next >= lines.size()) {
      // The edit mode reads standard input from here on: a later search
      // captures nothing unless it sees another "edit".
      capturing = false;
      return false;
    }
    line = lines[next++];
    if (next == lines.size()) {
      lines.clear();
      next = 0;
    }
    return true;
  }

 private:
  bool capturing = false;
  std::vector<std::string> lines;
  size_t next = 0;
};
EditCapture edit_capture;

void queue(const char* line) { add_to_pending(line); }

// The predicted reply has arrived: play it on the main board and turn the
// ponder search into the timed search of our move, without a restart.
void ponder_hit(Move move, int* stop) {
  if (trace) out_text("# ponder ok\n");
  execute_move(*main_board, move);
  ponder_ok = 1;
  if (time_ponder_search()) *stop = 1;
}

// A queued line that will change the board before a line behind it runs:
// a move, a set-up, a take-back, a new game, our own move ("go").
bool board_change_queued() {
  static const char* const keeps[] = {"quit", "end",   "resign", "analyze",
                                      "exit", "white", "black",  "playother"};
  for (int i = 0; i < num_pending; ++i) {
    const char* queued = pending[i].c_str();
    bool keepsBoard =
        line_begins(queued, "ping") || line_begins(queued, "test") || line_begins(queued, "result");
    for (const char* word : keeps) keepsBoard = keepsBoard || line_is(queued, word);
    if (!keepsBoard) return true;
  }
  return false;
}

// A queued command other than a "ping": it stopped the search, and the
// lines behind it must wait for it to run.
bool command_queued() {
  for (int i = 0; i < num_pending; ++i)
    if (!line_begins(pending[i].c_str(), "ping")) return true;
  return false;
}

// The lines that the handler applies at once: flags, clocks, settings, and
// the commands that act on the running search ("?", "force"). Behind a
// queued command they take their turn in the queue instead; applied at once
// they would be overtaken by it (a queued "go" or "new" leaves force mode, a
// "new" clears a depth set after it). Answers that change nothing ("." and
// "ping") and ignored lines need no turn.
bool applied_at_once(const char* line) {
  static const char* const whole[] = {"computer", "?", "hint", "draw", "easy", "hard", "post", "nopost"};
  static const char* const prefix[] = {"level", "st ",   "sd ",    "time",  "otim",
                                       "name",  "force", "rating", "option"};
  for (const char* w : whole)
    if (line_is(line, w)) return true;
  for (const char* w : prefix)
    if (line_begins(line, w)) return true;
  return false;
}

void handle_move_text(const char* line, int* stop) {
  char text[MoveImageLength];
  line_move_text(line, text, MoveImageLength);
  if (trace) out_printf("# move text = %s\n", text);
  // Behind a queued move (two moves typed quickly in analysis mode, say) the
  // text is a move of a board that does not exist yet: judging it on the
  // main board would drop it. The command loop judges it in its turn.
  if (board_change_queued()) {
    queue(line);
    *stop = 1;
    return;
  }
  if (!text_is_move(*main_board, text)) {
    if (trace) out_text("# warning: move string not parsed\n");
    return;
  }
  const Move move = text_to_move(*main_board, text);
  last_move = move;
  if (trace) {
    out_printf("# predicted move = %s last move = %s\n", long_move_text(predicted_move).c_str(),
               long_move_text(move).c_str());
  }
  // After a ponder hit the search is our own: a move now is the opponent's
  // next one, handled after ours is sent.
  if (force_mode || analyze_mode || pondering == 0 || ponder_ok) {
    queue(line);
    *stop = 1;
    return;
  }
  const Move predicted = predicted_move;
  // A hit also needs the ponder copy to hold the position after the move.
  if (IsNull(predicted) || IsNull(move) || !MovesEqual(predicted, move) || !ponder_board ||
      main_board->hashCodeAfter(move) != ponder_board->hashCode()) {
    if (trace) out_text("# ponder not ok\n");
    ponder_ok = 0;
    queue(line);
    *stop = 1;
    return;
  }
  ponder_hit(move, stop);
}

void xboard_line(char* line, int* stop) {
  if (edit_capture.keep(line)) return;
  if (applied_at_once(line) && command_queued()) {
    // The queued command has stopped the search already.
    queue(line);
    return;
  }
  if (line_is(line, "quit") || line_is(line, "end") || line_begins(line, "test")) {
    // Analysis ends with it. Behind a queued command (a move, say) the
    // analysis goes on until the line reaches the front of the queue, so the
    // lines before it still run as they were meant.
    if (!command_queued()) analyze_mode = 0;
    queue(line);
    *stop = 1;
  } else if (line_is(line, "new")) {
    queue(line);
    *stop = 1;
  } else if (line_begins(line, "random") || line_begins(line, "ics ")) {
  } else if (line_is(line, "computer")) {
    opponent_is_computer = 1;
  } else if (line_is(line, "?")) {
    if (trace) out_text("# terminating.\n");
    *stop = 1;
  } else if (line_begins(line, "ping")) {
    // While pondering or analysing no move of ours is due: the answer comes
    // at once, unless commands received before it still wait in the queue.
    // During the search of our own move (also after a ponder hit) it waits
    // until the move is sent.
    const bool noMoveDue = (pondering > 0 && !ponder_ok) || analyze_mode;
    if (noMoveDue && num_pending == 0)
      out_printf("pong %s\n", command_argument(line, "ping"));
    else
      queue(line);
  } else if (line_is(line, "hint")) {
    compute_hint();
  } else if (line_is(line, "depth")) {
  } else if (clock_or_post_command(line)) {
  } else if (line_is(line, "savegame")) {
  } else if (line_is(line, "remove") || line_is(line, "undo")) {
    queue(line);
    *stop = 1;
  } else if (line_is(line, "resign") || line_begins(line, "result")) {
    queue(line);
    game_end = 1;
    if (trace) out_printf("# received_result: %s\n", line);
    *stop = 1;
  } else if (line_is(line, "draw")) {
    answer_draw_offer(*main_board);
  } else if (line_is(line, "edit")) {
    queue(line);
    edit_capture.start();
    *stop = 1;
  } else if (line_begins(line, "setboard") || line_is(line, "analyze")) {
    queue(line);
    *stop = 1;
  } else if (line_is(line, ".")) {
    print_search_status();
  } else if (line_is(line, "go") || line_is(line, "exit")) {
    queue(line);
    *stop = 1;
  } else if (line_is(line, "bk")) {
  } else if (line_is(line, "easy")) {
    easy = 1;
  } else if (line_is(line, "hard")) {
    easy = 0;
  } else if (line_is(line, "white") || line_is(line, "black") || line_is(line, "playother")) {
    queue(line);
    *stop = 1;
  } else if (line_begins(line, "name")) {
    copy_text(opponent_name, command_argument(line, "name"), NameLength);
  } else if (line_begins(line, "bogus")) {
  } else if (line_begins(line, "force")) {
    force_mode = 1;
    *stop = 1;
  } else if (line_begins(line, "rating")) {
    set_ratings(line);
  } else if (line_begins(line, "accepted") || line_begins(line, "computer")) {
  } else if (line_begins(line, "option")) {
    set_xboard_option(command_argument(line, "option"));
  } else {
    handle_move_text(line, stop);
  }
}

}  // namespace

bool take_edit_line(std::string& line) { return edit_capture.take(line); }

bool handle_queued_lines() {
  std::vector<std::string> lines;
  while (num_pending > 0) lines.push_back(take_pending_front());
  int stop = 0;
  for (std::string& line : lines) {
    if (!uci && line_is(line.c_str(), "edit")) {
      // Its lines were taken for it when they arrived.
      queue(line.c_str());
      stop = 1;
      continue;
    }
    int flag = 0;
    check_command(line.data(), &flag);
    stop |= flag;
  }
  return stop != 0;
}

void check_command(char* line, int* stop) {
  if (trace) {
    out_printf("# check_command: %s\n", line);
    if (uci && game_log) {
      game_log->write("check_command: ");
      game_log->write(line);
      game_log->flush();
    }
  }
  *stop = 0;
  if (uci)
    uci_check_command(line, stop);
  else
    xboard_line(line, stop);
  if (*stop) input_stopped = 1;
}
