// Pawn structure, king cover and the passed-pawn terms of the evaluation.
#include <initializer_list>

#include "core/board.h"
#include "search/eval.h"
#include "search/eval_util.h"

// By rank counted from the pawn's side, index 1..8.
const int Evaluator::PassedBonus[9] = {0, 0, 10, 18, 30, 45, 90, 150, 0};

namespace {

constexpr int DoubledPenalty[8] = {-8, -12, -16, -16, -16, -16, -12, -8};  // by file
constexpr int CandidateBonus[9] = {0, 0, 0, 5, 9, 15, 22, 45, 0};
constexpr int ConnectedBonus[9] = {0, 0, 10, 12, 15, 25, 40, 75, 0};
constexpr int BlockedPassed[9] = {0, 0, 3, 6, 10, 11, 22, 30, 0};
constexpr int IsolatedPenalty = 10;
constexpr int AdjacentPassedBonus = 12;
constexpr int CentrePawnValue = 5;
constexpr int WeakOnOpenFilePenalty = 10;
constexpr int BlockedCentrePawnPenalty = 8;
constexpr int RookBehindPassedBonus = 10;
constexpr int RookBesidePassedBonus = 10;

// Endgame bonus of a passed pawn by its rank (passedExtra). The passed-pawn
// bonus proper is shared by both game phases; this extra part grows steeply
// toward promotion, where a passed pawn costs the defender most once the
// pieces are gone.
constexpr int PassedExtraBonus[9] = {0, 0, 0, 0, 4, 8, 14, 20, 0};

// Pawn cover weights: pawns beside, in front of and two ranks ahead of the
// king; 57 is what a full row of three pawns in front is worth.
constexpr int CoverBeside = 14;
constexpr int CoverFront = 19;
constexpr int CoverFar = 9;
constexpr int FullCover = 57;

}  // namespace

int Board::pawnCoverScore(int s, int square) const {
  const Bitboard& p = pawns[s];
  const int cover = CoverBeside * bit_count(p & Evaluator::ShieldBeside[s][square]) +
                    CoverFront * bit_count(p & Evaluator::ShieldFront[s][square]) +
                    CoverFar * bit_count(p & Evaluator::ShieldFar[s][square]) - FullCover;
  return cover < 0 ? cover : 0;
}

void Evaluator::calcKingCover(const Board& board, int s, KingCoverEntry& entry) {
  int k = board.kingSquare[s];
  // A king in the corner is covered like one on the knight's file.
  const int corner = s == White ? 0 : 56;
  if (k == corner)
    k = corner + 1;
  else if (k == corner + 7)
    k = corner + 6;
  if (File(k) == 3 || File(k) == 4) {
    // An uncastled king: the average of both wings and where it stands.
    const int rankBase = k & 56;
    entry.cover = (board.pawnCoverScore(s, rankBase + 6) + board.pawnCoverScore(s, rankBase + 1) +
                   board.pawnCoverScore(s, k)) /
                  3;
  } else {
    entry.cover = board.pawnCoverScore(s, k);
  }
}

void Evaluator::calcPawnData(const Board& board, int s, PawnData& d) {
  if (s == White)
    pawnDataOf<White>(board, d);
  else
    pawnDataOf<Black>(board, d);
}

template <int s>
void Evaluator::pawnDataOf(const Board& board, PawnData& d) {
  constexpr int o = 1 - s;
  const Bitboard own = board.pawns[s];
  const Bitboard enemy = board.pawns[o];
  // Sums in full ints here; the entry keeps them narrow.
  int passedScore = 0, doubledScore = 0, isolatedScore = 0, darkPawns = 0;
  int weakFiles = 0, weakOnOpenFiles = 0, passedFiles = 0;
  Bitboard passedSet;

  Bitboard walk = own;
  while (!walk.isClear()) {
    const int q = pop_square(walk);
    const int f = File(q);
    const int r = side_rank(s, q);
    darkPawns += SquareShade[q] ? 1 : 0;

    const bool isolated = !meets(own, AdjacentFiles[q]);
    const bool supportless = !meets(own, SupportMask[s][q]);
    bool passed = !meets(enemy, PassedMask[s][q]);
    const Bitboard front = own & file_ahead(s, q);
    const bool doubled = !front.isClear();
    if (doubled) {
      doubledScore += DoubledPenalty[f] * (bit_count(front) == 1 ? 1 : 2);
      passed = false;  // only the frontmost pawn of a file can be passed
    }

    bool backward = false;
    if (isolated && (doubled || !passed)) {
      isolatedScore -= IsolatedPenalty;
    } else {
      if (r <= 5) {
        // r <= 5 keeps the square ahead on the board.
        const int ahead = square_ahead(s, q);
        if (!enemy.isSet(ahead) && !meets(own, PawnAttacks[q][s])) {
          backward = bit_count(own & PawnAttacks[ahead][s]) < bit_count(enemy & PawnAttacks[ahead][o]);
        }
      }
      if (passed) {
        passedScore += PassedBonus[r];
        passedSet.set(q);
        passedFiles |= 1 << f;
        continue;
      }
    }

    if (isolated || supportless || backward) {
      weakFiles |= 1 << f;
      if (!meets(enemy, FileMask[f])) ++weakOnOpenFiles;
    }

    // Candidate: a single enemy pawn in the way, on another file, and every
    // enemy pawn on that file faces an own pawn behind it.
    const Bitboard stoppers = enemy & PassedMask[s][q];
    if (bit_count(stoppers) == 1) {
      const int e = first_square(stoppers);
      if (File(e) != f) {
        bool challenged = true;
        Bitboard onFile = enemy & FileMask[File(e)];
        while (!onFile.isClear()) {
          const int x = pop_square(onFile);
          if (!meets(own, file_behind(s, x))) {
            challenged = false;
            break;
          }
        }
        if (challenged) passedScore += CandidateBonus[r];
      }
    }
  }

  int passedExtra = 0;
  walk = passedSet;
  while (!walk.isClear()) {
    const int p = pop_square(walk);
    const int r = side_rank(s, p);
    if (meets(passedSet, ConnectedMask[s][p]))
      passedScore += ConnectedBonus[r];
    else if (meets(passedSet, AdjacentFiles[p]))
      passedScore += AdjacentPassedBonus;
    passedExtra += PassedExtraBonus[r];
  }

  const int pawns = bit_count(own);
  d.passed = passedSet;
  d.weakFiles = uint8_t(weakFiles);
  d.weakOnOpenFiles = uint8_t(weakOnOpenFiles);
  d.pawnFiles = uint8_t(file_set(own));
  d.passedFiles = uint8_t(passedFiles);
  d.passedScore = int16_t(passedScore);
  d.centreScore = int16_t(CentrePawnValue * bit_count(own & CentreSquares) +
                          CentrePawnValue * bit_count(andNot(CentreSquares & pawn_attack_set(own, s), own)));
  d.passedExtra = int16_t(passedExtra);
  d.doubledScore = int16_t(doubledScore);
  d.isolatedScore = int16_t(isolatedScore);
  d.lightPawns = uint8_t(pawns - darkPawns);
  d.darkPawns = uint8_t(darkPawns);
  d.outsidePassed = 0;
}

