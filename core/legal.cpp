// Attack, check, pin and legality tests of Board, and the validity test for
// moves remembered from other positions (transposition table, killers).
//
// Everything here is table lookups on the attack sets of core/attacks.h; no
// move is generated except by the debugging aid check_move_legality.
#include "core/legal.h"

#include <iostream>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"

namespace {

// Squares strictly between two squares on one rank, file or diagonal; empty
// otherwise and for neighbours. Built at compile time from the geometry, so it
// does not wait for Directions.
struct BetweenTable {
  // Indexed in either order: [a][b] and [b][a] hold the same squares. For 0 and 27 the set is 9
  // and 18.
  Bitboard sets[64][64];
  constexpr BetweenTable() : sets() {
    for (int a = 0; a < 64; ++a) {
      for (int b = 0; b < 64; ++b) {
        const int df = File(b) - File(a), dr = Rank(b) - Rank(a);
        // Only aligned pairs may reach the walk below. It steps from a until it stands exactly on
        // b, so from an unaligned pair it would run off the board instead of stopping.
        if (a == b || !(df == 0 || dr == 0 || df == dr || df == -dr)) continue;
        const int sf = df > 0 ? 1 : df < 0 ? -1 : 0;
        const int sr = dr > 0 ? 1 : dr < 0 ? -1 : 0;
        for (int f = File(a) + sf, r = Rank(a) + sr; f != File(b) || r != Rank(b); f += sf, r += sr)
          sets[a][b].set(MakeSquare(f, r));
      }
    }
  }
};
constexpr BetweenTable Between;

// The ray from sq in the direction of one step (+-1, +-7, +-8, +-9).
inline const Bitboard& ray_toward(int sq, int step) {
  // A step of 0 would fall into the default and come back as the -7 ray, so callers must reject
  // unaligned squares first.
  switch (step) {
    case 1:
      return RankRight[sq];
    case -1:
      return RankLeft[sq];
    case 8:
      return FileUp[sq];
    case -8:
      return FileDown[sq];
    case 9:
      return DiagNE[sq];
    case -9:
      return DiagSW[sq];
    case 7:
      return DiagNW[sq];
    default:
      return DiagSE[sq];
  }
}

// Step 0 also answers false here, as if it were a diagonal, so callers test for a nonzero step
// separately.
inline bool is_straight(int step) { return step == 1 || step == -1 || step == 8 || step == -8; }

inline bool is_valid_square(int sq) { return sq >= 0 && sq < 64; }

// The side's sliders that move along lines of the step's kind.
inline Bitboard sliders_for(const Board& b, int step, int side) {
  // Queens count for both kinds of line, so a caller needs only the step to know which pieces
  // could attack along it.
  return is_straight(step) ? b.rooks[side] | b.queens[side] : b.bishops[side] | b.queens[side];
}

inline Bitboard line_attacks(int sq, int step, const Bitboard& occupancy) {
  return is_straight(step) ? rook_attacks(sq, occupancy) : bishop_attacks(sq, occupancy);
}

inline bool king_at(const Board& b, int side, const Bitboard& set) {
  // A captured king leaves 127 here, which is no square of a bitboard, so it must be tested before
  // isSet.
  const int k = b.kingSquare[side];
  return k != InvalidSquare && set.isSet(k);
}

}  // namespace

int Board::isPathClear(int a, int b) const {
  // Squares that share no line count as not clear, while neighbours on a line count as clear
  // because their between set is empty. The contents of a and b themselves play no part.
  if (!is_valid_square(a) || !is_valid_square(b) || Directions[a][b] == 0) return 0;
  return (Between.sets[a][b] & allOccupied).isClear() ? 1 : 0;
}

Bitboard squares_between(const Board&, int a, int b) {
  // Purely geometric: occupancy is ignored, and an empty set can mean neighbours, unaligned
  // squares or an invalid square.
  if (!is_valid_square(a) || !is_valid_square(b)) return Bitboard();
  return Between.sets[a][b];
}

