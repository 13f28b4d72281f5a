// The chess position: square contents with bitboards, king squares, material
// records, hash codes and the repetition list kept in step with them.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/bitboard.h"
#include "core/types.h"

// Material of one side. counts packs the piece counts: pawns bits 0-3,
// knights 4-7, bishops 8-11, rooks 12-15, queens 16-19, bit 20 while the side
// has a king. value sums PieceValues (king included, 7225 for a full set),
// level sums PieceLevel (31 for a full set), men counts every piece.
struct Material {
  int counts;
  int value;
  int level;
  int men;
};

// What a move changes irreversibly; saved whole before a move and restored by
// undoMove. epSquare is the square of a pawn that has just made a double step
// and can be taken en passant by the side to move (127 otherwise) - not the
// FEN target square.
struct PositionState {
  HashCode hashCode;
  int epSquare;
  int reversiblePlies;  // plies since the last capture, pawn move or castling
  int checkStatus;      // CheckStatusValue of the side to move
  int castleStatus[2];  // CastleStatus, White then Black
};

class Board {
 public:
  // Capacity of the repetition list. A move that finds it full first drops all
  // but the newest RepListKeep entries, so the list never overflows however
  // long the game; repetitions reach back at most RepListKeep plies then, far
  // beyond the fifty-move rule.
  static constexpr int RepListSize = 1024;
  static constexpr int RepListKeep = 512;

  Board();
  Board(const Board& other);
  Board& operator=(const Board& other);
  ~Board();

  // Set-up and derived state.
  void reset();                      // the initial position, fresh repetition list
  void rebuildDerivedState();        // everything that follows from contents,
                                     // side, epSquare and the castle statuses
  HashCode computeHashCode() const;  // position code from scratch
  HashCode computePawnHash(int side) const;

  // Making and unmaking moves (makemove.cpp). undoMove takes the same move and
  // the state copied before doMove (NullMove undoes makeNullMove).
  void doMove(Move move);
  void makeNullMove();
  void undoMove(Move move, const PositionState& saved);
  void undoCastling(int kingPos, int kingHome, int rookPos, int rookHome);
  HashCode hashCodeAfter(Move move) const;
  int repetitionCount() const;  // 0, 1 or 2

  // Transformations (rebuild derived state, repetition list untouched).
  void mirror();        // file a <-> h, b <-> g, ...
  void flip();          // colours and ranks exchanged
  void clearSquares();  // all squares empty, no castling

  // --- Attack, check, pin and legality tests (core/legal.cpp)
  // Squares are 0..63 unless noted; side is a Side. None of them changes the
  // position; getCheckStatus and checkStatusAfter cache their answer in
  // state.checkStatus (which every move resets to 2).
  int isPathClear(int a, int b) const;         // on one line, nothing strictly between
  int isAttacked(int square, int side) const;  // 0 for square 127
  Bitboard attackersOf(int square, int side) const;
  int leastValuableAttacker(const Bitboard& attackers, int side) const;  // 127 if none
  // The side's slider standing first behind the vacated square on the line
  // from target through it.
  Bitboard xrayAttackers(int vacated, int target, int side) const;
  Bitboard allPawnAttacks(int side) const;
  Bitboard rookXrayAttacks(int square, int side) const;    // side's rooks, queens removed
  Bitboard bishopXrayAttacks(int square, int side) const;  // side's queens removed
  // 1 when moving the piece from `from` to `to` opens an enemy slider's line
  // onto the side's king.
  int isPinned(int side, int pieceCode, int from, int to) const;
  // Check status of the opponent after the move (not yet made): 1, 0, or 2
  // when it cannot tell cheaply (promotions, castling, some en passant).
  int givesCheck(Move move) const;
  // After doMove: 1 unless the move left the mover's king attacked. For
  // non-king moves only the line through the start square is examined, so the
  // mover must not have been in check unless the move is an evasion.
  int isLegalAfterMove(Move move) const;
  int getCheckStatus();             // side to move in check: 1, else 0
  int checkStatusAfter(Move move);  // same answer, using the move just made
  int movedPieceAttacks(Move move, int target) const;
  int firstAttackers(int square, int side, Bitboard& out) const;
  Bitboard moversTo(int square, int side) const;  // non-capturing moves onto the square