void Evaluator::setOutsidePassedFlags(PawnEntry& entry) {
  const int files = entry.data[White].pawnFiles | entry.data[Black].pawnFiles;
  entry.data[White].outsidePassed = OutsidePassed[entry.data[White].passedFiles][files];
  entry.data[Black].outsidePassed = OutsidePassed[entry.data[Black].passedFiles][files];
}

void Evaluator::calcPawnEntry(const Board& board, PawnEntry& entry) {
  calcPawnData(board, White, entry.data[White]);
  calcPawnData(board, Black, entry.data[Black]);
  setOutsidePassedFlags(entry);
  entry.key = board.pawnHash[White] ^ board.pawnHash[Black];
}

PawnEntry& Evaluator::getPawnEntry(const Board& board) {
  const uint64_t key = board.pawnHash[White] ^ board.pawnHash[Black];
  if (!pawnCache) {
    calcPawnEntry(board, spareEntry);
    return spareEntry;
  }
  PawnEntry& entry = pawnCache[uint32_t(key) & (PawnCacheSize - 1)];
  if (entry.key != key) calcPawnEntry(board, entry);
  return entry;
}

void Evaluator::passedPawnScore(const Board& board, int s, const PawnData& d, EvalTerms& t) {
  if (s == White)
    passedPawnTermsOf<White>(board, d, t);
  else
    passedPawnTermsOf<Black>(board, d, t);
}

template <int s>
void Evaluator::passedPawnTermsOf(const Board& board, const PawnData& d, EvalTerms& t) {
  constexpr int o = 1 - s;
  t.midgame = d.doubledScore + 2 * d.centreScore + d.isolatedScore;
  t.endgame = 3 * d.isolatedScore / 2 + 3 * d.doubledScore / 2 + d.passedExtra;

  if (!(board.rooks[o] | board.queens[o]).isClear()) {
    t.unscaled -= WeakOnOpenFilePenalty * d.weakOnOpenFiles;
  }

  // Centre pawns on their home squares blocked by an own piece.
  const int ownPawn = MakePiece(Pawn, s);
  const int homeD = s == White ? 11 : 51, homeE = s == White ? 12 : 52;
  const int step = s == White ? 8 : -8;
  for (int home : {homeD, homeE}) {
    const int blocker = board.contents[home + step];
    if (board.contents[home] == ownPawn && blocker != 0 && PieceColor(blocker) == s &&
        TypeOfPiece(blocker) != Pawn) {
      t.midgame -= BlockedCentrePawnPenalty;
    }
  }

  int m = d.passedScore;
  const Bitboard& ownRooks = board.rooks[s];
  Bitboard walk = d.passed;
  while (!walk.isClear()) {
    const int p = pop_square(walk);
    const int r = side_rank(s, p);
    const int f = File(p);
    const int ahead = square_ahead(s, p);
    if (ahead != InvalidSquare && board.contents[ahead] != 0 && PieceColor(board.contents[ahead]) == o) {
      m -= BlockedPassed[r];
    }
    // The nearest pieces in front of and behind the pawn on its file, by bit
    // scans instead of a rook lookup; InvalidSquare where there is none.
    const int up = first_square(FileUp[p] & board.allOccupied);
    const int down = last_square(FileDown[p] & board.allOccupied);
    const int inFront = s == White ? up : down;
    const int behind = s == White ? down : up;
    // An own piece standing in front of its own passed pawn.
    if (inFront != InvalidSquare && board.occupied[s].isSet(inFront)) m -= 5 * (r - 1);

    if (meets(ownRooks, FileMask[f])) {
      if (behind != InvalidSquare && ownRooks.isSet(behind)) m += RookBehindPassedBonus;
      if (r == 7) {
        // Rooks on the neighbouring files guarding the pawn's path from the side.
        for (int nf : {f + 1, f - 1}) {
          if (nf < 0 || nf > 7 || !meets(ownRooks, FileMask[nf])) continue;
          const int beside = MakeSquare(nf, Rank(p));
          if (ownRooks.isSet(beside) ||
              meets(rook_attacks(beside, board.allOccupied) & FileMask[nf], ownRooks)) {
            t.unscaled += RookBesidePassedBonus;
          }
        }
      }
    }
  }
  t.midgame += m / 2;
  t.endgame += m;
}
