// The xboard command set and the game flow after a move of the opponent.
#include "frontend/xboard.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/driver.h"
#include "frontend/gameactions.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/history.h"
#include "frontend/movetext.h"
#include "frontend/options.h"
#include "frontend/pgn.h"
#include "frontend/protocol.h"
#include "frontend/searchlink.h"
#include "frontend/timectl.h"
#include "frontend/text.h"
#include "search/hash.h"
#include "search/manager.h"

namespace {

const char* const HelpLines[] = {
    "analyze:         enter Winboard analyze mode",
    "black:           set computer to play Black",
    "bk:              show book moves",
    "computer:        used to indicate the opponent is a computer",
    "draw:            offer a draw",
    "easy:            disable pondering",
    "edit:            enter Winboard edit mode",
    "force:           disable computer moving",
    "go:              start searching",
    "hard:            enable pondering",
    "hint:            compute a hint for the current position",
    "ics <hostname>:  set the name of the ICS host",
    "level <a b c>:   set the time control:",
    "  a -> moves to time control",
    "  b -> minutes per game",
    "  c -> increment in seconds",
    "name <string>:   set the name of the opponent",
    "new:             start a new game",
    "nopost:          disable output during search",
    "otim <int>:      set opponent time remaining (in centiseconds)",
    "post:            show output during search",
    "quit:            terminate the program",
    "remove:          back up a full move",
    "resign:          resign the current game",
    "result <string>: set the game result (0-1, 1/2-1/2 or 1-0)",
    "sd <x>:          limit thinking to depth x",
    "setboard <FEN>:  set board to a specified FEN string",
    "st <x>:          limit thinking to x seconds",
    "time <int>:      set computer time remaining (in centiseconds)",
    "undo:            back up a half move",
    "white:           set computer to play White",
    "test <file> <seconds> <early exit> <# moves> <-v> <outfile>: ",
    "   - run an EPD testsuite",
    "eval <file>:     evaluate a FEN position.",
};

// A game is over: keep it (PGN file, result learning).
void save_finished_game() { save_game(); }

// The game records start afresh from the board's position (a new set-up).
void restart_game_records() {
  if (game_log) game_log->clear();
  if (game_moves) game_moves->count = 0;
  last_move = NullMove;
  last_move_image[0] = '\0';
  predicted_move = NullMove;
  ponder_move = NullMove;
  last_stats.clear();
  game_end = 0;
}

// In analysis mode a new position is analysed at once.
void resume_analysis(Board& board) {
  if (analyze_mode && searching == 0) do_all_pending(board);
}

void new_game(Board& board) {
  save_finished_game();
  board.reset();
  if (game_log) {
    game_log->clear();
    if (!uci) game_log->writeHeader();
  }
  computer_plays_white = 0;
  game_end = 0;
  opponent_name[0] = '\0';
  force_mode = 0;
  test_mode = 0;
  opponent_is_computer = 0;
  current_stats.clear();
  ponder_stats.clear();
  last_stats.clear();
  if (game_moves) game_moves->count = 0;
  last_move_image[0] = '\0';
  start_fen[0] = '\0';
  if (search_manager) install_protocol_callbacks(*search_manager);
  last_move = NullMove;
  predicted_move = NullMove;
  pondering = 0;
  ponder_ok = 0;
  delayed_init();
  if (search_manager) search_manager->clearHashTables();
  if (options.learning.position_learning) HashTable::loadLearnInfo();
  if (ics_mode) out_printf("kib Hello from Morvek %s\n", MORVEK_VERSION);
  // Analysis mode outlives the game: the start position is analysed now.
  resume_analysis(board);
}

void protover() {
  const int cpus = options.search.ncpus;
  out_printf(
      "feature name=1 setboard=1 san=1 usermove=1 ping=1 ics=1 playother=0 sigint=0 analyze=1 "
      "debug=1 myname=\"Morvek %s (%d%s\"\n",
      MORVEK_VERSION, cpus, cpus > 1 ? " cpus)" : " cpu)");
  ++protover_seen;
  out_text("feature done=0\n");
  delayed_init();
  out_text("feature done=1\n");
}

void list_book_moves(Board& board) {
  delayed_init();
  if (options.book.book_enabled && book_available()) {
    Move moves[20];
    int weights[20];
    const int n = book_move_list(board, moves, weights, 20);
    if (n > 0) {
      std::string text = " book moves:\n";
      for (int i = 0; i < n; ++i) {
        char san[16];
        san_image(board, moves[i], san);
        text += '\t';
        text += san;
        text += '\n';
      }
      text += '\n';
      out_text(text.c_str());
      return;
    }
  }
  out_text("\tNo book moves for this position.\n\n");
}

// The game now starts from the board's set-up position. Saved games name it
// by the board's own FEN, which always fits and holds only the position
// (not what else the set-up text carried), with the set-up's move counters.
void start_from_position(Board& board, int halfMoves = 0, int moveNumber = 1) {
  std::ostringstream fen;
  write_fen(board, fen, 0);
  fen << ' ' << halfMoves << ' ' << moveNumber;
  copy_text(start_fen, fen.str().c_str(), FenLength);
  restart_game_records();
  resume_analysis(board);
}

void set_board(const char* fen, Board& board) {
  Board candidate;
  if (!read_fen(candidate, fen) || !install_position(board, candidate)) {
    out_text("tellusererror Illegal position\n");
    return;
  }
  int blackToMove = 0, halfMoves = 0, moveNumber = 1;
  fen_counters(fen, blackToMove, halfMoves, moveNumber);
  start_from_position(board, halfMoves, moveNumber);
}

// Text that has the shape of a SAN move (a piece letter or file, a
// destination square): a GUI meant it as a move, so it gets an answer when it
// is not one here.
bool looks_like_san(const char* text) {
  const char* p = text;
  if (*p && strchr("KQRBN", *p)) ++p;
  int squares = 0;
  for (; *p; ++p) {
    if (*p >= 'a' && *p <= 'h' && p[1] >= '1' && p[1] <= '8') {
      ++squares;
      ++p;
    } else if (!strchr("abcdefgh12345678x-=QRBN+#!?", *p)) {
      return false;
    }
  }
  return squares > 0;
}

// The move handling: plays the opponent's move, then replies and ponders.
// text is the cleaned move text; explicitMove is set for "usermove".
int handle_move(Board& board, const char* moveText, bool explicitMove) {
  char text[MoveImageLength];
  copy_text(text, moveText, MoveImageLength);
  for (;;) {
    if (trace) out_printf("# move text = %s\n", text);
    // Text that is no move at all is ignored; a move that is not legal
    // here is refused and the position stays as it is.
    if (!text_is_move(board, text)) {
      if (explicitMove || looks_like_san(text)) out_printf("Illegal move: %s\n", text);
      return 1;
    }
    // After the game end a move is ignored, except in force mode, where it reopens the game.
    if (game_end) {
      if (!force_mode) {
        if (trace) out_printf("# ignoring move %s received after game end\n", text);
        return 1;
      }
      game_end = 0;
    }
    if (trace) out_printf("# got move: %s\n", text);
    const Move m = text_to_move(board, text);
    if (IsNull(m)) {
      out_printf("Illegal move: %s\n", text);
      return 1;
    }
    execute_move(board, m);
    // In analysis the pending commands run now; force mode makes no reply.
    if (analyze_mode) {
      do_all_pending(board);
      return 1;
    }
    if (force_mode) return 1;

    // The reply: a finished ponder search on this very move, or a
    // search now.
    Move reply;
    const HashCode searched = board.hashCode();
    if (MovesEqual(m, predicted_move) && !IsNull(ponder_move) && ponder_board &&
        ponder_board->hashCode() == searched) {
      if (trace) {
        out_text("# pondering complete already\n");
        out_printf("# sending ponder move %s\n", long_move_text(ponder_move).c_str());
      }
      reply = ponder_move;
      current_stats = ponder_stats;
      post(current_stats);
      if (current_stats.endOfGame) game_end = 1;
      if (trace) out_printf("# game_end = %d\n", int(game_end));
      predicted_move = NullMove;
      ponder_move = NullMove;
    } else {
      predicted_move = NullMove;
      ponder_move = NullMove;
      reply = search(search_manager, board);
      if (current_stats.endOfGame) game_end = 1;
      if (trace) {
        out_printf("# state = %d\n# game_end = %d\n", current_stats.state, int(game_end));
      }
    }

    // Commands queued during the search.
    int r = run_pending(board, 0, 1);
    if (r == PendingGameEnd) {
      game_end = 1;
      return 1;
    }
    if (r == PendingStop || force_mode || board.hashCode() != searched) return 1;
    send_move(board, reply, current_stats);

    // The pondering cycle.
    bool nextMove = false;
    while (!nextMove) {
      if (force_mode || analyze_mode || game_end || easy || time_target < 100) return 1;
      ponder_ok = 0;
      r = run_pending(board, 0, 0);
      if (r == PendingGameEnd || r == PendingStop) return 1;
      if (r == PendingEmpty) {
        ponder(board, reply, current_stats.bestLine[1], uci);
        r = run_pending(board, 0, ponder_ok ? 1 : 0);
        if (r == PendingGameEnd || r == PendingStop) return 1;
      }
      if (ponder_ok && !IsNull(ponder_move) && !game_end && !force_mode && !analyze_mode) {
        // The predicted reply arrived and the ponder search became our search.
        if (trace) out_text("# sending ponder move\n");
        // Its last thinking line goes before the move, as after any search.
        current_stats = ponder_stats;
        post(current_stats);
        send_move(board, ponder_move, current_stats);
        reply = ponder_move;
        predicted_move = NullMove;
        ponder_move = NullMove;
        continue;
      }
      if (num_pending == 0) return 1;
      r = run_pending(board, 0, 0);
      if (r != PendingMove) return 1;
      if (trace) out_text("# ponder failed, move in stack\n");
      ponder_move = NullMove;
      const std::string line = take_pending_front();
      explicitMove = line_move_text(line.c_str(), text, MoveImageLength);
      nextMove = true;
    }
  }
}

}  // namespace

