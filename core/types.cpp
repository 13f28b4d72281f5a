// Constant tables of the core types and the small text and move primitives.
// Every table here is constant-initialised, so code running during static
// initialisation may read it.
#include "core/types.h"

#include "core/board.h"
#include "core/square_tables.h"

// The header declares these tables extern const, which gives them external linkage; constexpr
// alone would keep them private to this translation unit. Entry 7 is filled because code & 7 can
// yield it.
constexpr int PieceValues[8] = {0, 100, 325, 325, 500, 925, 3200, 0};
// One hex digit per piece type, so codes can be added up: two knights and a rook give 0x1020, and
// the knight mask 0xF0 picks out 0x20. A digit carries into its neighbour above 15 pieces.
constexpr int MaterialCountCode[8] = {0, 0x1, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0};
constexpr int MaterialCountMask[8] = {0, 0xF, 0xF0, 0xF00, 0xF000, 0xF0000, 0x100000, 0};
constexpr int PieceLevel[8] = {0, 0, 3, 3, 5, 9, 0, 0};

namespace {
constexpr int file_number(int sq) { return File(sq) + 1; }
constexpr int shade_of(int sq) { return ((File(sq) + Rank(sq)) & 1) == 0 ? 1 : 0; }
constexpr int flip_of(int sq) { return sq ^ 56; }
// The board is split into two 32-bit words because shifting a 32-bit value by 32 or more is
// undefined. Square 35 becomes bit 3 of the second word.
constexpr Bitboard mask_of(int sq) { return sq < 32 ? Bitboard(1u << sq, 0) : Bitboard(0, 1u << (sq - 32)); }
}  // namespace

constexpr int FileTable[64] = {MORVEK_SQ64(file_number)};
constexpr int RankTable[8][2] = {{1, 8}, {2, 7}, {3, 6}, {4, 5}, {5, 4}, {6, 3}, {7, 2}, {8, 1}};
constexpr int SquareShade[64] = {MORVEK_SQ64(shade_of)};
// 56 covers the three rank bits, so the file stays: e2 (12) becomes e7 (52).
constexpr int FlipSquare[64] = {MORVEK_SQ64(flip_of)};
constexpr Bitboard SquareMask[64] = {MORVEK_SQ64(mask_of)};

#undef MORVEK_SQ64
#undef MORVEK_ROW8

constexpr int PieceCodeTable[8][2] = {{0, 0}, {1, 9}, {2, 10}, {3, 11}, {4, 12}, {5, 13}, {6, 14}, {0, 0}};
constexpr int SliderPiece[16] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0};
constexpr int BackRank[8] = {Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};
constexpr const char* SideNames[2] = {"White", "Black"};
constexpr char PieceLetters[] = "?PNBRQK?";

// Indexed by two bits, 1 for the king side and 2 for the queen side; this order differs from the
// CastleStatus values.
constexpr int CastleStatusFromFen[4] = {CantCastleEitherSide, CanCastleKSide, CanCastleQSide,
                                        CanCastleEitherSide};
constexpr int PawnRankStep[2] = {1, -1};
// Indexed by CastleStatus; the castled states 3 and 4 forbid castling just as state 5 does.
constexpr unsigned char KingSideAllowed[6] = {1, 1, 0, 0, 0, 0};
constexpr unsigned char QueenSideAllowed[6] = {1, 0, 1, 0, 0, 0};
constexpr int EpVictimOffset[2] = {-8, 8};

const char* side_name(int side) { return SideNames[side & 1]; }

// The second character is read after the first has passed, so an empty string is not read beyond
// its terminator.
Square parse_square(const char* text) {
  if (text == nullptr) return InvalidSquare;
  const char f = text[0];
  if (f < 'a' || f > 'h') return InvalidSquare;
  const char r = text[1];
  if (r < '1' || r > '8') return InvalidSquare;
  return MakeSquare(f - 'a', r - '1');
}

char file_letter(Square sq) { return char('a' + File(sq)); }

char rank_digit(Square sq) { return char('1' + Rank(sq)); }

// The result lives in one static buffer and lasts until the next call; two names in one expression
// would show the same text.
const char* square_name(Square sq) {
  static char buffer[3];
  buffer[0] = file_letter(sq);
  buffer[1] = rank_digit(sq);
  buffer[2] = '\0';
  return buffer;
}

char piece_letter(int type) { return PieceLetters[type & 7]; }

Move build_move(const Board& board, Square start, Square dest, int promotion) {
  // Start 127 means no move; other squares off the board are treated alike
  // rather than read outside the square array.
  if (start < 0 || start > 63 || dest < 0 || dest > 63) return NullMove;
  const int piece = TypeOfPiece(board.contents[start]);
  const int target = TypeOfPiece(board.contents[dest]);
  int type = NormalMove;
  int captured = target;
  if (piece == Pawn) {
    // The last rank is judged for the side to move, not for the pawn's colour. A capture that
    // promotes keeps the captured type read from the board.
    if (RankTable[Rank(dest)][board.side] == 8) {
      type = Promotion;
    } else if (target == Empty && File(dest) != File(start)) {
      type = EnPassant;
      captured = Pawn;
    }
  } else if (piece == King && (dest - start == 2 || start - dest == 2)) {
    type = dest > start ? KCastle : QCastle;
  }
  return CreateMove(start, dest, piece, promotion, captured, type);
}