  // --- Draw detection and evaluation helpers (search/draw.cpp, search/eval*.cpp)
  // Draw tests answer 1 or 0. isDraw is the search's test at `ply` from the
  // root; it writes the earlier occurrences of the position it found.
  int insufficientMaterial() const;
  int isRepetitionDraw() const;   // occurred at least twice before
  int isTheoreticalDraw() const;  // known drawn endings (KPK bitbase, KNK)
  int isDrawByRule() const;       // repetition or insufficient material
  int isStaticDraw() const;       // ... or a theoretical draw
  int isDraw(int* repetitions, int ply) const;
  // King and pawn against king from the side to move's view; NoScore for any
  // other material.
  int kpkScore() const;
  // Pawn cover (0 or negative) of a king of the side standing on the square.
  int pawnCoverScore(int side, int square) const;

  // Accessors.
  int sideToMove() const { return side; }
  int oppositeSide() const { return 1 - side; }
  HashCode hashCode() const { return state.hashCode; }
  const PositionState& getState() const { return state; }
  int epSquare() const { return state.epSquare; }
  int reversiblePlies() const { return state.reversiblePlies; }
  int castleStatus(int s) const { return state.castleStatus[s]; }
  int checkStatusRaw() const { return state.checkStatus; }
  PieceCode operator[](int sq) const { return contents[sq]; }
  PieceCode pieceAt(int sq) const { return contents[sq]; }
  int kingPos(int s) const { return kingSquare[s]; }
  const Material& getMaterial(int s) const { return material[s]; }
  HashCode pawnHashCode(int s) const { return pawnHash[s]; }
  const Bitboard& occupiedBy(int s) const { return occupied[s]; }
  const Bitboard& pawnBits(int s) const { return pawns[s]; }
  const Bitboard& knightBits(int s) const { return knights[s]; }
  const Bitboard& bishopBits(int s) const { return bishops[s]; }
  const Bitboard& rookBits(int s) const { return rooks[s]; }
  const Bitboard& queenBits(int s) const { return queens[s]; }
  const Bitboard& allPieces() const { return allOccupied; }
  // Bishops and queens / rooks and queens of a side.
  Bitboard diagSliders(int s) const { return bishops[s] | queens[s]; }
  Bitboard lineSliders(int s) const { return rooks[s] | queens[s]; }

  // Repetition list, oldest first; the last entry is the current position.
  const HashCode* repListBegin() const { return repList; }
  const HashCode* repListEnd() const { return repListTop; }
  int repListCount() const { return int(repListTop - repList); }

  // Fields, in this order. Everything before the repetition list is plain data
  // copied as one block.
  int contents[64];   // PieceCode per square
  int kingSquare[2];  // 127 once a king has been captured
  Material material[2];
  int side;  // side to move
  PositionState state;
  HashCode pawnHash[2];
  Bitboard pawns[2];
  Bitboard knights[2];
  Bitboard bishops[2];
  Bitboard rooks[2];
  Bitboard queens[2];
  Bitboard occupied[2];  // kings included
  Bitboard allOccupied;
  // Repetition list: one owned block of RepListSize codes; repListTop is one
  // past the last entry.
  HashCode* repList;
  HashCode* repListTop;

 private:
  friend int read_fen(Board& board, const char* text);
  void copyPlainFields(const Board& other);
  void pushHashCode(HashCode code);
  void dropOldRepetitions();
};

// FEN text. read_fen returns 1 and sets up the board on success; on failure it
// returns 0 and leaves the board untouched.
int read_fen(Board& board, const char* text);
void write_fen(const Board& board, std::ostream& out, int addCounters);

std::ostream& operator<<(std::ostream& out, const Board& board);
// Reads the four FEN fields of one record (the counters stay in the stream);
// a record that does not parse sets the stream's bad state.
std::istream& operator>>(std::istream& in, Board& board);
// High half then low half, in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Bitboard& b);