bool clock_or_post_command(const char* line) {
  if (line_begins(line, "level")) {
    parse_level(command_argument(line, "level"));
  } else if (line_begins(line, "st ")) {
    parse_st(line + 3);
  } else if (line_begins(line, "sd ")) {
    parse_sd(line + 3);
  } else if (line_begins(line, "time")) {
    int t = time_left;
    if (parse_clamped_int(line + 4, t)) time_left = t;
  } else if (line_begins(line, "otim")) {
    int t = opponent_time;
    if (parse_clamped_int(line + 4, t)) opponent_time = t;
  } else if (line_is(line, "post")) {
    post_enabled = 1;
  } else if (line_is(line, "nopost")) {
    post_enabled = 0;
  } else {
    return false;
  }
  return true;
}

void set_ratings(const char* line) {
  if (trace) out_printf("# rating = %s\n", line);
  int mine = rating, theirs = opponent_rating;
  const char* p = parse_clamped_int(command_argument(line, "rating"), mine);
  if (p) {
    rating = mine;
    if (parse_clamped_int(p, theirs)) opponent_rating = theirs;
  }
  if (search_manager) search_manager->setRatingDiff(opponent_rating - rating);
}

void answer_draw_offer(Board& board) {
  if (accept_draw(board))
    out_text("offer draw\n");
  else if (trace)
    out_text("# draw declined\n");
}