// Looks outward from the square: a piece of color attacks it if that piece stands where the same
// kind of piece on the square would reach. Pawns are not symmetric, so PawnAttacks[square][color]
// holds the squares from which a pawn of color attacks the square. The plain table lookups come
// before the slider lookups, which depend on occupancy.
int Board::isAttacked(int square, int color) const {
  if (!is_valid_square(square)) return 0;
  if (pawns[color] & PawnAttacks[square][color]) return 1;
  if (knights[color] & KnightAttacks[square]) return 1;
  if (king_at(*this, color, KingAttacks[square])) return 1;
  if ((rooks[color] | queens[color]) & rook_attacks(square, allOccupied)) return 1;
  if ((bishops[color] | queens[color]) & bishop_attacks(square, allOccupied)) return 1;
  return 0;
}

// The caller supplies the rook and bishop attack sets, so they can be reused or computed for
// another occupancy. sq indexes the tables unchecked and must be 0..63; attackersOf tests it
// before calling.
Bitboard attackers_given(const Board& b, int sq, int side, const Bitboard& straight,
                         const Bitboard& diagonal) {
  Bitboard set = (b.pawns[side] & PawnAttacks[sq][side]) | (b.knights[side] & KnightAttacks[sq]) |
                 (b.lineSliders(side) & straight) | (b.diagSliders(side) & diagonal);
  if (king_at(b, side, KingAttacks[sq])) set.set(b.kingSquare[side]);
  return set;
}

Bitboard Board::attackersOf(int square, int color) const {
  if (!is_valid_square(square)) return Bitboard();
  return attackers_given(*this, square, color, rook_attacks(square, allOccupied),
                         bishop_attacks(square, allOccupied));
}

// Stops at the first group that attacks, in the order pawns, knights, king, straight sliders,
// diagonal sliders, so out is usually not the full set that attackersOf gives. A queen may appear
// in either slider group. When the answer is 0, out is left as it was.
int Board::firstAttackers(int square, int color, Bitboard& out) const {
  if (!is_valid_square(square)) return 0;
  Bitboard set = pawns[color] & PawnAttacks[square][color];
  if (set.isClear()) set = knights[color] & KnightAttacks[square];
  if (set.isClear() && king_at(*this, color, KingAttacks[square])) set = SquareMask[kingSquare[color]];
  if (set.isClear()) set = (rooks[color] | queens[color]) & rook_attacks(square, allOccupied);
  if (set.isClear()) set = (bishops[color] | queens[color]) & bishop_attacks(square, allOccupied);
  if (set.isClear()) return 0;
  out = set;
  return 1;
}

int Board::leastValuableAttacker(const Bitboard& attackers, int color) const {
  // The array order is the ranking: the first type with a piece among the attackers wins. The king
  // is tried after all of these, and pieces of the other side in attackers are masked out.
  const Bitboard* byValue[5] = {&pawns[color], &knights[color], &bishops[color], &rooks[color],
                                &queens[color]};
  for (const Bitboard* pieces : byValue) {
    const Bitboard s = attackers & *pieces;
    if (s) return first_square(s);
  }
  if (king_at(*this, color, attackers)) return kingSquare[color];
  return InvalidSquare;
}

Bitboard Board::xrayAttackers(int vacated, int target, int color) const {
  if (!is_valid_square(vacated) || !is_valid_square(target)) return Bitboard();
  const int step = Directions[vacated][target];
  if (step == 0) return Bitboard();
  // The ray points away from the target, and the attack set ends at the first occupied square, so
  // at most one slider remains. With target 0 and vacated 18 the step is -9 and the ray runs 27,
  // 36, 45 and on; a bishop on 36 is found only if 27 is empty.
  return ray_toward(vacated, -step) & line_attacks(vacated, step, allOccupied) &
         sliders_for(*this, step, color);
}

Bitboard Board::allPawnAttacks(int color) const {
  const Bitboard p = pawns[color];
  // The masks remove captures that wrap round the board edge. A pawn on 8 shifted by 7 lands on
  // 15, at the far end of its own rank, and one on 15 shifted by 9 lands on 24.
  if (color == White) return andNot(p << 7, FileMask[7]) | andNot(p << 9, FileMask[0]);
  return andNot(p >> 7, FileMask[0]) | andNot(p >> 9, FileMask[7]);
}

