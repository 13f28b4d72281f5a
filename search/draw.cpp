// Draw detection (repetition, fifty-move rule, insufficient material, known
// drawn endings) and the score of king and pawn against king.
#include "core/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/eval_util.h"
#include "search/scoring.h"

namespace {

// Material values (PieceValues, king included) that bound the tests.
constexpr int KingAndMinorValue = 3525;  // 3200 + 325
// Above this no known drawn ending applies: it admits king, knight or bishop
// and nothing else (3525), and king with up to three pawns, but not king,
// bishop and pawn (3625).
constexpr int TheoreticalDrawValue = 3550;
constexpr int FiftyMovePlies = 100;

inline bool has_pawns(const Board& b) { return !(b.pawns[White] | b.pawns[Black]).isClear(); }

bool insufficient(const Board& b) {
  if (has_pawns(b)) return false;
  if (b.material[White].value > KingAndMinorValue || b.material[Black].value > KingAndMinorValue)
    return false;
  if (bare_king(b, White) || bare_king(b, Black)) return true;
  // One minor piece each: only bishops on squares of one colour cannot mate.
  const Bitboard& w = b.bishops[White];
  const Bitboard& k = b.bishops[Black];
  if (w.isClear() || k.isClear()) return false;
  const Bitboard both = w | k;
  return andNot(both, Evaluator::LightSquares).isClear() || andNot(both, Evaluator::DarkSquares).isClear();
}

}  // namespace

int Board::insufficientMaterial() const { return insufficient(*this) ? 1 : 0; }

int Board::isRepetitionDraw() const { return repetitionCount() > 1 ? 1 : 0; }

int Board::isTheoreticalDraw() const {
  if (material[White].value > TheoreticalDrawValue || material[Black].value > TheoreticalDrawValue) return 0;
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    if (material[s].counts == KingAndPawn && bare_king(*this, o)) {
      // A rook pawn that the bitbase does not score as a win.
      if (!meets(pawns[s], Evaluator::RookFiles)) return 0;
      const int pawn = first_square(pawns[s]);
      const int strong = kingSquare[s], weak = kingSquare[o];
      if (!valid_square(strong) || !valid_square(weak) || Rank(pawn) < 1 || Rank(pawn) > 6) return 0;
      return kpk_probe(strong, pawn, weak, s, side) == 0 ? 1 : 0;
    }
  }
  for (int s = 0; s < 2; ++s) {
    if (material[s].counts == KingAndKnight && bare_king(*this, 1 - s)) return 1;
  }
  return 0;
}

int Board::isDrawByRule() const {
  if (repetitionCount() > 1) return 1;
  return insufficientMaterial();
}

int Board::isStaticDraw() const {
  if (repetitionCount() > 1 || insufficient(*this)) return 1;
  return isTheoreticalDraw();
}

int Board::isDraw(int* repetitions, int ply) const {
  int unused;
  if (!repetitions) repetitions = &unused;
  *repetitions = 0;
  // Near the root a position must have occurred twice before, deeper once.
  const int needed = ply <= 2 ? 2 : 1;
  const int plies = state.reversiblePlies;
  // The list may have been trimmed: never look before its oldest entry.
  const int held = repListCount() - 1;
  const int reach = plies < held ? plies : held;
  const HashCode current = state.hashCode;
  const HashCode* last = repListTop - 1;
  for (int d = 2; d <= reach; d += 2) {
    if (last[-d] == current && ++*repetitions == needed) return 1;
  }
  if (plies >= FiftyMovePlies) return 1;
  if (material[White].value > TheoreticalDrawValue || material[Black].value > TheoreticalDrawValue) return 0;
  if (repetitionCount() > 1) return 1;
  if (insufficient(*this)) return 1;
  return isTheoreticalDraw();
}

int Board::kpkScore() const {
  for (int s = 0; s < 2; ++s) {
    const int o = 1 - s;
    if (material[s].counts != KingAndPawn || !bare_king(*this, o)) continue;
    const int pawn = first_square(pawns[s]);
    const int strong = kingSquare[s], weak = kingSquare[o];
    // Only positions the bitbase can hold.
    if (!valid_square(pawn) || !valid_square(strong) || !valid_square(weak) || Rank(pawn) < 1 ||
        Rank(pawn) > 6) {
      return NoScore;
    }
    if (kpk_probe(strong, pawn, weak, s, side) == 0) return 0;
    const int pawnRank = side_rank(s, pawn);
    const int kingRank = side_rank(s, strong);
    int score = 500 + Evaluator::PassedBonus[pawnRank];
    const int fileGap = File(strong) - File(pawn);
    if (fileGap >= -1 && fileGap <= 1 && kingRank > pawnRank)
      score += 3;
    else if (kingRank <= pawnRank)
      score += 2 * (4 - pawnRank);
    score -= 4 * Evaluator::Distance[strong][pawn];
    return side == s ? score : -score;
  }
  return NoScore;
}
