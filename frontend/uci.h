// The Universal Chess Interface: the UCI commands of the command interpreter,
// the UCI thinking output ("info" lines, the multi-line table) and the UCI
// half of the input-line handler that runs while a search is going on. The
// commands are in uci.cpp, the thinking output and the reply line in
// uci_output.cpp.
//
// The engine speaks xboard until the first "uci"; from then on the commands
// here are tested before the xboard ones, and every line they do not take
// falls through to the xboard command set.
//
// Lines during a search. "stop", "ponderhit", "quit"/"end", "position" and
// "ucinewgame" have their own handling (the last three stop the search and
// are queued). Of the others only the lines that answer or set flags that the
// running search does not read run at once ("isready", "uci", "setoption" of
// Ponder, OwnBook, NalimovPath and NalimovCache, and the xboard lines that
// only print or set a flag), and only while the search goes on: once a line
// has stopped it or a "stop" has come for it, they take their turn, so
// "readyok" follows the reply and everything sent before "isready". Lines
// queued behind a "go" are that search's first input. Every other line -
// another "go", "setoption" of Hash, Threads or MultiPV, "test", "eval",
// "analyze", "hint", "new", "setboard", "undo", move text and anything
// unknown (but "debug") - is held: queued untouched and run, in order, when
// the search has ended and its reply has been sent; held lines do not stop
// the search, and do not keep an "isready" behind them waiting. Nothing is
// refused and nothing is lost.
//
// "go infinite" is the GUI's analysis: it searches also where the book has
// a move; every other "go" plays the book move there.
//
// Replies. Every "go" gets exactly one "bestmove". A "go infinite" or
// "go ponder" search that ends by itself keeps its reply until "stop" (or
// "ponderhit" for a ponder search); a "position", "ucinewgame" or new "go"
// first sends a reply that is still held. A search cut off by another line
// than "stop"/"ponderhit" ("position", "ucinewgame", "quit" while it runs)
// sends its reply at once, before that line runs: a GUI that sends a new
// position and "go" without "stop" gets the old reply before the new search
// starts. A held reply always belongs to the position it was searched on:
// when the board has changed meanwhile (an xboard command under UCI), the
// reply is written without being played on the new board.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/types.h"
#include "frontend/globals.h"
#include "search/scoring.h"

class Board;

// ---------------------------------------------------------------------------
// Command interpreter hooks. Each returns true when it took the line (the
// command interpreter then returns 1).

// "uci" under either protocol, and, once UCI is on, "setoption",
// "ucinewgame", "isready" and "position". Tested right after "uci"/"quit".
bool uci_setup_command(const char* line, Board& board);

// Once UCI is on: "stop", "go" and "ponderhit". Tested after "test"/"eval".
bool uci_search_command(const char* line, Board& board);

// The identification and option list answering "uci"; switches to UCI.
void uci_identify();

// ---------------------------------------------------------------------------
// Input-line handler hook: handles one line that arrived during a search
// under UCI. Sets *stop to 1 when the search must end.
void uci_check_command(const char* line, int* stop);

// ---------------------------------------------------------------------------
// Thinking output.

// The UCI part of the thinking output for one root result (called by the
// thinking-output function while `verbose` is set): one "info" line, or,
// with several lines, the whole table once its last line has arrived.
void uci_post_output(const Statistics& stats);

// One "info" line for a record, without a multi-PV number. A reply's line
// (reply set) is written even when it repeats the line before it: it carries
// the search's totals, its nodes and time.
void post_uci(const Statistics& stats, bool reply = false);

// Writes one "info" line; multipv 0 leaves out the multi-PV number. A score
// that is only a bound says so ("lowerbound", "upperbound"). A line that
// repeats the line written just before it (line number, depth, score and
// best line) is not written again, unless evenIfRepeated: the GUI has it
// already.
void uci_info(int depth, int score, int time, uint64_t nodes, uint64_t tbHits, uint64_t hashCount,
              const char* pv, int multipv, int bound = ExactScore, bool evenIfRepeated = false);

// Forgets the lines written, at the start of every search.
void uci_info_reset();

// ---------------------------------------------------------------------------
// The reply line: "bestmove " and the move, then " ponder " and the expected
// reply when the record's best line starts with the move and its second move
// is legal on `after` (the board once the move is made). A null move is sent
// as "bestmove 0000".
void uci_send_move(const Board& after, Move move, const Statistics& stats);