// The x-ray variants take the pieces off a private copy of the occupancy, so
// the board itself is never changed (safe for concurrent readers).
Bitboard Board::rookXrayAttacks(int square, int color) const {
  // Only this side's rooks and queens become transparent, so doubled pieces count through each
  // other while enemy pieces and other own pieces still block.
  return rook_attacks(square, andNot(allOccupied, rooks[color] | queens[color]));
}

Bitboard Board::bishopXrayAttacks(int square, int color) const {
  // Bishops stay in the occupancy, so a second bishop on the diagonal still blocks; only queens
  // are looked through.
  return bishop_attacks(square, andNot(allOccupied, queens[color]));
}

// color names the king's side and the enemy of the slider, not necessarily the owner of the piece.
// givesCheck relies on this: it passes the opponent's king with the mover's own piece to find
// discovered checks.
int Board::isPinned(int color, int pieceCode, int from, int to) const {
  if (pieceCode == 0 || pieceCode == PieceCodeTable[King][color]) return 0;
  const int k = kingSquare[color];
  if (k == InvalidSquare || !is_valid_square(from) || !is_valid_square(to)) return 0;
  const int step = Directions[from][k];
  if (step == 0) return 0;
  // An enemy slider of the line's kind must stand first behind the piece...
  if ((ray_toward(from, -step) & line_attacks(from, step, allOccupied) & sliders_for(*this, step, 1 - color))
          .isClear())
    return 0;
  // ...and nothing between the piece and the king.
  if (Between.sets[from][k] & allOccupied) return 0;
  // Moving along the line keeps it closed, so only leaving it counts. A straight line is left when
  // the rank or file changes.
  switch (step) {
    case 1:
    case -1:
      return Rank(to) != Rank(from);
    case 8:
    case -8:
      return File(to) != File(from);
    default: {
      // On a diagonal the distance must be a multiple of 7 or 9 to stay on it. With the king on 0
      // and the piece on 18, moving to 27 is a distance of 9 and stays on the line, while a knight
      // going to 28 covers 10 and leaves it. A rank move of 7 from edge to edge would also divide,
      // but a piece on an edge file has no diagonal square behind it for a slider, so it returns
      // earlier.
      const int dist = from > to ? from - to : to - from;
      const int s = step > 0 ? step : -step;
      return dist % s != 0;
    }
  }
}

// Works on the board before the move: first a direct check from the destination, then a line
// opened by leaving the start square. Callers must treat 2 as unknown, not as a yes.
int Board::givesCheck(Move move) const {
  const int k = kingSquare[1 - side];
  if (k == InvalidSquare) return 0;
  const int start = StartSquare(move), dest = DestSquare(move);
  // Any bit above the low six means a square beyond 63, such as 127, which must not index the
  // tables.
  if ((start | dest) & ~63) return 2;
  switch (PieceMoved(move)) {
    case Pawn:
      // En passant empties two squares, the start and the victim's, so without a direct pawn check
      // the one-line test below could miss an opened line.
      if (TypeOfMove(move) == EnPassant) return PawnAttacks[k][side].isSet(dest) ? 1 : 2;
      if (TypeOfMove(move) == Promotion) return 2;
      if (PawnAttacks[k][side].isSet(dest)) return 1;
      break;
    case Knight:
      if (KnightAttacks[dest].isSet(k)) return 1;
      break;
    case Bishop: {
      const int d = Directions[dest][k];
      if (d != 0 && !is_straight(d) && bishop_attacks(dest, allOccupied).isSet(k)) return 1;
      // Only a straight line can be uncovered by a bishop. Had it stood on an open diagonal to the
      // king, it would already have been attacking it before moving.
      const int s = Directions[start][k];
      if (s == 0 || !is_straight(s)) return 0;
      return isPinned(1 - side, contents[start], start, dest);
    }
    case Rook: {
      const int d = Directions[dest][k];
      if (d != 0 && is_straight(d) && rook_attacks(dest, allOccupied).isSet(k)) return 1;
      // The mirror case of the bishop: a rook can uncover only a diagonal.
      const int s = Directions[start][k];
      if (s == 0 || is_straight(s)) return 0;
      return isPinned(1 - side, contents[start], start, dest);
    }
    case Queen: {
      const int d = Directions[dest][k];
      if (d != 0 && line_attacks(dest, d, allOccupied).isSet(k)) return 1;
      if (d == 0 && Directions[start][k] == 0) return 0;
      return isPinned(1 - side, contents[start], start, dest);
    }
    case King:
      // The rook moves as well and may give the check, which the tests on the king's squares would
      // not see.
      if (TypeOfMove(move) == KCastle || TypeOfMove(move) == QCastle) return 2;
      if (KingAttacks[dest].isSet(k)) return 1;
      break;
    default:
      return 2;
  }
  // A discovered check by a slider behind the start square.
  if (Directions[start][k] == 0) return 0;
  return isPinned(1 - side, contents[start], start, dest);
}

