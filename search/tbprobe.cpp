// Endgame tablebase registration and probe.
#include "search/tbprobe.h"

#include <cstdlib>
#include <iostream>

#include "core/attacks.h"
#include "core/board.h"
#include "search/manager.h"
#include "search/tbaccess.h"

namespace {

// The access layer's cache takes no fewer bytes than this.
constexpr uint32_t MinCacheSize = 32;

}  // namespace

int init_tb(const char* directories, uint64_t cacheSize) {
  const int men = tb_access_init(directories ? directories : "");
  if (men == 0) return 0;
  const uint32_t size = uint32_t(cacheSize);
  void* block = size >= MinCacheSize ? std::malloc(size) : nullptr;
  bool failed = size >= MinCacheSize && block == nullptr;
  // The layer takes the block over; it fails when its own cache of that size
  // cannot be had either.
  if (!tb_access_set_cache(block, block ? size : 0)) failed = true;
  if (failed) std::cerr << "Warning: failed to allocate memory for TB cache!" << std::endl;
  return men;
}

std::string tb_directory_report(bool defaultLocation) {
  std::string text;
  for (const TbDirectory& d : tb_access_report()) {
    switch (d.outcome) {
      case TbDirectory::Used:
        text += "found " + std::to_string(d.men) + "-man tablebases in directory " + d.path;
        break;
      case TbDirectory::Missing:
        if (defaultLocation) continue;
        text += "Warning: tablebase directory " + d.path + " does not exist";
        break;
      case TbDirectory::NoTables:
        text += "Warning: no usable tablebases in directory " + d.path;
        break;
      case TbDirectory::OtherScheme:
        // The probing library reads one compression scheme at a time.
        text += "Warning: the tablebases in directory " + d.path +
                " are not used: they are compressed as .cp" + std::to_string(d.scheme) +
                ", the tables in use as .cp" + std::to_string(d.usedScheme);
        break;
      case TbDirectory::Damaged:
        text += d.damaged.size() == 1 ? "Warning: tablebase file " : "Warning: tablebase files ";
        for (size_t i = 0; i < d.damaged.size(); ++i) text += (i ? ", " : "") + d.damaged[i];
        text += d.damaged.size() == 1 ? " is damaged" : " are damaged";
        text += "; the tables of its directory are not used";
        break;
    }
    text += "\n";
  }
  return text;
}

int tb_position(const Board& board, TbPosition& pos) {
  for (int side = 0; side < 2; ++side) {
    int* squares = pos.squares[side];
    for (int i = 0; i < 16; ++i) squares[i] = 0;
    const Bitboard* byType[5] = {&board.pawns[side], &board.knights[side], &board.bishops[side],
                                 &board.rooks[side], &board.queens[side]};
    for (int type = 0; type < 5; ++type) {
      Bitboard b = *byType[type];
      int n = 0;
      for (int sq = first_square(b); sq != InvalidSquare; sq = first_square(b)) {
        b.clear(sq);
        // Three slots per type: more men of a type than that fit no table,
        // and writing on would overrun the next type's slots.
        if (n == 3) return 0;
        squares[type * 3 + n++] = sq;
      }
      pos.counts[side * 5 + type] = n;
    }
    squares[15] = board.kingSquare[side];
  }
  // The board keeps the square of the pawn that has just moved two squares;
  // the tables want the square behind it, where the capturing pawn lands.
  const int ep = board.state.epSquare;
  if (ep >= 0 && ep <= 63) {
    const int file = File(ep) + 1;
    pos.epSquare = board.side == White ? file + 39 : file + 15;
  } else {
    pos.epSquare = InvalidSquare;
  }
  return 1;
}

int tb_score(int value, int ply) {
  if (value == 0) return 0;
  if (value > 0) return 2 * (value - 27767) - ply;
  return 2 * (value + 27766) + ply;
}

int probe_tb(const Board& board, int* score, int ply) {
  TbPosition pos;
  if (!tb_position(board, pos)) return 0;
  int table = tb_access_find_material(pos.counts);
  if (table == 0) return 0;
  int side = board.side;
  const int* first = pos.squares[White];
  const int* second = pos.squares[Black];
  int exchanged = 0;
  if (table < 0) {
    table = -table;
    side = 1 - side;
    first = pos.squares[Black];
    second = pos.squares[White];
    exchanged = 1;
  }
  if (!tb_access_registered(table, side)) return 0;
  const uint64_t index = tb_access_index(table, side, first, second, pos.epSquare, exchanged);
  const int value = tb_access_probe(table, side, index);
  if (value == TbNoValue) {
    search_print_line("tb probe: illegal position");
    return 0;
  }
  *score = tb_score(value, ply);
  return 1;
}
