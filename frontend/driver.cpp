// The search driver: search, send_move, execute_move, ponder and the
// analysis loop.
#include "frontend/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/notation.h"
#include "core/movegen.h"
#include "frontend/book.h"
#include "frontend/epdtest.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "frontend/pending.h"
#include "frontend/history.h"
#include "frontend/inputline.h"
#include "frontend/learning.h"
#include "frontend/movetext.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "frontend/uci.h"
#include "search/manager.h"

// Book record of the last book move; hash 0 when the last engine move was
// not taken from the book.
BookInfo last_book_info;

namespace {}  // namespace

// ---------------------------------------------------------------------------
// Opening book access. The book is opened by delayed_init; until one exists
// (opening_book is null) no position has a book move.

bool book_available() { return opening_book != nullptr; }

Move book_pick(const Board& board, BookInfo& info) {
  info.hash = 0;
  if (opening_book) return opening_book->pick(board, info);
  return NullMove;
}

int book_move_list(const Board& board, Move* moves, int* weights, unsigned maxCount) {
  if (opening_book) return opening_book->book_moves(board, moves, weights, maxCount);
  return 0;
}

// ---------------------------------------------------------------------------

void reserve_game_records(int n) {
  // Adding n blank records and dropping them again grows the storage now, on
  // the main thread, instead of later while a search thread reads it.
  if (game_moves) {
    const int count = game_moves->count;
    for (int i = 0; i < n; ++i) game_moves->add(GameHistoryEntry());
    game_moves->count = count;
  }
  if (game_log) game_log->reserve(n);
}

namespace {

// The last xboard thinking line written in the current search, without its
// time and node count. Written by whichever search thread reports.
std::mutex thinking_lock;
std::string last_thinking_line;

// Each search's thinking output starts afresh.
void reset_thinking_output() {
  {
    std::lock_guard<std::mutex> guard(thinking_lock);
    last_thinking_line.clear();
  }
  uci_info_reset();
}

// The xboard thinking line. A score that is only a bound is shown as xboard
// has it: the bounding score, and the line ends in "!" (lower bound, a fail
// high) or "?" (upper bound, a fail low). A line that repeats the last one
// in depth, score and best line (the final record, the analysis loop's
// second report) is not written again.
void xboard_thinking_line(const Statistics& stats) {
  std::string line = stats.bestLineText;
  int score = stats.displayValue;
  if (stats.bound != ExactScore) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += stats.bound == LowerBound ? '!' : '?';
    if (stats.bound == UpperBound) score = stats.value;
  }
  const std::string key = std::to_string(stats.depth) + " " + std::to_string(score) + " " + line;
  {
    std::lock_guard<std::mutex> guard(thinking_lock);
    if (key == last_thinking_line) return;
    last_thinking_line = key;
  }
  out_printf("%2u%c %6d %6ld %8llu %s\n", unsigned(stats.depth), ' ', score, long(stats.elapsedTime),
             (unsigned long long)stat_load(stats.nodes), line.c_str());
}

Move run_search_on(SearchManager* manager, const Board& board, int type, int timeTarget, int extraTime,
                   int depth, int background, Statistics& stats, int talkLevel) {
  if (!manager) return NullMove;
  reset_thinking_output();
  input_stopped = 0;
  ++searching;
  const Move move = manager->findBestMove(board, SearchType(type), timeTarget, extraTime, depth, background,
                                          uci, stats, talkLevel);
  --searching;
  return move;
}

}  // namespace

Move run_search(const Board& board, int type, int timeTarget, int extraTime, int depth, int background,
                Statistics& stats, int talkLevel) {
  return run_search_on(search_manager, board, type, timeTarget, extraTime, depth, background, stats,
                       talkLevel);
}

namespace {

int time_target_of_control(int traceFlag) {
  if (search_type == FixedTimeSearch) return fixed_time_target(fixed_time, time_left);
  if (uci) return calc_time_target_uci(moves_to_go, increment_cs, time_left, opponent_time, !easy, traceFlag);
  return calc_time_target(moves_per_control, base_minutes, increment_cs, time_left, opponent_time, !easy,
                          traceFlag, base_seconds);
}

}  // namespace

int control_time_target() { return time_target_of_control(trace); }