int Board::isLegalAfterMove(Move move) const {
  const int type = TypeOfMove(move);
  // Castling is not examined here; is_valid_move tests the king's start, crossing and arrival
  // squares before the move is made.
  if (IsNull(move) || type == KCastle || type == QCastle) return 1;
  // doMove has already passed the turn, so side is now the opponent and the mover is the other
  // one.
  const int mover = 1 - side;
  const int k = kingSquare[mover];
  if (k == InvalidSquare) return 1;
  // A king move changes the square to be tested, and en passant can open a line through the
  // captured pawn's square, so both need the full attack test.
  if (type == EnPassant || PieceMoved(move) == King) return 1 - isAttacked(k, side);
  const int start = StartSquare(move);
  const int step = Directions[start][k];
  // The same step towards the king from both squares means the piece stayed on its line, on the
  // same side of the king, and still shields it. A start square on no line with the king shielded
  // nothing.
  if (step == Directions[DestSquare(move)][k] || step == 0) return 1;
  // The line from the king through the vacated square: an enemy slider of its
  // kind now seen from the king means the move uncovered an attack.
  const Bitboard seen = ray_toward(k, -step) & line_attacks(k, step, allOccupied);
  return (seen & sliders_for(*this, step, side)).isClear() ? 1 : 0;
}

int Board::getCheckStatus() {
  // Until the next move resets it, the stored answer is returned without looking at the board. A
  // side without a king is stored as not in check.
  if (state.checkStatus != CheckUnknown) return state.checkStatus;
  const int k = kingSquare[side];
  state.checkStatus = (k != InvalidSquare && isAttacked(k, 1 - side)) ? InCheck : NotInCheck;
  return state.checkStatus;
}

// Assumes the opponent's king was not attacked before the move, so a check can come only from the
// moved piece or through the square it left. Castling, en passant and promotion change more than
// that and go to the full test. A known status is returned at once, without using move.
int Board::checkStatusAfter(Move move) {
  if (state.checkStatus != CheckUnknown) return state.checkStatus;
  const int type = TypeOfMove(move);
  if (IsNull(move) || type != NormalMove) return getCheckStatus();
  const int k = kingSquare[side];
  if (k == InvalidSquare) return state.checkStatus = NotInCheck;
  const int mover = 1 - side;
  const int start = StartSquare(move), dest = DestSquare(move);
  if ((start | dest) & ~63) return getCheckStatus();
  bool direct = false;
  switch (PieceMoved(move)) {
    case Pawn:
      direct = PawnAttacks[k][mover].isSet(dest);
      break;
    case Knight:
      direct = KnightAttacks[dest].isSet(k);
      break;
    case King:
      direct = KingAttacks[dest].isSet(k);
      break;
    case Bishop:
      direct = bishop_attacks(dest, allOccupied).isSet(k);
      break;
    case Rook:
      direct = rook_attacks(dest, allOccupied).isSet(k);
      break;
    case Queen:
      direct = queen_attacks(dest, allOccupied).isSet(k);
      break;
    default:
      return getCheckStatus();
  }
  if (direct) return state.checkStatus = InCheck;
  // Here the step runs from the king out to the start square, so the ray takes it unchanged;
  // isLegalAfterMove measures from the start square and must negate it.
  const int step = Directions[k][start];
  if (step == 0) return state.checkStatus = NotInCheck;
  // The vacated square may have opened a line of one of the mover's sliders.
  const Bitboard seen = ray_toward(k, step) & line_attacks(k, step, allOccupied);
  return state.checkStatus = (seen & sliders_for(*this, step, mover)).isClear() ? NotInCheck : InCheck;
}

