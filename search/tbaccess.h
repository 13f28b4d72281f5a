// Endgame table access: the layer between the tablebase probe and the table
// files. It registers the tables found in a list of directories and answers
// probes by material and position index. It is backed by the Gaviota probing
// library when that was found at build time; without it nothing is ever
// registered and the engine plays without tables.
//
// A position index is not a table offset: it packs the squares of the men
// (in the order of the table's material), the en-passant square and the
// colour-exchange flag into one number, so that an index is a plain value
// that any thread can probe with, and no per-thread state is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Values of a table probe, from the side to move's view. A win of the side
// to move in n moves is TbNoValue - n, a loss in n moves (0: mated now)
// TbMatedNow + n; n is at most TbMaxDistance.
constexpr int TbDraw = 0;
constexpr int TbNoValue = 32767;  // broken position or data not available
constexpr int TbMatedNow = -32766;
constexpr int TbMaxDistance = 127;
constexpr int TbWinMin = TbNoValue - TbMaxDistance;    // 32640
constexpr int TbLossMax = TbMatedNow + TbMaxDistance;  // -32639

// The index of no position: a list held a square outside the board.
constexpr uint64_t TbBadIndex = ~uint64_t(0);

// Most men of any table the layer registers.
constexpr int TbMaxMen = 5;

// Registers every table file found in the directories (separated by ",",
// ";" or ":"); a second call forgets the earlier registration first.
// Directories that do not exist or hold no usable tables are skipped; what
// became of each directory is kept for tb_access_report. Returns the largest
// number of men of the registered tables, 0 when none was found.
int tb_access_init(const char* directories);

// What the last registration found in each directory of its list, in list
// order, each directory once.
struct TbDirectory {
  enum Outcome {
    Missing,      // no such directory
    NoTables,     // no table files in it
    OtherScheme,  // only tables of another compression scheme than the one used
    Damaged,      // a damaged file of the scheme used: none of its tables is used
    Used,         // tables registered from it
  };
  std::string path;
  Outcome outcome = Missing;
  int men = 0;                       // Used: most men of its registered tables
  int scheme = 0;                    // OtherScheme: its scheme; Used: the scheme used
  int usedScheme = 0;                // OtherScheme: the scheme of the tables used
  std::vector<std::string> damaged;  // Damaged: the damaged files, in name order
};
const std::vector<TbDirectory>& tb_access_report();

// Gives the layer its block cache. The layer takes over the block (which may
// be null) and frees it; the library keeps a cache of its own of the same
// size. A size of 31 bytes or less, or a null block, gives the smallest cache
// the library can probe with. Returns 0 when a cache of the requested size
// could not be set up (the smallest one is used then), 1 otherwise. Also
// empties the cached blocks. Not to be called while a search runs.
int tb_access_set_cache(void* block, uint32_t size);

// Table for ten piece counts (White's pawns, knights, bishops, rooks, queens,
// then Black's): 0 when none is registered, t > 0 for table t, -t when table
// t holds the material with the colours exchanged.
int tb_access_find_material(const int counts[10]);

// 1 when table t can be probed with side s to move.
int tb_access_registered(int table, int side);

// Index of a position for table t with side s to move. first holds the men of
// the table's first side, second those of the other, in slots by piece type
// (pawns from 0, knights 3, bishops 6, rooks 9, queens 12, king 15). epSquare
// is the square a pawn capturing en passant moves to, 127 for none; exchanged
// is 1 when the lists hold the board's colours exchanged (first = Black's men,
// s = the side not to move on the board).
uint64_t tb_access_index(int table, int side, const int first[16], const int second[16], int epSquare,
                         int exchanged);

// The value of position index i of table t with side s to move; TbNoValue for
// a broken position, a bad index or data that could not be read.
int tb_access_probe(int table, int side, uint64_t index);

// 1 when the layer was built with the probing library.
int tb_access_available();

// Forgets every registration and releases the library's memory.
void tb_access_done();