int time_ponder_search() {
  SearchManager* manager = search_manager;
  if (!manager) return 0;
  int stopNow = 0;
  if (search_type == FixedDepthSearch) {
    // A depth set while we pondered ("sd") ends the search, which pondered
    // without one; one already deeper stops now.
    stopNow = manager->limitDepth(depth_limit) ? 1 : 0;
  } else {
    // Under UCI the target's trace line is the one written here.
    int target = time_target_of_control(uci ? 0 : int(trace));
    if (target <= 0) target = std::min(30, move_time_cap(time_left, uci ? int(moves_to_go) : -1));
    time_target = target;
    const int extra = calc_extra_time();
    if (trace) {
      out_printf("# time_target = %d\n", target);
      if (!uci) out_printf("# xtra time = %d\n", extra);
    }
    manager->searchType = TimeTarget;
    manager->timeLimit = target;
    manager->timeTarget = target;
    manager->extraTime = extra;
  }
  manager->talkLevel = TalkAnalysis;
  manager->background = 0;
  post_output(ponder_stats);
  return stopNow;
}

// ---------------------------------------------------------------------------

void post(const Statistics& stats) { post_output(stats); }

void post_output(const Statistics& stats) {
  last_score = stats.value;
  if (verbose) {
    uci_post_output(stats);
    return;
  }
  if (post_enabled) xboard_thinking_line(stats);
}

Move search(SearchManager* manager, Board& board, bool useBook) {
  last_stats.clear();
  last_book_info.hash = 0;
  ponder_move = NullMove;
  last_score = 10000;
  if (trace) out_text("# in search()\n");

  // Under xboard, lines still queued arrived after the command that starts
  // this search: they are its first input. One that stops it leaves a
  // single iteration ("?" wants a move now); after a "force" or a game end
  // no move is sent, and nothing is searched.
  bool stopAtOnce = false;
  if (!uci && num_pending > 0) {
    const int endedBefore = game_end;
    stopAtOnce = handle_queued_lines();
    if (stopAtOnce && (force_mode || (game_end && !endedBefore))) {
      current_stats.clear();
      return NullMove;
    }
  }

  if (useBook && options.book.book_enabled && !test_mode && book_available()) {
    const Move bookMove = book_pick(board, last_book_info);
    if (!IsNull(bookMove)) {
      if (uci || ics_mode) {
        Move moves[20];
        int weights[20];
        const int n = book_move_list(board, moves, weights, 20);
        std::string line = uci                    ? "info string book moves: ("
                           : opponent_is_computer ? "tellics kibitz book moves: ("
                                                  : "tellics whisper book moves: (";
        for (int i = 0; i < n; ++i) {
          char san[16];
          san_image(board, moves[i], san);
          if (i) line += ", ";
          line += san;
          line += ' ';
          line += std::to_string(weights[i]);
        }
        char chosen[16];
        san_image(board, bookMove, chosen);
        line += "), choosing ";
        line += chosen;
        out_text((line + "\n").c_str());
      }
      current_stats.clear();
      return bookMove;
    }
  }

  current_stats.clear();
  const int talk = verbose && !uci ? TalkThinking : trace ? TalkTrace : TalkQuiet;
  Move move;
  const int type = search_type;
  if (type == FixedDepthSearch || stopAtOnce) {
    move = run_search_on(manager, board, FixedDepthSearch, 0, 0, stopAtOnce ? 1 : int(depth_limit), 0,
                         current_stats, talk);
  } else {
    const int target = control_time_target();
    time_target = target;
    const int extra = calc_extra_time();
    if (trace) out_printf("# entering search, time_target = %d\n# xtra time = %d\n", target, extra);
    move = run_search_on(manager, board, type, target, extra, 9999, 0, current_stats, talk);
  }
  if (trace) out_printf("# search done : move = %s\n", long_move_text(move).c_str());
  last_stats = current_stats;
  if (!force_mode) {
    if (test_mode)
      test_post(current_stats);
    else
      post_output(current_stats);
  }
  return move;
}

