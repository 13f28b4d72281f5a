// The evaluation treats both colours alike and its caches never change a
// result: a position and its colour-flipped mirror evaluate the same, with
// cold and with warm caches, over the standard perft positions and positions
// reached from them by random legal play.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/movegen.h"
#include "eval_test_env.h"

namespace {

// The perft test positions (initial position, "Kiwipete", positions 3 to 6
// and the mirrored position 4).
const char* const base_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    // Endgames that reach the king/pawn, KPK and minor-piece terms.
    "8/8/4k3/8/2P5/8/4K3/8 w - - 0 1",
    "8/5k2/8/8/8/8/1P3K2/8 b - - 0 1",
    "8/8/8/3k4/8/8/2BNK3/8 w - - 0 1",
    "6k1/5ppp/8/8/8/2B5/5PPP/2N3K1 w - - 0 1",
    "r5k1/1P3ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
};

// Positions from random legal play: every base position and the positions
// of a fixed-seed random game from it.
std::vector<Board> sample_positions(int plies) {
  std::vector<Board> out;
  std::mt19937 rng(20240611u);
  for (const char* fen : base_positions) {
    Board b = board_from(fen);
    out.push_back(b);
    for (int ply = 0; ply < plies; ++ply) {
      Move legal[MaxMoves];
      const int n = generate_legal_moves(b, legal);
      if (n == 0) break;
      b.doMove(legal[rng() % unsigned(n)]);
      out.push_back(b);
    }
  }
  return out;
}

class EvalSymmetry : public EvalTest {};

TEST_F(EvalSymmetry, FlippedPositionsEvaluateAlike) {
  const std::vector<Board> positions = sample_positions(120);
  ASSERT_GT(positions.size(), 500u);
  Evaluator ev;
  ev.clearHashTables();
  for (const Board& b : positions) {
    const Board f = flipped(b);
    EXPECT_EQ(Evaluator::materialScore(b), Evaluator::materialScore(f)) << fen_of(b, 0);
    EXPECT_EQ(ev.evaluateFull(b), ev.evaluateFull(f)) << fen_of(b, 0);
  }
  // With narrow windows the answer may be a lazy bound, but the same one for
  // both colours. One pass per window over cleared caches: a position met
  // again within the pass is answered from the cache with the same window.
  const int windows[][2] = {{-50, 50}, {300, 301}, {-700, -600}};
  for (const auto& w : windows) {
    ev.clearHashTables();
    for (const Board& b : positions) {
      EXPECT_EQ(ev.evaluate(b, w[0], w[1]), ev.evaluate(flipped(b), w[0], w[1]))
          << fen_of(b, 0) << " window " << w[0] << ".." << w[1];
    }
  }
}

TEST_F(EvalSymmetry, RooksOnTheSeventhScoreAlikeForBothColours) {
  // Doubled rooks earn the seventh-rank bonus by seeing each other along the
  // rank, for White and Black alike.
  const char* fens[] = {
      "k7/7R/8/8/8/8/P7/4K2R w - - 0 1",
      "3k4/R6R/8/8/8/8/P7/4K3 w - - 0 1",
      "4k3/R4R2/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/RR6/8/8/8/8/8/4K3 w - - 0 1",
  };
  Evaluator ev;
  for (const char* fen : fens) {
    const Board b = board_from(fen);
    const Board f = flipped(b);
    PawnEntry pb, pf;
    Evaluator::calcPawnEntry(b, pb);
    Evaluator::calcPawnEntry(f, pf);
    EvalTerms tw = {0, 0, 0}, tb = {0, 0, 0};
    ev.pieceScore(b, White, pb.data[White], pb.data[Black], 0, tw, false);
    ev.pieceScore(f, Black, pf.data[Black], pf.data[White], 0, tb, false);
    expect_terms(tb, tw, fen);
  }
}

TEST_F(EvalSymmetry, CachesDoNotChangeResults) {
  const std::vector<Board> positions = sample_positions(80);
  Evaluator ev;
  ev.clearHashTables();
  std::vector<int> cold;
  for (const Board& b : positions) cold.push_back(ev.evaluateFull(b));
  // Warm: every cache now holds these positions.
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(ev.evaluateFull(positions[i]), cold[i]);
  // A fresh evaluator (zero-filled caches) with the shared cache cleared.
  Evaluator fresh;
  fresh.clearHashTables();
  Evaluator other;  // never cleared: its zero-filled caches must not answer
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(fresh.evaluateFull(positions[i]), cold[i]);
  position_cache.clear();
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(other.evaluateFull(positions[i]), cold[i]);
  // Lazy bounds cached by narrow windows do not leak into full evaluations.
  ev.clearHashTables();
  for (const Board& b : positions) ev.evaluate(b, 2000, 2001);
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(ev.evaluateFull(positions[i]), cold[i]);
}

TEST_F(EvalSymmetry, PawnDataMirrorsWithTheBoard) {
  for (const Board& b : sample_positions(60)) {
    const Board f = flipped(b);
    PawnEntry pb, pf;
    Evaluator::calcPawnEntry(b, pb);
    Evaluator::calcPawnEntry(f, pf);
    for (int s = 0; s < 2; ++s) {
      const PawnData& x = pb.data[s];
      const PawnData& y = pf.data[1 - s];
      EXPECT_EQ(x.passedScore, y.passedScore) << fen_of(b, 0);
      EXPECT_EQ(x.centreScore, y.centreScore);
      EXPECT_EQ(x.doubledScore, y.doubledScore);
      EXPECT_EQ(x.isolatedScore, y.isolatedScore);
      EXPECT_EQ(x.weakFiles, y.weakFiles);
      EXPECT_EQ(x.weakOnOpenFiles, y.weakOnOpenFiles);
      EXPECT_EQ(x.passedFiles, y.passedFiles);
      EXPECT_EQ(x.outsidePassed, y.outsidePassed);
      EXPECT_EQ(x.passedExtra, y.passedExtra);
      EXPECT_EQ(bit_count(x.passed), bit_count(y.passed));
    }
  }
}

}  // namespace