int Board::movedPieceAttacks(Move move, int target) const {
  const int dest = DestSquare(move);
  if (!is_valid_square(dest) || !is_valid_square(target)) return 0;
  switch (PieceMoved(move)) {
    case Pawn:
      // Meant for the position after the move, when side is the opponent. The squares from which
      // the opponent's pawns would attack dest are exactly those a pawn of the mover attacks from
      // dest.
      return PawnAttacks[dest][side].isSet(target);
    case Knight:
      return KnightAttacks[dest].isSet(target);
    case Bishop:
      return bishop_attacks(dest, allOccupied).isSet(target);
    case Rook:
      return rook_attacks(dest, allOccupied).isSet(target);
    case Queen:
      return queen_attacks(dest, allOccupied).isSet(target);
    case King:
      return KingAttacks[dest].isSet(target);
    default:
      return 0;
  }
}

// Pawns are found by their pushes, not their captures, and king moves are left out. The square
// itself is not tested for being empty.
Bitboard Board::moversTo(int square, int color) const {
  if (!is_valid_square(square)) return Bitboard();
  Bitboard set = (knights[color] & KnightAttacks[square]) |
                 ((rooks[color] | queens[color]) & rook_attacks(square, allOccupied)) |
                 ((bishops[color] | queens[color]) & bishop_attacks(square, allOccupied));
  // Steps back against the pawn's direction. For White and square 28, behind is 20; if 20 is
  // empty, a pawn on 12 can arrive by a double step. A square on the side's own first rank has
  // nothing behind it, hence the range test.
  const int behind = square - 8 * PawnRankStep[color];
  if (is_valid_square(behind)) {
    if (pawns[color].isSet(behind)) {
      set.set(behind);
    } else if (RankTable[Rank(square)][color] == 4 && contents[behind] == 0) {
      const int twoBehind = behind - 8 * PawnRankStep[color];
      if (pawns[color].isSet(twoBehind)) set.set(twoBehind);
    }
  }
  return set;
}

