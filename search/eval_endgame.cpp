// Endgame terms of the evaluation: king placement and the king/pawn endgame
// cache, KBNK, minor-piece endings and KPK knowledge from the bitbase.
#include "core/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/eval_util.h"

namespace {

// White's king; Black's king reads the square with its rank mirrored.
constexpr int KingEndgame[64] = {
    -38, -34, -30, -29, -29, -30, -34, -38, -29, -24, -21, -19, -19, -21, -24, -29,
    -19, -14, -11, -10, -10, -11, -14, -19, -10, -5,  -2,  0,   0,   -2,  -5,  -10,
    0,   5,   6,   10,  10,  6,   5,   0,   10,  14,  16,  19,  19,  16,  14,  10,
    14,  19,  21,  24,  24,  21,  19,  14,  14,  19,  21,  24,  24,  21,  19,  14,
};

// By the bare king's square, for a light-squared bishop: the mate happens in
// a corner of the bishop's colour (h1, a8).
constexpr int KbnkTable[64] = {
    -40, -30, -15, -5,  5,  15, 30, 40, -30, -15, -5,  0,   -1, 5,  15, 30, -15, -5,  0,   0,   0,  -1,
    5,   15,  -5,  -5,  0,  -3, -3, 0,  -1,  5,   5,   -1,  0,  -3, -3, 0,  -5,  -5,  15,  5,   -1, 0,
    0,   0,   -5,  -15, 30, 15, 5,  -1, 0,   -5,  -15, -30, 40, 30, 15, 5,  -5,  -15, -30, -40,
};

constexpr int KingOnPawnWing = 12;
constexpr int KingSupportSixth = 38;
constexpr int KingSupportSeventh = 76;
// kingWing: with all pawns on one wing the king belongs beside them. Each
// king gets KingWingBase minus KingWingStep per square of distance to the
// nearest pawn.
constexpr int KingWingBase = 12;
constexpr int KingWingStep = 3;
constexpr int KbnkDistanceBase = 10;
constexpr int MinorEndingBonus = 10;
constexpr int BishopPairEndingBonus = 5;
constexpr int KingNearPassedFactor = 3;
constexpr int KpkWonBonus = 500;
constexpr int KpkWinVsPawns = 24;
constexpr int KpkWinVsPieces = 12;
constexpr int RookPawnPenalty = 10;

// Packed piece counts (Material::counts) without the pawns; KingAndKnight
// and KingAndPawn come with the shared helpers.
constexpr int KingAndBishop = 0x100100;
constexpr int KingBishopKnight = 0x100110;
constexpr int KingTwoKnights = 0x100020;
constexpr int KingTwoBishops = 0x100200;
constexpr int PawnCountBits = 0xF;
constexpr int PieceCountBits = 0xFFFF0;

}  // namespace

void Evaluator::kingPawnEndgame(const Board& board, const PawnEntry& pawns, KingPawnEntry& e) {
  const int kings[2] = {board.kingSquare[White], board.kingSquare[Black]};
  e.kingSupport[White] = e.kingSupport[Black] = 0;
  e.kingPlace[White] = e.kingPlace[Black] = 0;
  e.kingWing[White] = e.kingWing[Black] = 0;
  e.kpkWins[White] = e.kpkWins[Black] = 0;

  const Bitboard all = board.pawns[White] | board.pawns[Black];
  if (!all.isClear()) {
    int place[2] = {KingEndgame[kings[White]], KingEndgame[kings[Black] ^ 56]};
    const bool kingSide = andNot(all, KingSideFiles).isClear();
    const bool queenSide = andNot(all, QueenSideFiles).isClear();
    if (kingSide || queenSide) {
      const Bitboard& wing = kingSide ? KingSideFiles : QueenSideFiles;
      for (int s = 0; s < 2; ++s) {
        place[s] += wing.isSet(kings[s]) ? KingOnPawnWing : -KingOnPawnWing;
        int nearest = 7;
        Bitboard walk = all;
        while (!walk.isClear()) {
          const int d = Distance[kings[s]][pop_square(walk)];
          if (d < nearest) nearest = d;
        }
        e.kingWing[s] = int8_t(KingWingBase - KingWingStep * nearest);
      }
    }
    e.kingPlace[White] = int8_t(place[White]);
    e.kingPlace[Black] = int8_t(place[Black]);
  }

  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    const int k = kings[s];
    const int kingRank = side_rank(s, k);
    Bitboard walk = pawns.data[s].passed;
    while (!walk.isClear()) {
      const int p = pop_square(walk);
      // kpk_probe answers 0 (no win) for a king off the board.
      if (kpk_probe(k, p, kings[o], s, board.side)) ++e.kpkWins[s];
      const int r = side_rank(s, p);
      const int fileGap = File(k) - File(p);
      if (fileGap == 1 || fileGap == -1) {
        if (r == 6 && kingRank >= 6) e.kingSupport[s] += KingSupportSixth;
        if (r == 7 && kingRank >= 7) e.kingSupport[s] += KingSupportSeventh;
      }
    }
  }
}

