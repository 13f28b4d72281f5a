// The evaluation's masks and tables, built once at start-up by initTables.
#include <cstring>

#include "core/attacks.h"
#include "search/eval.h"

Bitboard Evaluator::ShieldBeside[2][64];
Bitboard Evaluator::ShieldFront[2][64];
Bitboard Evaluator::ShieldFar[2][64];
Bitboard Evaluator::SupportMask[2][64];
Bitboard Evaluator::PassedMask[2][64];
Bitboard Evaluator::ConnectedMask[2][64];
Bitboard Evaluator::AdjacentFiles[64];
Bitboard Evaluator::OutpostMask[2][64];
Bitboard Evaluator::KingZone[2][64];
Bitboard Evaluator::ExtendedZone[2][64];
Bitboard Evaluator::CentreSquares;
Bitboard Evaluator::LightSquares;
Bitboard Evaluator::DarkSquares;
Bitboard Evaluator::QueenSideFiles;
Bitboard Evaluator::KingSideFiles;
// a- and h-files, a constant so that it is valid during static initialisation.
const Bitboard Evaluator::RookFiles = Bitboard(0x81818181u, 0x81818181u);
int Evaluator::Distance[64][64];
uint8_t Evaluator::OutsidePassed[256][256];

namespace {

// A square from file (0..7) and rank (0..7) indices; off-board coordinates are
// simply left out of the masks.
inline bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

inline void add_square(Bitboard& b, int file, int rank) {
  if (on_board(file, rank)) b.set(MakeSquare(file, rank));
}

// Rank index of the square seen from a side: 0 = the side's first rank.
inline int relative_rank(int side, int rank) { return side == White ? rank : 7 - rank; }
// Rank index that lies n ranks ahead of rank for that side.
inline int rank_ahead(int side, int rank, int n) { return side == White ? rank + n : rank - n; }

int lowest_file(int set) { return __builtin_ctz(unsigned(set)); }
int highest_file(int set) { return 31 - __builtin_clz(unsigned(set)); }

// A passed pawn of `passed` is an outside passed pawn among the pawns on the
// files of `pawnFiles` when no other pawn stands on its side of the board or
// within two files of it, while pawns stand on the other wing.
int outside_passed(int passed, int pawnFiles) {
  if (!passed || !pawnFiles) return 0;
  const int low = lowest_file(passed);
  const int high = highest_file(passed);
  if (low <= 3) {
    const int below = (1 << low) - 1;
    const int near = (1 << (low + 1)) | (1 << (low + 2));
    if ((pawnFiles & 0xF0) && !(pawnFiles & below) && !(pawnFiles & near & 0xFF)) return 1;
  }
  if (high >= 4) {
    const int above = 0xFF & ~((2 << high) - 1);
    const int near = (1 << (high - 1)) | (1 << (high - 2));
    if ((pawnFiles & 0x0F) && !(pawnFiles & above) && !(pawnFiles & near)) return 1;
  }
  return 0;
}

struct StaticInit {
  StaticInit() { evaluation_static_init(); }
};
StaticInit static_init;

}  // namespace

void evaluation_static_init() {
  for (int s = 0; s < 2; ++s) {
    for (int sq = 0; sq < 64; ++sq) {
      Evaluator::ShieldBeside[s][sq] = Evaluator::ShieldFront[s][sq] = Bitboard();
      Evaluator::ShieldFar[s][sq] = Evaluator::SupportMask[s][sq] = Bitboard();
      Evaluator::PassedMask[s][sq] = Evaluator::ConnectedMask[s][sq] = Bitboard();
      Evaluator::OutpostMask[s][sq] = Evaluator::KingZone[s][sq] = Bitboard();
      Evaluator::ExtendedZone[s][sq] = Bitboard();
    }
  }
  for (int sq = 0; sq < 64; ++sq) Evaluator::AdjacentFiles[sq] = Bitboard();
  Evaluator::CentreSquares = Evaluator::LightSquares = Evaluator::DarkSquares = Bitboard();
  Evaluator::QueenSideFiles = Evaluator::KingSideFiles = Bitboard();
  std::memset(Evaluator::Distance, 0, sizeof(Evaluator::Distance));
  std::memset(Evaluator::OutsidePassed, 0, sizeof(Evaluator::OutsidePassed));
}

