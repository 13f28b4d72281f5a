// The game log: one record per half-move of the current game, and the log
// file "morvek.log" with a header and one line per move (time, depth, nodes,
// score and expected continuation of each engine move).
//
// The records are the front end's memory of the game: a take-back restores the
// board from the last record's saved state, the search's time check compares
// the current score with the engine's previous move, and game saving reads the
// result from the last record.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <mutex>
#include <string>

#include "core/board.h"
#include "core/types.h"
#include "frontend/bookentry.h"
#include "frontend/history.h"
#include "search/scoring.h"

// Where a book entry lies: page and index (0xFFFF = none).
struct BookLocation {
  int page = 0;
  uint16_t index = 0xFFFF;
};

// The record of a book move: the entry as it was read, the number of
// candidates the choice was made from, and its location for learning.
// hash 0 means that the move did not come from the book.
struct BookInfo : BookEntry {
  int candidates = 0;
  BookLocation location;
  Move move = NullMove;
};

// One half-move of the game.
class GameLogEntry {
 public:
  GameLogEntry() = default;
  virtual ~GameLogEntry() = default;
  GameLogEntry(const GameLogEntry&) = default;
  GameLogEntry& operator=(const GameLogEntry&) = default;

  PositionState stateBefore{};
  Move move = NullMove;
  std::string san;
  uint64_t rootMoves = 0;  // 0 for book moves and the opponent's moves
  int score = 0;           // displayed score of the search that chose the move
  int depth = 0;
  std::string result;  // "", "1-0", "0-1", "1/2-1/2" or an xboard result text
  BookInfo book;
};

class GameLog : public GrowArray<GameLogEntry> {
 public:
  GameLog();
  ~GameLog() override;
  GameLog(const GameLog&) = delete;
  GameLog& operator=(const GameLog&) = delete;

  // Stores the record of a move and writes its line. board is the position
  // before the move; stats is null for the opponent's moves, book null when
  // the move has no book record.
  void addMove(const Board& board, const Move& move, const char* san, const Statistics* stats,
               const BookInfo* book, int writeLine);
  void write(const char* text);  // free text into the file, flushed
  void flush();                  // ends the current line and flushes
  void clear();                  // ends the line; the game starts afresh
  void writeHeader();
  void setResult(const char* text);
  int getResult() const;  // 0 "1-0", 1 "0-1", 2 "1/2-1/2", 3 none
  int back();
  int forward();
  void rewind() { current = 0; }
  Move lastMove() const { return items[current - 1].move; }

  // Makes sure that n more records fit without growing the storage, so that
  // records can be added while a search thread reads them.
  void reserve(int n);

  int current = 0;  // records that belong to the game as played
  int open = 0;     // the log file was opened

 private:
  void store(const GameLogEntry& entry);
  void writeLocked(const std::string& text);

  std::fstream file;
  std::mutex fileLock;  // the thinking output and the input handler may both write
};

// Writes a duration in centiseconds as hh:mm:ss.
void write_time(int centiseconds, std::ostream& out);