void Evaluator::endgameKingScore(const Board& board, const KingPawnEntry& e, const PawnData& d, int s,
                                 EvalTerms& t) {
  const int o = 1 - s;
  const int own = board.material[s].counts;
  const int other = board.material[o].counts;
  const int king = board.kingSquare[s];

  if (own == KingBishopKnight && bare_king(board, o)) {
    // Drive the bare king to a corner of the bishop's colour.
    const int bishop = first_square(board.bishops[s]);
    const int bare = board.kingSquare[o];
    t.endgame += KbnkTable[LightSquares.isSet(bishop) ? bare : FlipSquare[bare]];
    t.endgame += KbnkDistanceBase - Distance[board.kingSquare[White]][board.kingSquare[Black]];
  } else {
    const int ownPieces = own & ~PawnCountBits;
    const int otherPieces = other & ~PawnCountBits;
    const bool pawnsOnBothWings =
        meets(board.pawns[o], QueenSideFiles) && meets(board.pawns[o], KingSideFiles);
    if ((ownPieces == KingAndBishop && otherPieces == KingAndKnight) ||
        (ownPieces == KingBishopKnight && otherPieces == KingTwoKnights)) {
      if (pawnsOnBothWings) t.endgame += MinorEndingBonus;
    } else if (ownPieces == KingTwoBishops && otherPieces == KingBishopKnight) {
      if (pawnsOnBothWings) t.endgame += BishopPairEndingBonus;
    }
  }

  t.endgame += e.kingPlace[s] + e.kingWing[s] + e.kingSupport[s];

  const int kingRank = side_rank(s, king);
  Bitboard walk = d.passed;
  while (!walk.isClear()) {
    const int p = pop_square(walk);
    const int fileGap = File(king) - File(p);
    const int r = side_rank(s, p);
    if (fileGap >= -1 && fileGap <= 1 && kingRank >= r) t.endgame += KingNearPassedFactor * r;
  }

  const int wins = e.kpkWins[s];
  if (wins > 0) {
    if (own == KingAndPawn && bare_king(board, o)) {
      t.endgame += KpkWonBonus;
    } else if ((other & PieceCountBits) == 0) {
      t.endgame += KpkWinVsPawns * wins;
    } else {
      const int pieces = bit_count(board.knights[o] | board.bishops[o] | board.rooks[o] | board.queens[o]);
      if (pieces == 1 || pieces == 2) t.endgame += KpkWinVsPieces * wins;
    }
  }

  // Own pawns on a rook's rank that it has to guard.
  Bitboard rooks = board.rooks[s];
  while (!rooks.isClear()) {
    const int r = pop_square(rooks);
    if (!meets(board.pawns[s], RankMask[Rank(r)])) continue;  // spares the attack lookup
    Bitboard guarded = rook_attacks(r, board.allOccupied) & RankMask[Rank(r)] & board.pawns[s];
    int k = 1;
    while (!guarded.isClear()) {
      const int p = pop_square(guarded);
      if (!meets(board.pawns[s], PawnAttacks[p][s])) t.endgame -= RookPawnPenalty * k;
      ++k;
    }
  }
}