void send_move(Board& board, Move move, Statistics& stats) {
  last_move = move;
  if (&stats != &last_stats) last_stats = stats;
  const int engineSide = board.side;

  // The move must be legal here; a search result that does not fit the board
  // (which cannot happen when the callers keep board and search in step) is
  // never made.
  if (!IsNull(move) && IsNull(legal_move_for(board, move))) {
    out_printf("# warning : move %s is not legal here, not sent\n", long_move_text(move).c_str());
    move = NullMove;
    last_move = NullMove;
  }

  if (IsNull(move)) {
    out_text("# warning : move is null\n");
    if (uci) uci_send_move(board, NullMove, stats);
  } else {
    const int repetitions = board.repetitionCount();
    san_image(board, move, last_move_image);
    if (game_log) game_log->addMove(board, move, last_move_image, &last_stats, &last_book_info, 1);
    learn_after_move(board, repetitions);
    char text[16];
    move_image(board, move, text, uci);
    const PositionState saved = board.state;
    board.doMove(move);
    if (game_moves) game_moves->append(board, saved, move, last_move_image);
    delete ponder_board;
    ponder_board = new Board(board);

    if (uci) {
      uci_send_move(board, move, stats);
    } else if (protover_seen) {
      out_printf("move %s\n", text);
    } else {
      out_printf("%d. ... %s\n", game_moves ? game_moves->count / 2 : 0, text);
    }
  }

  // Server line.
  if (ics_mode && time_target >= 300 && stats.rootMoves != 0) {
    std::ostringstream line;
    line << (opponent_is_computer ? "tellics kibitz " : "tellics whisper ");
    line.setf(std::ios::fixed);
    line.precision(2);
    line << "time=" << stats.elapsedTime / 100.0 << " sec. score=";
    print_score(stats.displayValue, line);
    line << " depth=" << stats.depth;
    if (stats.elapsedTime != 0) {
      line << " nps=";
      stats.printNPS(line);
    }
    if (stats.tbHits != 0) line << " egtb=" << stats.tbHits << "/" << stats.tbProbes;
    if (stats.threadSamples != 0 && options.search.ncpus > 1) {
      line.setf(std::ios::fixed);
      line.precision(2);
      line << " cpu=" << double(stats.busyThreads) * 100.0 / double(stats.threadSamples) << "%";
    }
    if (stats.bestLineText[0] && !game_end) line << " pv: " << stats.bestLineText;
    line << "\n";
    out_text(line.str().c_str());
  }

  if (uci) return;

  // Game end, judged on the board as it now stands.
  auto result = [](const char* logResult, const char* line) {
    if (game_log) game_log->setResult(logResult);
    out_printf("%s\n", line);
  };
  const bool engineWhite = engineSide == White;
  // A mate is claimed only when the board shows it: a score from a search
  // cut off early may stand for a mate that is not there, and a GUI forfeits
  // a false claim.
  auto mated = [](Board& position) {
    Move moves[MaxMoves];
    return position.getCheckStatus() == 1 && generate_legal_moves(position, moves) == 0;
  };
  if (last_stats.value >= MateInOneScore && !IsNull(move) && mated(board)) {
    if (trace) out_text("# last_score = mate\n");
    if (engineWhite)
      result("1-0", "1-0 {White mates}");
    else
      result("0-1", "0-1 {Black mates}");
    game_end = 1;
  } else if (last_stats.state == Checkmate) {
    if (trace) out_text("# state = Checkmate\n");
    if (engineWhite)
      result("0-1", "0-1 {Black mates}");
    else
      result("1-0", "1-0 {White mates}");
    game_end = 1;
  } else if (last_stats.state == Stalemate) {
    result("1/2-1/2 {stalemate}", "1/2-1/2 {Stalemate}");
    game_end = 1;
  } else if (board.state.reversiblePlies >= 100) {
    result("1/2-1/2 {50 move draw}", "1/2-1/2 {50 move rule}");
    if (trace) out_text("# 50 move draw\n");
    game_end = 1;
  } else if (board.insufficientMaterial()) {
    result("1/2-1/2 {insufficient material}", "1/2-1/2 {Insufficient material}");
    if (trace) out_text("# material draw\n");
    game_end = 1;
  } else if (board.isRepetitionDraw()) {
    result("1/2-1/2 {repetition}", "1/2-1/2 {Repetition}");
    game_end = 1;
  } else if (last_stats.state == DrawnAtRoot) {
    if (trace) out_text("# opponent didn't claim repetition?\n");
    out_text("1/2-1/2 {Repetition}\n");
  } else if (last_stats.state == Resigns) {
    if (increment == 0 && opponent_time < 2000) {
      last_stats.endOfGame = 0;
      stats.endOfGame = 0;
      game_end = 0;
    } else {
      if (computer_plays_white)
        result("0-1 {White resigns}", "0-1 {White resigns}");
      else
        result("1-0 {Black resigns}", "1-0 {Black resigns}");
      game_end = 1;
    }
  }
}

void execute_move(Board& board, Move move) {
  if (trace) out_printf("# execute_move: %s\n", long_move_text(move).c_str());
  last_move = move;
  san_image(board, move, last_move_image);
  if (game_log) game_log->addMove(board, move, last_move_image, nullptr, nullptr, 1);
  const PositionState saved = board.state;
  board.doMove(move);
  if (game_moves) {
    if (game_moves->count > 0 && (*game_moves)[game_moves->count - 1].san.empty()) game_moves->removeLast();
    game_moves->append(board, saved, move, last_move_image);
  }
}

