// Learning from the engine's own games, in three kinds, each switched by its
// setting:
//   position learning  positions whose score surprised the search are appended
//                      to the learn file "morvek.lrn" and loaded into the
//                      transposition table on every "new";
//   score learning     the search some moves after the book ended judges the
//                      book moves that led there (their learn factors);
//   result learning    the game's result moves the learn values of the last
//                      book moves.
// All of it works from the game log's records and runs on the main thread
// between searches.
//
// Learn file line: key (hash code XOR repetition code, lower-case hex), in
// check (0/1), score (centipawns, side to move's view), depth (plies) and the
// move in long algebraic form, separated by blanks: "1a2b3c 0 -45 12 e7-e8=Q".
#pragma once

#include <cstdint>
#include <iosfwd>

class Board;

struct LearnRecord {
  uint64_t key = 0;
  int inCheck = 0;
  int score = 0;
  int depth = 0;   // plies
  int from = 127;  // 127: no move
  int to = 127;
  int promotion = 0;
};

// After the engine's move has been logged and before it is made: position
// learning, then score learning. board is the searched position, repetitions
// its repetition count.
void learn_after_move(const Board& board, int repetitions);

// At the end of a game whose result is known (result as GameLog::getResult:
// 0 "1-0", 1 "0-1", 2 "1/2-1/2"); engineSide is the side the engine played,
// ratingDiff the opponent's rating minus the engine's. The caller checks
// learning.result_learning.
void learn_result(int engineSide, int result, int ratingDiff);

// Reads one line of a learn file: 1 and the record, 0 at the end of the file
// (a last line without a line end may be a torn append and is not read), -1
// for a malformed line, which is skipped.
int read_learn_record(std::istream& in, LearnRecord& out);

// Parses one learn-file line, every field checked; false when it is not a
// well-formed record.
bool parse_learn_line(const char* text, LearnRecord& out);
