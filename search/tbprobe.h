// Endgame tablebase probe: registration of the table files and the lookup of
// a position, whose answer becomes a search score. The tables are read
// through the access layer (search/tbaccess.h).
#pragma once

#include <cstdint>
#include <string>

class Board;

// Registers the tables found in a list of directories (separated by ",", ";"
// or ":") and sets up a block cache of cacheSize bytes (only its low 32 bits
// count). Returns the largest number of men of the registered tables, 0 when
// none was found.
int init_tb(const char* directories, uint64_t cacheSize);
inline int init_tb(const std::string& directories, uint64_t cacheSize) {
  return init_tb(directories.c_str(), cacheSize);
}

// What the last registration made of each directory of its list, one line
// each, for the error stream: "found N-man tablebases in directory D" for a
// directory whose tables are used, else a warning saying why not. A missing
// directory is left out when the list is the default one (defaultLocation),
// where no tables is the usual case. Empty when nothing was registered.
std::string tb_directory_report(bool defaultLocation);

// Looks the position up: 1 with a search score stored through score (a win is
// at most 9998 - ply, a loss at least ply - 10000), 0 when no table answers
// (score untouched). Safe on every search thread at once.
int probe_tb(const Board& board, int* score, int ply);

// What the probe hands to the access layer for a board. squares[side] holds a
// side's men in slots by piece type: pawns from slot 0, knights from 3,
// bishops from 6, rooks from 9, queens from 12 (lowest square first), the king
// at 15, unused slots 0. counts: White's pawns, knights, bishops, rooks,
// queens, then Black's. epSquare: the square a pawn capturing en passant moves
// to, 127 for none.
struct TbPosition {
  int squares[2][16];
  int counts[10];
  int epSquare;
};

// Fills pos from the board; 0 when a side has more men of one type than its
// slots hold (no table has such material).
int tb_position(const Board& board, TbPosition& pos);

// Search score of a table value v at ply: 0 for a draw, 2 * (v - 27767) - ply
// for a win, 2 * (v + 27766) + ply for a loss.
int tb_score(int value, int ply);
