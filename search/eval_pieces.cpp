// Piece terms of one side: piece-square values, mobility, outposts, rook
// files and the seventh rank, pins against the enemy king, bad bishops and
// the attack on the enemy king.
#include "core/board.h"
#include "search/eval.h"
#include "search/eval_util.h"

namespace {

// Piece-square tables, from White's side (Black reads 63 - square), rank 1
// first. The knight's endgame part is half of its midgame value.
constexpr int KnightPST[64] = {
    -18, -13, -13, -13, -13, -13, -13, -18, -8, 0,  4,  4,  4,  4,  0,  -8, -8, 4,  8,  4,  4,  8,
    4,   -8,  -8,  4,   4,   8,   8,   4,   4,  -8, -8, 6,  6,  12, 12, 6,  6,  -8, -6, 6,  10, 6,
    6,   10,  6,   -6,  -8,  0,   4,   4,   4,  4,  0,  -8, -8, 0,  0,  0,  0,  0,  0,  -8,
};

constexpr int BishopPST[64] = {
    -12, -12, -12, -12, -12, -12, -12, -12, 0, 8, 0, 6, 6, 0, 8, 0, 0, 0, 6, 6, 6, 6,
    0,   0,   0,   0,   6,   6,   6,   6,   0, 0, 0, 6, 6, 6, 6, 6, 6, 0, 0, 0, 6, 6,
    6,   6,   0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr int KnightOutpost[64] = {
    0,  0,  0, 0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0,  0,  0,  0, 0, 0, 0, 0,  0,
    0,  0,  0, 6, 15, 15, 15, 15, 6,  0,  0, 8, 25, 30, 30, 25, 8, 0, 0, 6, 15, 20,
    20, 15, 6, 0, 0,  0,  10, 10, 10, 10, 0, 0, 0,  0,  0,  0,  0, 0, 0, 0,
};

constexpr int BishopOutpost[64] = {
    0,  0,  0, 0, 0,  0,  0,  0,  0, 0, 0, 0, 0,  0,  0,  0,  0, 0, 0, 0, 0,  0,
    0,  0,  0, 4, 10, 10, 10, 10, 4, 0, 0, 6, 18, 20, 20, 18, 6, 0, 0, 4, 10, 14,
    14, 10, 4, 0, 0,  0,  0,  0,  0, 0, 0, 0, 0,  0,  0,  0,  0, 0, 0, 0,
};

// The knight's endgame part, KnightPST[i] / 2.
struct KnightHalfTable {
  int v[64];
  constexpr KnightHalfTable() : v() {
    for (int i = 0; i < 64; ++i) v[i] = KnightPST[i] / 2;
  }
};
constexpr KnightHalfTable KnightPSTHalf;

constexpr int KnightMobility[9] = {-12, -6, -2, 0, 2, 4, 6, 8, 10};
constexpr int RookMobility[16] = {-20, -10, -6, -3, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4};
// By attack units, at most 23.
constexpr int KingAttack[24] = {0,   6,   12,  18,  24,  33,  45,  57,  69,  81,  93,  105,
                                117, 129, 141, 153, 165, 177, 189, 201, 213, 222, 228, 234};
constexpr int MaxAttackUnits = 23;

constexpr int RookSeventhBonus = 40;
constexpr int RooksSeventhBonus = 120;  // with another own rook on the same rank
constexpr int RookOpenFileBonus = 15;
constexpr int RooksOpenFileBonus = 30;  // with another own rook above it on the file
constexpr int PinBonus = 15;
constexpr int QueenOutEarlyPenalty = 6;  // per minor piece still on the first rank
constexpr int BishopMobilityCap = 10;
constexpr int QueenMobilityCap = 14;
constexpr int CoverWeakLimit = -30;  // king cover below which attacks count more

// Units of attack on the enemy king's zone, by piece.
constexpr int KnightUnits = 2;
constexpr int BishopUnits = 2;
constexpr int RookUnits = 3;
constexpr int RookInZoneUnits = 2;
constexpr int RookXrayUnits = 2;
constexpr int QueenDiagUnits = 4;
constexpr int QueenLineUnits = 4;
constexpr int QueenLineAfterDiagUnits = 2;
constexpr int QueenBehindRookUnits = 4;

// Whether a piece on `from` pins one of `targets` against the king: the first
// target among the attacks that has the king straight behind it on the same
// line with nothing in between.
int pins_against_king(const Board& b, int from, Bitboard candidates, int king) {
  while (!candidates.isClear()) {
    const int t = pop_square(candidates);
    const int d = Directions[from][t];
    if (d == 0 || Directions[t][king] != d) continue;
    int sq = t + d;
    while (sq != king && b.contents[sq] == 0) sq += d;
    if (sq == king) return 1;
  }
  return 0;
}

}  // namespace

int Evaluator::outpostValue(const Board& board, int s, int square, int index, const int* values,
                            const Bitboard& ownPawnAttacks) {
  if (values[index] == 0 || meets(board.pawns[1 - s], OutpostMask[s][square])) return 0;
  return ownPawnAttacks.isSet(square) ? values[index] : values[index] / 2;
}

void Evaluator::pieceScore(const Board& board, int s, const PawnData& own, const PawnData& other,
                           int otherCover, EvalTerms& t, bool lowMaterial) const {
  const Bitboard pawnAttacks[2] = {pawn_attack_set(board.pawns[White], White),
                                   pawn_attack_set(board.pawns[Black], Black)};
  pieceTerms(board, s, own, other, pawnAttacks, otherCover, t, lowMaterial);
}

void Evaluator::pieceTerms(const Board& board, int s, const PawnData& own, const PawnData& other,
                           const Bitboard* pawnAttacks, int otherCover, EvalTerms& t,
                           bool lowMaterial) const {
  const int o = 1 - s;
  const int enemyKing = board.kingSquare[o];
  const Bitboard zone = KingZone[o][enemyKing];
  const Bitboard occ = board.allOccupied;
  const Bitboard empty = ~occ;
  const Bitboard& ownPawnAttacks = pawnAttacks[s];
  const Bitboard safe = andNot(empty, pawnAttacks[o]);  // empty and not attacked by o's pawns
  const Bitboard enemyPieces = andNot(board.occupied[o], board.pawns[o]);
  const Bitboard& ownRooks = board.rooks[s];
  int units = 0, pins = 0;

  Bitboard walk = board.knights[s];
  while (!walk.isClear()) {
    const int q = pop_square(walk);
    const int i = s == White ? q : 63 - q;
    const Bitboard attacks = KnightAttacks[q];
    t.midgame += KnightPST[i];
    t.endgame += KnightPSTHalf.v[i];
    t.unscaled += KnightMobility[bit_count(andNot(attacks & (enemyPieces | safe), board.occupied[s]))];
    t.unscaled += outpostValue(board, s, q, i, KnightOutpost, ownPawnAttacks);
    if (meets(attacks, zone)) units += KnightUnits;
  }

  walk = board.bishops[s];
  while (!walk.isClear()) {
    const int q = pop_square(walk);
    const int i = s == White ? q : 63 - q;
    const Bitboard attacks = bishop_attacks(q, occ);
    t.midgame += BishopPST[i];
    if (!lowMaterial) {
      if (meets(attacks, board.queens[s])) {
        // Bishop and queen on one diagonal: count the battery through the queen.
        if (meets(bishop_attacks(q, andNot(occ, board.queens[s])), zone)) units += BishopUnits;
      } else if (meets(attacks, zone)) {
        units += BishopUnits;
      }
    }
    t.unscaled += outpostValue(board, s, q, i, BishopOutpost, ownPawnAttacks);
    pins += pins_against_king(board, q, attacks & (board.knights[o] | board.rooks[o]), enemyKing);
    const int m = bit_count(attacks & safe);
    t.unscaled += m < BishopMobilityCap ? 3 * m - 12 : 18;
  }

  walk = ownRooks;
  while (!walk.isClear()) {
    const int q = pop_square(walk);
    const int f = File(q);
    const Bitboard attacks = rook_attacks(q, occ);
    if (side_rank(s, q) == 7 &&
        (side_rank(o, enemyKing) == 1 || meets(board.pawns[s], RankMask[s == White ? 1 : 6]))) {
      // Two rooks on the seventh rank are worth far more than one.
      t.unscaled += meets(attacks & RankMask[Rank(q)], ownRooks) ? RooksSeventhBonus : RookSeventhBonus;
    }
    if (!meets(board.pawns[s], FileMask[f]) &&
        (!meets(board.pawns[o], FileMask[f]) || (other.weakFiles & (1 << f)))) {
      t.unscaled += meets(attacks & FileUp[q], ownRooks) ? RooksOpenFileBonus : RookOpenFileBonus;
    }
    // Mobility through own rooks and queens behind or in front.
    // With no own rook or queen among the squares it reaches, seeing through
    // them changes nothing: the second lookup is spared.
    const Bitboard xray = meets(attacks, ownRooks | board.queens[s])
                              ? rook_attacks(q, andNot(occ, ownRooks | board.queens[s]))
                              : attacks;
    t.unscaled += RookMobility[bit_count(xray & safe)];
    if (!lowMaterial && meets(xray, zone)) {
      units += RookUnits;
      if (zone.isSet(q)) units += RookInZoneUnits;
      if ((xray & zone) != (attacks & zone)) units += RookXrayUnits;
    }
    pins += pins_against_king(board, q, attacks & (board.knights[o] | board.bishops[o]), enemyKing);
  }

  walk = board.queens[s];
  while (!walk.isClear()) {
    const int q = pop_square(walk);
    const Bitboard diag = bishop_attacks(q, occ);
    const Bitboard line = rook_attacks(q, occ);
    const bool diagHit = meets(diag, zone);
    if (diagHit) units += QueenDiagUnits;
    pins += pins_against_king(board, q, diag & (board.knights[o] | board.rooks[o]), enemyKing);
    if (!lowMaterial) {
      if (side_rank(s, q) > 3) {
        // Developing the queen before the minor pieces.
        const Bitboard home = RankMask[s == White ? 0 : 7];
        t.midgame -= QueenOutEarlyPenalty * bit_count((board.knights[s] | board.bishops[s]) & home);
      }
      if (meets(line, zone)) {
        units += diagHit ? QueenLineAfterDiagUnits : QueenLineUnits;
      } else if (meets(line, ownRooks)) {
        if (meets(rook_attacks(q, andNot(occ, ownRooks | board.queens[s])), zone))
          units += QueenBehindRookUnits;
      }
    }
    pins += pins_against_king(board, q, line & (board.knights[o] | board.bishops[o]), enemyKing);
    const int m = bit_count(diag & safe) + bit_count(line & safe);
    t.unscaled += m < QueenMobilityCap ? 2 * (m - 7) : 14;
  }

  // A lone bishop hemmed in by its own pawns on its colour.
  if (single_square(board.bishops[s])) {
    const bool light = LightSquares.isSet(first_square(board.bishops[s]));
    const int same = light ? own.lightPawns : own.darkPawns;
    const int opposite = light ? own.darkPawns : own.lightPawns;
    if (same + opposite > 4 && opposite + 2 < same) {
      const int c = 6 * (opposite - same) + 12;
      t.midgame += c;
      t.endgame += 2 * c;
    }
  }

  if (!lowMaterial) {
    int u = units + bit_count(board.pawns[s] & ExtendedZone[o][enemyKing]);
    if (u > MaxAttackUnits) u = MaxAttackUnits;
    int a = KingAttack[u] + PinBonus * pins;
    if (otherCover < CoverWeakLimit && a != 0) {
      // A poorly covered king suffers more from the same attack.
      const int boosted = int(float(a) * 1.5f);
      const int limit = (90 - otherCover) * a / 120;
      a = boosted < limit ? boosted : limit;
    }
    t.midgame += a;
  }
  t.endgame += PinBonus * pins;
}