void Evaluator::initTables() {
  // Square colours.
  LightSquares = DarkSquares = Bitboard();
  for (int sq = 0; sq < 64; ++sq) {
    if (SquareShade[sq])
      DarkSquares.set(sq);
    else
      LightSquares.set(sq);
  }

  // Masks by side and square.
  for (int sq = 0; sq < 64; ++sq) {
    const int f = File(sq), r = Rank(sq);
    Bitboard adjacent;
    for (int rr = 0; rr < 8; ++rr) {
      add_square(adjacent, f - 1, rr);
      add_square(adjacent, f + 1, rr);
    }
    AdjacentFiles[sq] = adjacent;

    for (int s = 0; s < 2; ++s) {
      const int rel = relative_rank(s, r);  // 0 = own first rank
      Bitboard beside, front, far, support, passed, connected, outpost;

      add_square(beside, f - 1, r);
      add_square(beside, f + 1, r);
      for (int df = -1; df <= 1; ++df) add_square(front, f + df, rank_ahead(s, r, 1));
      for (int df = -1; df <= 1; ++df) {
        if (df == 0 && rel > 1) continue;
        add_square(far, f + df, rank_ahead(s, r, 2));
      }
      // From the side's second rank up to this rank.
      for (int rr = 0; rr < 8; ++rr) {
        const int relRR = relative_rank(s, rr);
        if (relRR >= 1 && relRR <= rel) {
          add_square(support, f - 1, rr);
          add_square(support, f + 1, rr);
        }
        // Ahead of this rank up to the side's seventh rank.
        if (relRR > rel && relRR <= 6) {
          for (int df = -1; df <= 1; ++df) add_square(passed, f + df, rr);
          add_square(outpost, f - 1, rr);
          add_square(outpost, f + 1, rr);
        }
      }
      add_square(connected, f + 1, r);
      add_square(connected, f - 1, rank_ahead(s, r, -1));
      add_square(connected, f + 1, rank_ahead(s, r, -1));

      ShieldBeside[s][sq] = beside;
      ShieldFront[s][sq] = front;
      ShieldFar[s][sq] = far;
      SupportMask[s][sq] = support;
      PassedMask[s][sq] = passed;
      ConnectedMask[s][sq] = connected;
      OutpostMask[s][sq] = outpost;

      // King zone: the king's square and the block around it, moved off the
      // edge file toward the centre, plus the row two ranks ahead while the
      // king is not far advanced.
      const int cf = f == 0 ? 1 : (f == 7 ? 6 : f);
      const int centre = MakeSquare(cf, r);
      Bitboard zone = KingAttacks[centre] | SquareMask[sq];
      if (rel + 1 <= 6) {
        for (int df = -1; df <= 1; ++df) add_square(zone, cf + df, rank_ahead(s, r, 2));
      }
      KingZone[s][sq] = zone;

      // Extended zone: each zone square adds the two squares in front of it on
      // its file, so that pawns advancing against the king count as storming
      // pawns before they reach the zone itself.
      Bitboard extended = zone;
      Bitboard walk = zone;
      while (!walk.isClear()) {
        const int z = first_square(walk);
        walk.clear(z);
        add_square(extended, File(z), rank_ahead(s, Rank(z), 1));
        add_square(extended, File(z), rank_ahead(s, Rank(z), 2));
      }
      ExtendedZone[s][sq] = extended;
    }
  }

  // Distances and the wings and the centre.
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const int df = File(a) > File(b) ? File(a) - File(b) : File(b) - File(a);
      const int dr = Rank(a) > Rank(b) ? Rank(a) - Rank(b) : Rank(b) - Rank(a);
      Distance[a][b] = df > dr ? df : dr;
    }
  }
  QueenSideFiles = FileMask[0] | FileMask[1] | FileMask[2] | FileMask[3];
  KingSideFiles = FileMask[4] | FileMask[5] | FileMask[6] | FileMask[7];
  CentreSquares = SquareMask[27] | SquareMask[28] | SquareMask[35] | SquareMask[36];

  // Outside passed pawns.
  std::memset(OutsidePassed, 0, sizeof(OutsidePassed));
  for (int p = 1; p < 256; ++p) {
    for (int a = 1; a < 256; ++a) OutsidePassed[p][a] = uint8_t(outside_passed(p, a));
  }
}
