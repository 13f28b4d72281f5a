// The KPK bitbase: for every position of king and pawn against king, whether
// the side with the pawn wins.
//
// File format of "kpk-w.bit" (the side with the pawn to move) and "kpk-b.bit"
// (the bare king to move): exactly KpkTableBytes bytes, no header, one bit per
// position. Positions are seen with the pawn's side playing White, its pawn
// moving toward rank 8: strong king S, pawn P (8..55), weak king K, squares
// a1 = 0 ... h8 = 63. Index i = (P - 8) * 4096 + S * 64 + K; its bit is bit
// i % 8 (0 = least significant) of byte i / 8. A set bit is a win for the
// pawn's side, a clear bit a draw.
//
// The tables hold the game-theoretic result with the fifty-move rule left
// out; the double pawn step is a move, and so is an under-promotion to a rook
// where a queen would stalemate. Impossible positions (two men on one square,
// kings side by side, the side not to move in check) hold 0. tools/gen_kpk
// computes both files at build time.
#pragma once

#include <cstdint>
#include <string>

class Board;

constexpr int KpkPositions = 48 * 64 * 64;
constexpr int KpkTableBytes = KpkPositions / 8;  // 24576

struct KpkBitbase {
  unsigned char* pawnSide = nullptr;  // "kpk-w.bit": the pawn's side to move
  unsigned char* defender = nullptr;  // "kpk-b.bit": the bare king to move
};

extern KpkBitbase kpk_bitbase;

// Index of a position seen from the pawn's side as White.
constexpr int kpk_index(int strongKing, int pawn, int weakKing) {
  return (pawn - 8) * 4096 + strongKing * 64 + weakKing;
}

// Bit index % 8 of byte index / 8.
inline int test_bit(const unsigned char* table, int index) { return (table[index >> 3] >> (index & 7)) & 1; }

// Why a load failed: the first file that could not be used, and how.
struct KpkLoadError {
  enum Kind { None, Missing, Unreadable, WrongSize };
  Kind kind = None;
  std::string path;
  long long size = 0;  // WrongSize: the file's size in bytes
  int error = 0;       // Unreadable: the system's error number
};

// Loads both files from directory (the program's, ending in "/", or empty
// for the working directory); true only when both are exactly
// KpkTableBytes long and were read in full. Prints nothing: the caller
// reports a failure (from *error when given).
bool kpk_load(const std::string& directory, KpkLoadError* error = nullptr);

// Loads both files from the given paths (kpk_load uses it).
bool kpk_load_files(const char* pawnSidePath, const char* defenderPath, KpkLoadError* error = nullptr);

// 1 when the side with the pawn wins. A Black pawn's position is mirrored
// first. Returns 0 for squares that no KPK position can have (off the board,
// a pawn on rank 1 or 8) and before the tables are loaded, so that it never
// reads outside its tables.
int kpk_probe(int strongKing, int pawn, int weakKing, int pawnColor, int sideToMove);

// -1 unless one side has exactly king and pawn and the other a bare king;
// otherwise kpk_probe of the position with the board's side to move.
int kpk_probe_material(const Board& board);
