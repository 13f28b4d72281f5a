// Small value types shared by the whole engine: squares, sides, pieces,
// the packed 64-bit Move, and the constant tables of the chess core.
#pragma once

#include <cstdint>

#include "core/bitboard.h"

using Square = int;  // 0..63, a1 = 0, b1 = 1 ... h8 = 63
using HashCode = uint64_t;

constexpr int InvalidSquare = 127;

enum Side { White = 0, Black = 1 };
constexpr Side OppositeSide(int s) { return Side(1 - s); }

enum PieceType { Empty = 0, Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5, King = 6 };

// Content of a square: 0 empty, White 1..6, Black 9..14; type = code & 7.
using PieceCode = int;
constexpr int TypeOfPiece(PieceCode p) { return p & 7; }
constexpr int PieceColor(PieceCode p) { return p > 8 ? Black : White; }
constexpr PieceCode MakePiece(int type, int side) { return type == 0 ? 0 : type + 8 * side; }

enum MoveType { NormalMove = 0, KCastle = 1, QCastle = 2, EnPassant = 3, Promotion = 4 };

enum CastleStatus {
  CanCastleEitherSide = 0,
  CanCastleKSide = 1,
  CanCastleQSide = 2,
  CastledKSide = 3,
  CastledQSide = 4,
  CantCastleEitherSide = 5
};

enum CheckStatusValue { NotInCheck = 0, InCheck = 1, CheckUnknown = 2 };

constexpr int File(Square sq) { return sq & 7; }   // 0 = a-file
constexpr int Rank(Square sq) { return sq >> 3; }  // 0 = rank 1
constexpr Square MakeSquare(int file, int rank) { return rank * 8 + file; }

// Move: a plain 64-bit value of eight bytes.
//   byte 0 start square       byte 4 captured PieceType (Pawn for en passant)
//   byte 1 destination square byte 5 MoveType
//   byte 2 moving PieceType   byte 6 flag bits (picker)
//   byte 3 promotion type     byte 7 phase tag (picker stage)
// Two moves are the same move when their low 32 bits are equal.
using Move = uint64_t;

constexpr Move NullMove = 0x7F7F;

// Flag bits of byte 6.
constexpr int MoveTried = 1;  // already searched, or must not be searched here
constexpr int OnlyReply = 8;  // the only legal reply to check
constexpr int OneOfTwo = 16;  // one of exactly two legal replies to check

// Phase tags of byte 7.
enum MovePhaseTag {
  HashMovePhase = 0,
  WinningCapturePhase = 1,
  KillerPhase = 2,
  HistoryPhase = 4,
  LosingCapturePhase = 5
};

constexpr int StartSquare(Move m) { return int(m & 0xFF); }
constexpr int DestSquare(Move m) { return int((m >> 8) & 0xFF); }
constexpr int PieceMoved(Move m) { return int((m >> 16) & 0xFF); }
constexpr int PromoteTo(Move m) { return int((m >> 24) & 0xFF); }
constexpr int Capture(Move m) { return int((m >> 32) & 0xFF); }
constexpr int TypeOfMove(Move m) { return int((m >> 40) & 0xFF); }
constexpr int MoveFlags(Move m) { return int((m >> 48) & 0xFF); }
constexpr int MovePhase(Move m) { return int((m >> 56) & 0xFF); }

constexpr bool IsNull(Move m) { return m == NullMove; }
constexpr bool MovesEqual(Move a, Move b) { return uint32_t(a) == uint32_t(b); }

constexpr Move CreateMove(int start, int dest, int piece, int promotion = 0, int capture = 0,
                          int type = NormalMove) {
  return Move(uint32_t(start)) | (Move(uint32_t(dest)) << 8) | (Move(uint32_t(piece)) << 16) |
         (Move(uint32_t(promotion)) << 24) | (Move(uint32_t(capture)) << 32) | (Move(uint32_t(type)) << 40);
}
inline void SetFlags(Move& m, int flags) { m = (m & ~(Move(0xFF) << 48)) | (Move(flags & 0xFF) << 48); }
inline void AddFlags(Move& m, int flags) { m |= Move(flags & 0xFF) << 48; }
inline void ClearFlags(Move& m) { m &= ~(Move(0xFF) << 48); }
inline void SetPhase(Move& m, int phase) { m = (m & ~(Move(0xFF) << 56)) | (Move(phase & 0xFF) << 56); }
inline void SetCapture(Move& m, int capture) { m = (m & ~(Move(0xFF) << 32)) | (Move(capture & 0xFF) << 32); }
inline void SetPromotion(Move& m, int promotion) {
  m = (m & ~(Move(0xFF) << 24)) | (Move(promotion & 0xFF) << 24);
}
inline void SetMoveType(Move& m, int type) { m = (m & ~(Move(0xFF) << 40)) | (Move(type & 0xFF) << 40); }

// Per-piece constants (indexed by PieceType).
extern const int PieceValues[8];
extern const int MaterialCountCode[8];
extern const int MaterialCountMask[8];
extern const int PieceLevel[8];

// Geometry and piece tables.
extern const int FileTable[64];    // file number 1..8 (a = 1)
extern const int RankTable[8][2];  // [rank index][side] -> rank 1..8 from that side
extern const int SquareShade[64];  // 1 for a dark square
extern const int FlipSquare[64];   // square ^ 56
extern const Bitboard SquareMask[64];
extern const int PieceCodeTable[8][2];  // [type][side] -> PieceCode
extern const int SliderPiece[16];
extern const int BackRank[8];
extern const char* const SideNames[2];
extern const char PieceLetters[];  // "?PNBRQK?"

// Tables of the FEN text and move checking.
extern const int CastleStatusFromFen[4];
extern const int PawnRankStep[2];
extern const unsigned char KingSideAllowed[6];
extern const unsigned char QueenSideAllowed[6];
extern const int EpVictimOffset[2];

// Hash-code tables (generated once, frozen: book, learn file and ECO table
// are keyed by codes made from them).
extern const uint64_t HashCodes[64][16];
extern const uint64_t EpCodes[64];
extern const uint64_t WhiteCastleCodes[6];
extern const uint64_t BlackCastleCodes[6];
extern const uint64_t RepetitionCodes[3];

class Board;

const char* side_name(int side);
Square parse_square(const char* text);
char file_letter(Square sq);
char rank_digit(Square sq);
const char* square_name(Square sq);
char piece_letter(int type);
Move build_move(const Board& board, Square start, Square dest, int promotion);
