// Loading and probing the KPK bitbase.
#include "search/bitbase.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/attacks.h"
#include "core/board.h"
#include "search/eval_util.h"

// Two 24576-byte files are read into heap tables held by one global, and a probe turns a position
// into a bit number in one of them. Loading comes first and is the only step that writes the
// tables; probes just read them, choosing the table by whether the pawn's side is to move.
KpkBitbase kpk_bitbase;

namespace {

bool failed(KpkLoadError* error, KpkLoadError::Kind kind, const char* path, long long size, int number) {
  if (error) {
    error->kind = kind;
    error->path = path;
    error->size = size;
    error->error = number;
  }
  return false;
}

// A table file must be a regular file of exactly KpkTableBytes: a file of
// another size is damaged, not missing.
bool read_table(const char* path, unsigned char* table, KpkLoadError* error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    // Saved at once, since filling in the error record copies the path and may change errno.
    const int number = errno;
    return failed(error, number == ENOENT ? KpkLoadError::Missing : KpkLoadError::Unreadable, path, 0,
                  number);
  }
  struct stat info;
  int number = 0;
  // Checks the open stream, not the path, because fopen can succeed on a directory.
  if (::fstat(::fileno(file), &info) != 0)
    number = errno;
  else if (!S_ISREG(info.st_mode))
    number = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;  // a directory, a device
  if (number != 0) {
    std::fclose(file);
    return failed(error, KpkLoadError::Unreadable, path, 0, number);
  }
  if (info.st_size != KpkTableBytes) {
    std::fclose(file);
    return failed(error, KpkLoadError::WrongSize, path, (long long)info.st_size, 0);
  }
  const size_t got = std::fread(table, 1, KpkTableBytes, file);
  // Taken before fclose can overwrite errno; a short read without a stream error becomes EIO.
  number = std::ferror(file) ? errno : EIO;
  std::fclose(file);
  if (got != size_t(KpkTableBytes)) return failed(error, KpkLoadError::Unreadable, path, 0, number);
  return true;
}

bool on_board(int sq) { return sq >= 0 && sq < 64; }

}  // namespace

bool kpk_load_files(const char* pawnSidePath, const char* defenderPath, KpkLoadError* error) {
  // The tables live for the whole run; a second load reuses them.
  if (kpk_bitbase.pawnSide == nullptr) kpk_bitbase.pawnSide = new unsigned char[KpkTableBytes]();
  if (kpk_bitbase.defender == nullptr) kpk_bitbase.defender = new unsigned char[KpkTableBytes]();
  // A failure on the first file skips the second, so the error names the first.
  return read_table(pawnSidePath, kpk_bitbase.pawnSide, error) &&
         read_table(defenderPath, kpk_bitbase.defender, error);
}

bool kpk_load(const std::string& directory, KpkLoadError* error) {
  return kpk_load_files((directory + "kpk-w.bit").c_str(), (directory + "kpk-b.bit").c_str(), error);
}

int kpk_probe(int strongKing, int pawn, int weakKing, int pawnColor, int sideToMove) {
  if (!on_board(strongKing) || !on_board(pawn) || !on_board(weakKing)) return 0;
  // Only the squares are mirrored; the table choice below compares the original colours.
  if (pawnColor == Black) {
    strongKing = FlipSquare[strongKing];
    pawn = FlipSquare[pawn];
    weakKing = FlipSquare[weakKing];
  }
  if (pawn < 8 || pawn > 55) return 0;
  const unsigned char* table = sideToMove == pawnColor ? kpk_bitbase.pawnSide : kpk_bitbase.defender;
  if (table == nullptr) return 0;
  // Strong king e6 (44), pawn e5 (36), weak king e8 (60): 28 * 4096 + 44 * 64 + 60 = 117564, bit 4
  // of byte 14695. The largest index, 196607, falls in the last byte, 24575.
  return test_bit(table, kpk_index(strongKing, pawn, weakKing));
}

int kpk_probe_material(const Board& board) {
  for (int strong = White; strong <= Black; ++strong) {
    int weak = 1 - strong;
    if (board.material[strong].counts == KingAndPawn && bare_king(board, weak)) {
      // The counts can claim a pawn that the bitboard lacks; first_square needs one.
      if (board.pawns[strong].isClear()) return -1;
      return kpk_probe(board.kingSquare[strong], first_square(board.pawns[strong]), board.kingSquare[weak],
                       strong, board.side);
    }
  }
  return -1;
}