void print_search_status() {
  const Statistics& s = current_stats;
  out_printf("stat01: %d %llu %d %d %d\n", __atomic_load_n(&s.elapsedTime, __ATOMIC_RELAXED),
             (unsigned long long)stat_load(s.nodes), __atomic_load_n(&s.depth, __ATOMIC_RELAXED),
             __atomic_load_n(&s.movesLeft, __ATOMIC_RELAXED),
             __atomic_load_n(&s.totalMoves, __ATOMIC_RELAXED));
}

void print_help() {
  if (!isatty(STDOUT_FILENO)) return;
  std::string text;
  for (const char* line : HelpLines) {
    text += line;
    text += '\n';
  }
  out_text(text.c_str());
}

int xboard_command(const char* line, Board& board) {
  if (line_is(line, "help")) {
    print_help();
  } else if (line_is(line, "end")) {
    return 0;
  } else if (line_is(line, "new")) {
    new_game(board);
  } else if (line_begins(line, "random")) {
  } else if (line_begins(line, "protover")) {
    protover();
  } else if (line_is(line, "computer")) {
    opponent_is_computer = 1;
  } else if (line_begins(line, "ping")) {
    out_printf("pong %s\n", command_argument(line, "ping"));
  } else if (line_begins(line, "ics")) {
    copy_text(site_name, line_begins(line, "ics ") ? line + 4 : "", NameLength);
  } else if (line_is(line, "hint")) {
    compute_hint();
  } else if (line_is(line, "bk")) {
    list_book_moves(board);
  } else if (line_is(line, "depth")) {
  } else if (clock_or_post_command(line)) {
  } else if (line_begins(line, "result")) {
    // The records stay as they are: a take-back after the result must find
    // the history and the log in step with the board.
    if (game_log) game_log->setResult(command_argument(line, "result"));
    save_finished_game();
    game_end = 1;
  } else if (line_is(line, "savegame")) {
  } else if (line_is(line, "remove")) {
    undo_move(board);
    undo_move(board);
    resume_analysis(board);
  } else if (line_is(line, "undo")) {
    undo_move(board);
    resume_analysis(board);
  } else if (line_is(line, "resign")) {
    out_text("# setting log result\n");
    if (game_log) game_log->setResult(computer_plays_white ? "0-1" : "1-0");
    out_text("# set log result\n");
  } else if (line_is(line, "draw")) {
    answer_draw_offer(board);
  } else if (line_begins(line, "setboard")) {
    // The line buffer may be overwritten by a later search; read it now.
    const std::string fen = command_argument(line, "setboard");
    set_board(fen.c_str(), board);
  } else if (line_is(line, "edit")) {
    const HashCode before = board.hashCode();
    edit_position(std::cin, board);
    if (board.hashCode() != before) start_from_position(board);
  } else if (line_is(line, "analyze")) {
    analyze_mode = 1;
    do_all_pending(board);
  } else if (line_is(line, "exit")) {
    analyze_mode = 0;
  } else if (line_is(line, ".")) {
    // An analysis that has come to its end waits for the next line; the GUI
    // still asks how it stands.
    if (analyze_mode) print_search_status();
  } else if (line_is(line, "go")) {
    force_mode = 0;
    // The engine takes the side to move: protocol-2 GUIs send no "white" or
    // "black", and the resignation text and the PGN tags name this side.
    computer_plays_white = board.side == White;
    const HashCode searched = board.hashCode();
    const Move m = search(search_manager, board);
    if (force_mode) return 1;
    const int r = run_pending(board, 0, 1);
    if (r == PendingGameEnd) {
      game_end = 1;
      return 1;
    }
    if (r == PendingStop || force_mode || board.hashCode() != searched) return 1;
    if (current_stats.endOfGame) game_end = 1;
    send_move(board, m, current_stats);
  } else if (line_is(line, "easy")) {
    easy = 1;
  } else if (line_is(line, "hard")) {
    easy = 0;
  } else if (line_is(line, "white")) {
    computer_plays_white = 1;
  } else if (line_is(line, "black")) {
    computer_plays_white = 0;
  } else if (line_begins(line, "name")) {
    copy_text(opponent_name, command_argument(line, "name"), NameLength);
  } else if (line_begins(line, "bogus")) {
  } else if (line_begins(line, "force")) {
    force_mode = 1;
  } else if (line_begins(line, "rating")) {
    set_ratings(line);
  } else if (line_begins(line, "accepted")) {
  } else if (line_begins(line, "computer")) {
  } else if (line_begins(line, "option")) {
    set_xboard_option(command_argument(line, "option"));
  } else {
    // Move text, after "usermove" or on its own. Copied first: a search may
    // overwrite the line buffer.
    char cleaned[MoveImageLength];
    const bool explicitMove = line_move_text(line, cleaned, MoveImageLength);
    return handle_move(board, cleaned, explicitMove);
  }
  return 1;
}
