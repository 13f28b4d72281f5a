// Loading and probing the KPK bitbase.
#include "search/bitbase.h"

#include <cstdio>

#include "core/attacks.h"
#include "core/board.h"
#include "frontend/globals.h"
#include "search/eval_util.h"

KpkBitbase kpk_bitbase;

namespace {

bool read_table(const char* path, unsigned char* table) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  size_t got = std::fread(table, 1, KpkTableBytes, file);
  std::fclose(file);
  return got == size_t(KpkTableBytes);
}

bool on_board(int sq) { return sq >= 0 && sq < 64; }

}  // namespace

bool kpk_load_files(const char* pawnSidePath, const char* defenderPath) {
  // The tables live for the whole run; a second load reuses them.
  if (kpk_bitbase.pawnSide == nullptr) kpk_bitbase.pawnSide = new unsigned char[KpkTableBytes]();
  if (kpk_bitbase.defender == nullptr) kpk_bitbase.defender = new unsigned char[KpkTableBytes]();
  return read_table(pawnSidePath, kpk_bitbase.pawnSide) &&
         read_table(defenderPath, kpk_bitbase.defender);
}

bool kpk_load() {
  return kpk_load_files(derive_path_from_program("kpk-w.bit").c_str(),
                        derive_path_from_program("kpk-b.bit").c_str());
}

int kpk_probe(int strongKing, int pawn, int weakKing, int pawnColor, int sideToMove) {
  if (!on_board(strongKing) || !on_board(pawn) || !on_board(weakKing)) return 0;
  if (pawnColor == Black) {
    strongKing = FlipSquare[strongKing];
    pawn = FlipSquare[pawn];
    weakKing = FlipSquare[weakKing];
  }
  if (pawn < 8 || pawn > 55) return 0;
  const unsigned char* table =
      sideToMove == pawnColor ? kpk_bitbase.pawnSide : kpk_bitbase.defender;
  if (table == nullptr) return 0;
  return test_bit(table, kpk_index(strongKing, pawn, weakKing));
}

int kpk_probe_material(const Board& board) {
  for (int strong = White; strong <= Black; ++strong) {
    int weak = 1 - strong;
    if (board.material[strong].counts == KingAndPawn && bare_king(board, weak)) {
      if (board.pawns[strong].isClear()) return -1;
      return kpk_probe(board.kingSquare[strong], first_square(board.pawns[strong]),
                       board.kingSquare[weak], strong, board.side);
    }
  }
  return -1;
}
