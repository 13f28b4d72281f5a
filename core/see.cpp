// Static exchange evaluation on attacker sets: no move is made and no board
// copied, so it is cheap enough to order and prune captures at every node.
#include "core/see.h"

#include "core/attacks.h"
#include "core/board.h"
#include "core/legal.h"

namespace {

// Room for one capture per piece on the board and the move itself.
constexpr int MaxExchange = 34;

constexpr int QueenPromotionGain = 825;  // queen minus pawn

inline bool on_last_rank(int sq, int side) { return RankTable[Rank(sq)][side] == 8; }

}  // namespace

int see(const Board& board, Move move) {
  const int us = board.side, them = 1 - us;
  const int start = StartSquare(move);
  // En passant is judged on the square of the pawn taken.
  const int target = TypeOfMove(move) == EnPassant ? board.state.epSquare : DestSquare(move);
  if (target < 0 || target >= 64 || start < 0 || start >= 64) return 0;

  const int victim = PieceValues[TypeOfPiece(board.contents[target])];
  const int moverType = TypeOfPiece(board.contents[start]);
  const int promoGain = TypeOfMove(move) == Promotion ? PieceValues[PromoteTo(move)] - PieceValues[Pawn] : 0;

  const Bitboard straight = rook_attacks(target, board.allOccupied);
  const Bitboard diagonal = bishop_attacks(target, board.allOccupied);
  Bitboard defenders = attackers_given(board, target, them, straight, diagonal);
  if (defenders.isClear()) return victim + promoGain;
  // A pawn guards the square: a piece taking there loses itself for the victim.
  if (moverType != Pawn && (defenders & board.pawns[them])) return victim - PieceValues[moverType];

  Bitboard attackers = attackers_given(board, target, us, straight, diagonal);
  attackers.clear(start);
  if (moverType != Knight) attackers |= board.xrayAttackers(start, target, us);

  int balance[MaxExchange];
  // Capture 0, by the mover.
  int gain = victim;
  int onTarget = PieceValues[moverType];
  if (moverType == Pawn && on_last_rank(target, us)) {
    gain += promoGain;
    onTarget = PieceValues[PromoteTo(move)];
  }
  int g = gain;
  balance[0] = g;
  int n = 1;

  int toMove = them;
  while (n < MaxExchange) {
    Bitboard& set = toMove == us ? attackers : defenders;
    if (set.isClear()) break;
    const int from = board.leastValuableAttacker(set, toMove);
    if (from == InvalidSquare) break;
    set.clear(from);
    set |= board.xrayAttackers(from, target, toMove);
    const int type = TypeOfPiece(board.contents[from]);
    gain = onTarget;
    if (type == Pawn && on_last_rank(target, toMove)) {
      gain += QueenPromotionGain;
      onTarget = PieceValues[Queen];
    } else {
      onTarget = PieceValues[type];
    }
    g += toMove == us ? gain : -gain;
    balance[n++] = g;
    toMove = 1 - toMove;
  }

  // Either side may stop capturing when going on would be worse for it.
  for (int i = n - 1; i >= 1; --i) {
    if (i & 1) {
      if (balance[i] < balance[i - 1]) balance[i - 1] = balance[i];
    } else {
      if (balance[i] > balance[i - 1]) balance[i - 1] = balance[i];
    }
  }
  return balance[0];
}
