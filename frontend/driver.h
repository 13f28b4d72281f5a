// The search driver: the layer between the command interpreter and the
// search manager. It chooses the engine's move (book first, then a search
// under the time control), records and announces it, plays the opponent's
// moves, ponders on the opponent's time and runs the xboard analysis loop.
#pragma once

#include <string>

#include "core/types.h"
#include "search/scoring.h"

class Board;
class SearchManager;

// The engine's move for the board; NullMove when the search gives none.
// Fills current_stats, copies it into last_stats and posts its thinking line.
// Without useBook it searches also where the book has a move (an analysis
// that the GUI asked for, UCI "go infinite").
Move search(SearchManager* manager, Board& board, bool useBook = true);

// Records and announces the engine's move; on return it is made on the board.
void send_move(Board& board, Move move, Statistics& stats);

// Plays a move of the opponent on the board with its log and history records.
void execute_move(Board& board, Move move);

// Thinks on the opponent's time about the position after the predicted reply
// (xboard) or about the board as given (UCI, uciFlag 1). The result is left in
// ponder_move and ponder_stats; ponder_ok tells whether the reply arrived.
// useBook as for search.
void ponder(Board& board, Move engineMove, Move predicted, int uciFlag, bool useBook = true);

// The xboard analysis loop, while analyze_mode is set.
void do_all_pending(Board& board);

// Thinking output: post is the search manager's callback, post_output writes
// the lines of one result record.
void post(const Statistics& stats);
void post_output(const Statistics& stats);

// Every search of the front end goes through here, so that the input-line
// handler and the hint know whether a search is running.
Move run_search(const Board& board, int type, int timeTarget, int extraTime, int depth, int background,
                Statistics& stats, int talkLevel);

// Opening book access: whether a book is open, a weighted random choice
// (filling info; NullMove when the position has no book move), and the list
// of book moves with their weights.
struct BookInfo;
bool book_available();
Move book_pick(const Board& board, BookInfo& info);
int book_move_list(const Board& board, Move* moves, int* weights, unsigned maxCount);

// Makes sure that the next n records of the game history and the game log
// fit without a reallocation (done before a search that may add records from
// the input-line handler).
void reserve_game_records(int n);

// The time target of the current time control: fixed_time for FixedTime
// searches, else the xboard or UCI target of the clocks.
int control_time_target();

// A ponder hit under either protocol: the running ponder search now ends by
// the limits in force. Under a depth-only control it ends at that depth
// (which may have been set while it pondered); otherwise it gets the time
// target of the clocks (30 centiseconds when that gives 0 or less, stored
// in time_target) and its extra time and becomes a timed search. In every
// case it now reports like our own search (talk level 2, not in the
// background) and its result so far is posted. The search goes on without
// a restart; 1 when it has searched deeper than the depth limit already and
// must stop now.
int time_ponder_search();