void ponder(Board& board, Move engineMove, Move predicted, int uciFlag, bool useBook) {
  ponder_move = NullMove;
  ponder_ok = 0;
  ponder_stats.clear();
  if (trace) out_printf("# predicted reply = %s\n", long_move_text(predicted).c_str());

  bool temporary = false;
  if (!uciFlag) {
    // The expected reply must be legal on the ponder copy, which holds the
    // position after our move.
    if (IsNull(engineMove) || IsNull(predicted) || !ponder_board ||
        ponder_board->hashCode() != board.hashCode() || IsNull(legal_move_for(*ponder_board, predicted))) {
      if (trace) out_text("# out of ponder()\n");
      return;
    }
    predicted = legal_move_for(*ponder_board, predicted);
    predicted_move = predicted;
    const PositionState saved = ponder_board->state;
    ponder_board->doMove(predicted);
    if (game_moves) game_moves->append(*ponder_board, saved, predicted, std::string());
    temporary = true;
  }

  last_book_info.hash = 0;
  bool searched = false;
  if (useBook && options.book.book_enabled && book_available()) {
    const Move bookMove = book_pick(board, last_book_info);
    if (!IsNull(bookMove)) {
      if (uciFlag) ponder_move = bookMove;
      searched = true;  // no ponder search on a book position
      if (uciFlag) {
        if (trace) out_text("# out of ponder()\n");
        return;
      }
    }
  }

  if (!searched) {
    // A ponder hit adds the reply to the history and the log from the search
    // thread; make room for it now.
    reserve_game_records(2);
    ++pondering;
    if (trace) out_text("# starting to ponder\n");
    const Board& target = uciFlag ? board : *ponder_board;
    Move result;
    if (search_type == FixedDepthSearch)
      result = run_search(target, FixedDepthSearch, 0, 0, depth_limit, 1, ponder_stats,
                          trace ? TalkTrace : TalkQuiet);
    else
      result =
          run_search(target, FixedTimeSearch, 99999, 0, 99, 1, ponder_stats, trace ? TalkTrace : TalkQuiet);
    ponder_move = result;
    --pondering;
    if (trace) out_printf("# done pondering\n# ponder move = %s\n", long_move_text(result).c_str());
  }

  if (temporary && game_moves && game_moves->count > 0 && (*game_moves)[game_moves->count - 1].san.empty())
    game_moves->removeLast();
  if (trace) out_text("# out of ponder()\n");
}

static int in_analysis_loop = 0;  // do_all_pending is running

void do_all_pending(Board& board) {
  if (in_analysis_loop) return;
  in_analysis_loop = 1;
  while (analyze_mode) {
    // Commands that wait behind the one that started the analysis ("exit",
    // a move) come first: the search would not see them.
    if (num_pending > 0 && run_pending(board, 1, 0) != PendingEmpty) break;
    if (!analyze_mode) break;
    last_stats.clear();
    current_stats.clear();
    last_score = 10000;
    if (trace) out_text("# entering analysis search\n");
    const Move move = run_search(board, FixedTimeSearch, 999999, 0, 9999, 0, current_stats, TalkAnalysis);
    const bool interrupted = input_stopped != 0;
    if (trace) out_printf("# search done : move = %s\n", long_move_text(move).c_str());
    last_stats = current_stats;
    post_output(current_stats);

    const HashCode before = board.hashCode();
    const int r = run_pending(board, 1, 0);
    if (r != PendingEmpty) {
      if (trace) out_text("# exiting analysis loop\n");
      break;
    }
    if (trace) {
      out_printf("# in do_all_pending\n# out of do_all_pending, list size=%d\n", int(num_pending));
    }
    // A take-back or a new position from the queue: analyse that one.
    if (analyze_mode && board.hashCode() != before) continue;
    if (IsNull(move) || game_end || !analyze_mode) {
      if (trace) out_text("# no move returned from analyze\n");
      break;
    }
    if (trace) out_printf("# analyze result: %s\n", long_move_text(move).c_str());
    post_output(current_stats);
    // A mate found, or a search that ended by itself (its depth used up, a
    // position the bitbase or the tables decide), which would end the same
    // way again and flood the GUI with its lines: the result stands until
    // the next line.
    if (abs(current_stats.value) > MateFoundBound || !interrupted) {
      if (trace) out_text("# analysis complete\n");
      break;
    }
  }
  in_analysis_loop = 0;
}