// Besides the rules of the game this guards against moves that no generator
// could have produced in this position (a torn transposition-table entry, a
// killer from another position): every byte that doMove and undoMove act on
// is checked, so such a move is rejected instead of corrupting the board.
int is_valid_move(Board& board, Move move) {
  const int start = StartSquare(move), dest = DestSquare(move);
  const int piece = PieceMoved(move), promo = PromoteTo(move);
  const int captured = Capture(move), type = TypeOfMove(move);
  if (!is_valid_square(start) || !is_valid_square(dest) || start == dest) return 0;
  // These ranges must hold before piece and captured are used as indices into PieceCodeTable
  // below.
  if (piece < Pawn || piece > King || captured > King || type > Promotion) return 0;
  const int side = board.side, enemy = 1 - side;
  if (board.contents[start] != PieceCodeTable[piece][side]) return 0;

  if (type == EnPassant) {
    if (piece != Pawn || captured != Pawn || promo != 0) return 0;
    const int ep = board.state.epSquare;
    // The stored square is the victim's, not the destination, so the offset leads from dest back
    // to it. A White capture from 35 to 44 takes the pawn on 36.
    if (ep == InvalidSquare || dest + EpVictimOffset[side] != ep) return 0;
    if (board.contents[ep] != PieceCodeTable[Pawn][enemy] || board.contents[dest] != 0) return 0;
  } else if (board.contents[dest] != (captured ? PieceCodeTable[captured][enemy] : 0)) {
    return 0;
  }

  switch (piece) {
    case Pawn: {
      if (type == KCastle || type == QCastle) return 0;
      const int forward = 8 * PawnRankStep[side];
      const bool lastRank = RankTable[Rank(dest)][side] == 8;
      // A pawn reaching the last rank must promote, and only there.
      if (lastRank ? (type != Promotion || promo < Knight || promo > Queen)
                   : (type == Promotion || promo != 0))
        return 0;
      if (captured) {
        // The distance and file change together demand one rank forward and one file sideways. For
        // White, 15 to 24 is a distance of 9, but the file change is -7, so the required sum is 1
        // and the wrapped move fails.
        const int df = File(dest) - File(start);
        return dest - start == forward + df && (df == 1 || df == -1);
      }
      if (dest == start + forward) return 1;
      // The destination is already known to be empty, because a move without a capture must match
      // an empty square above; only the square jumped over remains to be tested.
      return dest == start + 2 * forward && RankTable[Rank(start)][side] == 2 &&
             board.contents[start + forward] == 0;
    }
    case Knight:
      return type == NormalMove && promo == 0 && KnightAttacks[start].isSet(dest);
    case Bishop:
    case Rook:
    case Queen: {
      if (type != NormalMove || promo != 0) return 0;
      const int step = Directions[start][dest];
      if (step == 0 || (piece == Bishop && is_straight(step)) || (piece == Rook && !is_straight(step)))
        return 0;
      // Covers only the squares in between; the contents of dest were compared with the capture
      // byte earlier.
      return board.isPathClear(start, dest);
    }
    case King: {
      if (promo != 0) return 0;
      if (type == NormalMove) return KingAttacks[start].isSet(dest);
      const int status = board.state.castleStatus[side];
      const int rook = PieceCodeTable[Rook][side];
      if (type == KCastle) {
        // The file test comes before the board reads so that start + 3 stays on the king's rank.
        // From 4 the rook is expected on 7.
        if (dest != start + 2 || !KingSideAllowed[status] || File(start) + 3 > 7) return 0;
        if (board.contents[start + 1] || board.contents[start + 2] || board.contents[start + 3] != rook)
          return 0;
        return !board.getCheckStatus() && !board.isAttacked(start + 1, enemy) &&
               !board.isAttacked(start + 2, enemy);
      }
      if (type == QCastle) {
        if (dest != start - 2 || !QueenSideAllowed[status] || File(start) < 4) return 0;
        // Three squares must be empty for the rook to pass, but only the two the king crosses or
        // lands on are tested for attack; start - 3 may be attacked.
        if (board.contents[start - 1] || board.contents[start - 2] || board.contents[start - 3] ||
            board.contents[start - 4] != rook)
          return 0;
        return !board.getCheckStatus() && !board.isAttacked(start - 1, enemy) &&
               !board.isAttacked(start - 2, enemy);
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Prints the reason for the first test that fails, and plays the move on a copy so the caller's
// board is unchanged.
int check_move_legality(const Board& board, int start, int dest) {
  if (!is_valid_square(start) || !is_valid_square(dest) || board.contents[start] == 0) {
    std::cout << "fails sanity" << std::endl;
    return 0;
  }
  int promo = 0;
  // Two squares do not name a promotion piece, so a pawn reaching the last rank is tried as a
  // queen.
  if (TypeOfPiece(board.contents[start]) == Pawn && RankTable[Rank(dest)][board.side] == 8) promo = Queen;
  const Move move = build_move(board, start, dest, promo);
  Board copy(board);
  Move moves[MaxMoves];
  const int n = generate_all_moves(copy, moves, 0);
  bool found = false;
  for (int i = 0; i < n && !found; ++i) found = MovesEqual(moves[i], move);
  if (!found) {
    std::cout << "not found" << std::endl;
    return 0;
  }
  copy.doMove(move);
  // After doMove the copy's side is the opponent, so this is the king of the side that just moved.
  const int k = copy.kingSquare[1 - copy.side];
  if (k != InvalidSquare && copy.isAttacked(k, copy.side)) {
    std::cout << "king en prise" << std::endl;
    return 0;
  }
  return 1;
}
