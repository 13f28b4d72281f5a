// What the UCI commands (uci.cpp) and the UCI thinking output
// (uci_output.cpp) share: the multi-PV table that the thinking output fills
// and the replies finish, and the legal-move lookup of "position" moves and
// of the expected reply. Internal to those two files.
#pragma once

#include <atomic>

#include "core/types.h"
#include "frontend/globals.h"
#include "search/scoring.h"

class Board;

// What was written of the multi-line analysis (multipv_lines) since the last
// "go": the tables and the first line of the last one. Written by the
// thinking output on the reporting search thread and by the replies on the
// main thread.
class MultiPvTable {
 public:
  void restart() { tablesWritten = 0; }
  // Writes lines 1..last of multipv_lines as one table.
  void write(int last);
  void write_final_lines(const Statistics& stats);

 private:
  std::atomic<int> tablesWritten{0};
  MultiPVLine firstWritten;
};
extern MultiPvTable multipv_table;

// The legal move with these squares and promotion piece, or NullMove.
Move find_legal_move(const Board& position, int start, int dest, int promotion);
