#include "core/movepick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/killers.h"
#include "core/see.h"
#include "search/node.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::board_from;
using test_support::fen_of;

class PickerEnv : public ::testing::Environment {
 public:
  void SetUp() override { test_support::init_core_tables(); }
};
const auto* const env = ::testing::AddGlobalTestEnvironment(new PickerEnv);

Move mv(const Board& b, int from, int to, int promo = 0) { return build_move(b, from, to, promo); }

// a1 = 0 ... h8 = 63.
constexpr int sq(const char* s) { return (s[0] - 'a') + 8 * (s[1] - '1'); }

std::vector<Move> drain(MoveGenerator& g, bool evasions) {
  std::vector<Move> out;
  for (int guard = 0; guard < 4 * MaxMoves; ++guard) {
    Move m = evasions ? g.nextEvasion() : g.nextMove();
    if (IsNull(m)) return out;
    out.push_back(m);
  }
  ADD_FAILURE() << "hand-out does not end";
  return out;
}

bool tried(Move m) { return (MoveFlags(m) & MoveTried) != 0; }
bool quiet(Move m) { return Capture(m) == 0 && PromoteTo(m) == 0; }

int count_of(const std::vector<Move>& list, Move m, bool includeTried = false) {
  int n = 0;
  for (Move x : list)
    if (MovesEqual(x, m) && (includeTried || !tried(x))) ++n;
  return n;
}

// Gain by which the picker orders its good captures: the oracle of the stage
// walk below, which checks the picker's order against it.
int capture_gain(const Board& b, Move m) {
  if (Capture(m) == 0) return PieceValues[PromoteTo(m)] - 100;
  int gain = PieceValues[Capture(m)] - PieceValues[TypeOfPiece(b.contents[StartSquare(m)])];
  if (gain <= 0) return see(b, m);
  return PromoteTo(m) ? gain + PieceValues[PromoteTo(m)] - 100 : gain;
}

// ---------------------------------------------------------------------------
// Every move of every node, through the picker.

struct PerftRow {
  const char* name;
  const char* fen;
  int depth;
  uint64_t nodes;
};

const PerftRow PerftRows[] = {
    {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"cpw-pos3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
    {"cpw-pos4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"cpw-pos4-mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467},
    {"cpw-pos5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"cpw-pos6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
};

void PrintTo(const PerftRow& row, std::ostream* out) { *out << row.name << " depth " << row.depth; }

uint64_t generator_perft(Board& b, int depth, int ply, bool realPly) {
  Move moves[MaxMoves];
  const int n = generate_all(b, moves, realPly ? ply : 0);
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    const PositionState saved = b.state;
    b.doMove(moves[i]);
    if (b.isLegalAfterMove(moves[i]))
      total += depth == 1 ? 1 : generator_perft(b, depth - 1, ply + 1, realPly);
    b.undoMove(moves[i], saved);
  }
  return total;
}

// Walks the tree through the picker, checking at every node that each legal
// move comes out exactly once, stage by stage, with the right tags. Hash moves
// and killers vary from node to node: real moves of the position, moves of
// sibling positions (often not playable here, or captures there and quiet
// moves here) and garbage.
class PickerWalk {
 public:
  explicit PickerWalk(bool withRealPly) : realPly(withRealPly) {
    for (Move& m : lastAtPly) m = NullMove;
  }

  uint64_t run(Board& b, int depth, int ply) {
    if (failures > 3) return 0;
    const int genPly = realPly ? ply : 0;
    ++nodes;

    // Reference: the legal moves by the generators.
    Move ref[MaxMoves];
    const int nref = generate_all(b, ref, genPly);
    std::vector<uint32_t> legalRef;
    for (int i = 0; i < nref; ++i) {
      const PositionState saved = b.state;
      b.doMove(ref[i]);
      if (b.isLegalAfterMove(ref[i])) legalRef.push_back(uint32_t(ref[i]));
      b.undoMove(ref[i], saved);
    }

    Move hash = NullMove;
    switch (next() % 5) {
      case 1:
        if (nref) hash = ref[next() % nref];
        break;
      case 2:
        hash = lastAtPly[ply];
        break;
      case 3:
        hash = Move(next()) | (Move(next()) << 32);
        break;  // garbage
      case 4:
        if (nref) hash = ref[nref - 1];
        break;
    }

    const bool inCheck = b.getCheckStatus() == InCheck;
    MoveGenerator g(&b, &killers, genPly, hash, 1);
    std::vector<Move> out = drain(g, inCheck);

    // First the hand-out as the picker made it, against the tables it used.
    std::vector<uint32_t> handed;
    int lastTag = -1, lastHistory = 1 << 30, lastGain = 1 << 30;
    for (size_t i = 0; i < out.size(); ++i) {
      const Move m = out[i];
      const bool seen = std::find(handed.begin(), handed.end(), uint32_t(m)) != handed.end();
      if (tried(m)) {
        if (!seen) fail(b, m, "tried move never handed out");
        continue;
      }
      if (seen) fail(b, m, "handed out twice");
      handed.push_back(uint32_t(m));
      if (!inCheck) checkStage(b, m, i, hash, lastTag, lastHistory, lastGain);
    }
    if (inCheck) checkEvasions(b, out);

    // Then the subtree, feeding the killer and history tables on the way.
    std::vector<uint32_t> legal;
    uint64_t total = 0;
    for (Move m : out) {
      if (tried(m)) continue;
      const PositionState saved = b.state;
      b.doMove(m);
      if (b.isLegalAfterMove(m)) {
        legal.push_back(uint32_t(m));
        total += depth == 1 ? 1 : run(b, depth - 1, ply + 1);
        learn(m, genPly, Side(b.side ^ 1));
      }
      b.undoMove(m, saved);
      lastAtPly[ply] = m;
    }

    std::sort(legal.begin(), legal.end());
    std::sort(legalRef.begin(), legalRef.end());
    if (legal != legalRef) fail(b, hash, "legal moves differ from the generators'");
    return total;
  }

  int failures = 0;
  uint64_t nodes = 0;

 private:
  uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }

  void fail(const Board& b, Move m, const char* what) {
    if (++failures <= 3)
      ADD_FAILURE() << what << " at " << fen_of(b, 0) << " move " << std::hex << m << std::dec;
  }

  void checkStage(const Board& b, Move m, size_t index, Move hash, int& lastTag, int& lastHistory,
                  int& lastGain) {
    const int tag = MovePhase(m);
    if (tag < lastTag) fail(b, m, "stage order");
    if (tag != lastTag) lastHistory = lastGain = 1 << 30;
    lastTag = tag;
    switch (tag) {
      case HashMovePhase:
        if (index != 0 || !MovesEqual(m, hash)) fail(b, m, "tag 0 on a move other than the hash move");
        break;
      case WinningCapturePhase: {
        const int gain = capture_gain(b, m);
        if (quiet(m) || gain < 0) fail(b, m, "good capture");
        if (gain > lastGain) fail(b, m, "good captures by gain");
        lastGain = gain;
        break;
      }
      case KillerPhase:
        if (!quiet(m)) fail(b, m, "killer not quiet");
        break;
      case HistoryPhase: {
        const int h = killers.historyScore(PieceMoved(m), b.side, DestSquare(m));
        if (!quiet(m) || h > lastHistory) fail(b, m, "quiet moves by history");
        lastHistory = h;
        break;
      }
      case LosingCapturePhase:
        if (Capture(m) == 0 || see(b, m) >= 0) fail(b, m, "losing capture");
        break;
      default:
        fail(b, m, "unknown tag");
    }
  }

  void checkEvasions(const Board& b, const std::vector<Move>& out) {
    const int n = int(out.size());
    bool capturesDone = false;
    int lastScore = 1 << 30;
    for (Move m : out) {
      const int flags = MoveFlags(m);
      const int want = n == 1 ? OnlyReply : n == 2 ? OneOfTwo : 0;
      if (flags != want || MovePhase(m) != 0) fail(b, m, "evasion flags");
      if (Capture(m) == 0) {
        capturesDone = true;
        continue;
      }
      if (capturesDone) fail(b, m, "evasion capture after a non-capture");
      if (n >= 2) {
        const int s = TypeOfMove(m) == EnPassant ? 100 : see(b, m);
        if (s > lastScore) fail(b, m, "evasion captures by exchange value");
        lastScore = s;
      }
    }
  }

  // Feed the killer and history tables as a search would, plus the odd
  // capture killer (the root records every best move, whatever its kind).
  void learn(Move m, int ply, Side side) {
    const uint32_t r = next();
    if (quiet(m) && r % 3 == 0) killers.setKiller(m, ply);
    if (!quiet(m) && r % 11 == 0) killers.setKiller(m, ply);
    if (quiet(m) && r % 4 == 1) {
      const Move list[1] = {m};
      killers.countBestMove(list, 1, m, side);
      killers.history[(r >> 4) % 16][DestSquare(m)] += int(r % 50);
    }
  }

  bool realPly;
  KillerHistory killers;
  Move lastAtPly[64];
  uint32_t seed = 12345;
};

class PickerPerftTest : public ::testing::TestWithParam<PerftRow> {};

TEST_P(PickerPerftTest, EveryLegalMoveOnceAtPlyZero) {
  const PerftRow& row = GetParam();
  Board b = board_from(row.fen);
  PickerWalk walk(false);
  EXPECT_EQ(walk.run(b, row.depth, 0), row.nodes);
  EXPECT_EQ(walk.failures, 0);
  EXPECT_EQ(generator_perft(b, row.depth, 0, false), row.nodes);
  EXPECT_EQ(fen_of(b, 0), fen_of(board_from(row.fen), 0));
}

// With the real ply the killers of two plies back take part, and promotions
// above the root are only to queen and knight, as in the generators.
TEST_P(PickerPerftTest, EveryLegalMoveOnceAtRealPlies) {
  const PerftRow& row = GetParam();
  Board b = board_from(row.fen);
  PickerWalk walk(true);
  EXPECT_EQ(walk.run(b, row.depth, 0), generator_perft(b, row.depth, 0, true));
  EXPECT_EQ(walk.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Positions, PickerPerftTest, ::testing::ValuesIn(PerftRows),
                         [](const testing::TestParamInfo<PerftRow>& p) {
                           std::string s = p.param.name;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

// ---------------------------------------------------------------------------
// Stages

TEST(PickerTest, HashMoveCaptureComesFirstAndOnlyOnce) {
  Board b = board_from("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  const Move exd5 = mv(b, sq("e4"), sq("d5"));
  MoveGenerator g(&b, nullptr, 3, exd5, 1);
  std::vector<Move> out = drain(g, false);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(MovesEqual(out[0], exd5));
  EXPECT_EQ(MovePhase(out[0]), HashMovePhase);
  EXPECT_EQ(count_of(out, exd5, true), 1);
}

TEST(PickerTest, CapturesByGainLosersLast) {
  // e4xd5 wins a queen (825, no exchange needed); Qd1xd3 loses the queen to c4xd3.
  Board b = board_from("4k3/8/4p3/3q4/2p1P3/3p4/8/3QK3 w - - 0 1");
  const Move exd5 = mv(b, sq("e4"), sq("d5")), qxd3 = mv(b, sq("d1"), sq("d3"));
  MoveGenerator g(&b, nullptr, 1, NullMove, 1);
  std::vector<Move> out = drain(g, false);
  ASSERT_GE(out.size(), 3u);
  EXPECT_TRUE(MovesEqual(out.front(), exd5));
  EXPECT_EQ(MovePhase(out.front()), WinningCapturePhase);
  EXPECT_TRUE(MovesEqual(out.back(), qxd3));
  EXPECT_EQ(MovePhase(out.back()), LosingCapturePhase);
  for (size_t i = 1; i + 1 < out.size(); ++i) EXPECT_EQ(MovePhase(out[i]), HistoryPhase);
}

TEST(PickerTest, PromotionsAreGoodCapturesByGain) {
  Board b = board_from("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
  struct {
    int ply;
    std::vector<int> promotions;
  } rows[] = {{0, {Queen, Rook, Knight, Bishop}}, {3, {Queen, Knight}}};
  for (const auto& r : rows) {
    MoveGenerator g(&b, nullptr, r.ply, NullMove, 1);
    std::vector<Move> out = drain(g, false);
    ASSERT_GE(out.size(), r.promotions.size());
    for (size_t i = 0; i < r.promotions.size(); ++i) {
      EXPECT_EQ(PromoteTo(out[i]), r.promotions[i]) << "ply " << r.ply << " index " << i;
      EXPECT_EQ(MovePhase(out[i]), WinningCapturePhase);
    }
  }
}

TEST(PickerTest, KillersByPly) {
  Board b;  // initial position
  const Move e4 = mv(b, sq("e2"), sq("e4")), nf3 = mv(b, sq("g1"), sq("f3"));
  const Move d4 = mv(b, sq("d2"), sq("d4")), nc3 = mv(b, sq("b1"), sq("c3"));
  KillerHistory k;
  for (int ply : {1, 2, 3}) {
    k.setKiller(nf3, ply);
    k.setKiller(e4, ply);  // first e4, second nf3
  }
  k.setKiller(d4, 0);
  k.setKiller(nc3, 0);  // first nc3, second d4
  k.setKiller(d4, 1);
  k.setKiller(nc3, 1);  // ply 1: nc3, d4 (ply 3 reads these two plies back)

  struct {
    int ply;
    Move hash;
    std::vector<Move> killers;
  } rows[] = {
      {0, NullMove, {nc3, d4}},          {1, NullMove, {nc3, d4}}, {2, NullMove, {e4, nc3, nf3, d4}},
      {2, e4, {nc3, nf3, d4}},  // the hash move is not repeated as a killer
      {3, NullMove, {e4, nc3, nf3, d4}},
  };
  // ply 1 holds nc3/d4 here; ply 3 reads ply 3 (e4, nf3) and ply 1 (nc3, d4).
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ply);
    MoveGenerator g(&b, &k, r.ply, r.hash, 1);
    std::vector<Move> out = drain(g, false);
    ASSERT_EQ(out.size(), 20 + r.killers.size() + (IsNull(r.hash) ? 0 : 1));
    size_t i = IsNull(r.hash) ? 0 : 1;
    for (Move killer : r.killers) {
      EXPECT_TRUE(MovesEqual(out[i], killer)) << i;
      EXPECT_EQ(MovePhase(out[i]), KillerPhase);
      ++i;
    }
    // Each killer and the hash move are met again among the quiet moves, tried.
    std::vector<Move> again = r.killers;
    if (!IsNull(r.hash)) again.push_back(r.hash);
    for (Move m : again) {
      EXPECT_EQ(count_of(out, m), 1);
      EXPECT_EQ(count_of(out, m, true), 2);
    }
    int triedCount = 0;
    for (; i < out.size(); ++i) {
      EXPECT_EQ(MovePhase(out[i]), tried(out[i]) ? 0 : HistoryPhase);
      triedCount += tried(out[i]);
    }
    EXPECT_EQ(triedCount, int(again.size()));
  }
}

TEST(PickerTest, KillersThatAreNotQuietMovesHereAreLeftToTheirStage) {
  // The root records captures as killers too; two plies down the same capture
  // must come from the capture stage only.
  Board b = board_from("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  const Move exd5 = mv(b, sq("e4"), sq("d5"));
  KillerHistory k;
  k.setKiller(exd5, 0);
  // A capture elsewhere, from the same squares as a quiet move here: not
  // playable as recorded, and it must not hide the quiet move.
  const Move kd2Capture = CreateMove(sq("e1"), sq("d2"), King, 0, Knight);
  k.setKiller(kd2Capture, 2);
  MoveGenerator g(&b, &k, 2, NullMove, 1);
  std::vector<Move> out = drain(g, false);
  EXPECT_EQ(count_of(out, exd5, true), 1);
  EXPECT_EQ(MovePhase(out[0]), WinningCapturePhase);
  const Move kd2 = mv(b, sq("e1"), sq("d2"));
  EXPECT_EQ(count_of(out, kd2, true), 1);
  for (Move m : out) EXPECT_FALSE(tried(m));
}

TEST(PickerTest, UnplayableHashMoveHidesNothing) {
  Board b;
  // Same low 32 bits as g1f3, but recorded as a capture: not playable here.
  const Move ghost = CreateMove(sq("g1"), sq("f3"), Knight, 0, Pawn);
  MoveGenerator g(&b, nullptr, 2, ghost, 1);
  std::vector<Move> out = drain(g, false);
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(count_of(out, ghost, true), 1);
  for (Move m : out) EXPECT_FALSE(tried(m));
}

TEST(PickerTest, QuietMovesByHistory) {
  Board b;
  KillerHistory k;
  k.history[PieceCodeTable[Knight][White]][sq("a3")] = 50;
  k.history[PieceCodeTable[Pawn][White]][sq("h4")] = 70;
  k.history[PieceCodeTable[Pawn][Black]][sq("h3")] = 900;  // Black's row: not ours
  MoveGenerator g(&b, &k, 0, NullMove, 1);
  std::vector<Move> out = drain(g, false);
  ASSERT_EQ(out.size(), 20u);
  EXPECT_TRUE(MovesEqual(out[0], mv(b, sq("h2"), sq("h4"))));
  EXPECT_TRUE(MovesEqual(out[1], mv(b, sq("b1"), sq("a3"))));
}

TEST(PickerTest, EvasionFlagsAndOrder) {
  struct {
    const char* fen;
    int count;
    int flags;
  } rows[] = {
      {"k7/8/8/8/2B5/8/5PPP/r5K1 w - - 0 1", 1, OnlyReply},  // Bf1 only
      {"k7/8/8/8/8/8/2N2PPP/r5K1 w - - 0 1", 2, OneOfTwo},   // Nxa1 or Ne1
      {"k7/8/8/8/4p3/5n2/4QPP1/6K1 w - - 0 1", 4, 0},
      {"k7/8/8/8/8/8/5PPP/r5K1 w - - 0 1", 0, 0},  // mate
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.fen);
    Board b = board_from(r.fen);
    ASSERT_EQ(b.getCheckStatus(), InCheck);
    MoveGenerator g(&b, nullptr, 1, NullMove, 1);
    std::vector<Move> out = drain(g, true);
    ASSERT_EQ(int(out.size()), r.count);
    for (Move m : out) EXPECT_EQ(MoveFlags(m), r.flags);
    EXPECT_EQ(g.nextEvasion(), NullMove);
  }
  // The two captures of the knight come first, the pawn's (which wins it)
  // before the queen's (which loses the queen to e4xf3).
  Board b = board_from("k7/8/8/8/4p3/5n2/4QPP1/6K1 w - - 0 1");
  MoveGenerator g(&b, nullptr, 1, NullMove, 1);
  std::vector<Move> out = drain(g, true);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(MovesEqual(out[0], mv(b, sq("g2"), sq("f3"))));
  EXPECT_TRUE(MovesEqual(out[1], mv(b, sq("e2"), sq("f3"))));
  EXPECT_EQ(Capture(out[2]) | Capture(out[3]), 0);
}

// ---------------------------------------------------------------------------
// Sharing a node's moves at a split

TEST(PickerSplitTest, UnsplitNodeHandsOutWithoutTheLock) {
  Board b;
  SearchNode node{};
  SplitPoint sp;
  node.splitPoint = &sp;
  sp.lock.lock();  // would deadlock if taken
  MoveGenerator g(&b, nullptr, 0, NullMove, 1);
  int n = 0;
  while (!IsNull(g.nextMove(&node))) ++n;
  EXPECT_EQ(n, 20);
  sp.lock.unlock();
}

TEST(PickerSplitTest, PreparedListKeepsOrderAndMarks) {
  Board b = board_from("4k3/8/4p3/3q4/2p1P3/3p4/8/3QK3 w - - 0 1");
  const Move hash = mv(b, sq("e1"), sq("d2"));
  std::vector<Move> all;
  {
    MoveGenerator g(&b, nullptr, 1, hash, 1);
    all = drain(g, false);
  }
  MoveGenerator g(&b, nullptr, 1, hash, 1);
  std::vector<Move> first = {g.nextMove(), g.nextMove()};  // hash move, e4xd5
  EXPECT_EQ(MovePhase(first[1]), WinningCapturePhase);

  SearchNode node{};
  SplitPoint sp;
  node.splitPoint = &sp;
  node.splitCount = 1;
  const int k = g.prepareSplit(&node);
  EXPECT_EQ(g.phase, PickSplit);
  ASSERT_EQ(k, int(all.size()) - 2);
  for (int i = 0; i < k; ++i) EXPECT_EQ(sp.moves[i], all[i + 2]) << i;  // tried mark included
  EXPECT_EQ(count_of(std::vector<Move>(sp.moves, sp.moves + k), hash, true), 1);

  // Two threads take the shared moves: each exactly once.
  std::vector<Move> taken[2];
  auto take = [&](int t) {
    for (Move m; !IsNull(m = g.nextMove(&node));) taken[t].push_back(m);
  };
  std::thread t0(take, 0), t1(take, 1);
  t0.join();
  t1.join();
  std::vector<Move> both = taken[0];
  both.insert(both.end(), taken[1].begin(), taken[1].end());
  std::sort(both.begin(), both.end());
  std::vector<Move> expected(sp.moves, sp.moves + k);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(both, expected);
  EXPECT_EQ(g.nextMove(&node), NullMove);
}

TEST(PickerSplitTest, PreparedEvasionsComeFromTheSharedList) {
  Board b = board_from("k7/8/8/8/4p3/5n2/4QPP1/6K1 w - - 0 1");
  MoveGenerator g(&b, nullptr, 1, NullMove, 1);
  const Move first = g.nextEvasion();
  SearchNode node{};
  SplitPoint sp;
  node.splitPoint = &sp;
  node.splitCount = 1;
  ASSERT_EQ(g.prepareSplit(&node), 3);
  std::vector<Move> rest;
  for (Move m; !IsNull(m = g.nextEvasion(&node));) rest.push_back(m);
  ASSERT_EQ(rest.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rest[i], sp.moves[i]);
  EXPECT_EQ(count_of(rest, first, true), 0);
}

// ---------------------------------------------------------------------------
// Root move list

std::vector<int64_t> scores_of(const RootMoveGenerator& r) {
  std::vector<int64_t> s;
  for (int i = 0; i < r.batchSize; ++i) s.push_back(r.rootList[i].score);
  return s;
}

TEST(RootMoveGeneratorTest, KeepsLegalMovesOrderedByExchange) {
  // The d-pawn is pinned by the bishop: its moves are not legal.
  Board b = board_from("4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1");
  RootMoveGenerator r(&b, nullptr, NullMove, 1);
  Move legal[MaxMoves];
  EXPECT_EQ(r.batchSize, generate_legal_moves(b, legal));
  EXPECT_EQ(r.phase, PickDone);
  for (int i = 0; i < r.batchSize; ++i) EXPECT_NE(PieceMoved(r.rootList[i].move), Pawn);
  EXPECT_EQ(r.batchSize, 4);  // Kd1, Ke2, Kf1, Kf2
  EXPECT_EQ(fen_of(b, 0), "4k3/8/8/8/1b6/8/3P4/4K3 w - -");

  Board c = board_from("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  RootMoveGenerator rc(&c, nullptr, NullMove, 1);
  EXPECT_TRUE(MovesEqual(rc.rootList[0].move, mv(c, sq("e4"), sq("d5"))));
  EXPECT_EQ(rc.rootList[0].score, 100);
  for (int i = 1; i < rc.batchSize; ++i) EXPECT_EQ(rc.rootList[i].score, 0);

  int handed = 0;
  while (!IsNull(rc.nextMove())) ++handed;
  EXPECT_EQ(handed, rc.batchSize);
}

TEST(RootMoveGeneratorTest, SingleEvasionIsMarked) {
  Board b = board_from("k7/8/8/8/2B5/8/5PPP/r5K1 w - - 0 1");
  RootMoveGenerator r(&b, nullptr, NullMove, 1);
  ASSERT_EQ(r.batchSize, 1);
  EXPECT_EQ(MoveFlags(r.rootList[0].move), OnlyReply);
  EXPECT_TRUE(MovesEqual(r.nextEvasion(), mv(b, sq("c4"), sq("f1"))));
  EXPECT_EQ(r.nextEvasion(), NullMove);
}

TEST(RootMoveGeneratorTest, ReorderResetExcludeAndShare) {
  Board b;
  RootMoveGenerator r(&b, nullptr, NullMove, 1);
  ASSERT_EQ(r.batchSize, 20);
  std::vector<Move> original;
  for (int i = 0; i < 20; ++i) original.push_back(r.rootList[i].move);

  // Scores 50, -30, 0 for the first three, 0 for the rest: stable, highest first.
  int scores[20] = {50, -30, 0};
  r.exclude(&original[5], 1);
  r.reorder(scores);
  EXPECT_EQ(r.rootList[0].move, original[0]);
  EXPECT_EQ(r.rootList[1].move, original[2]);  // equal scores keep their order
  EXPECT_EQ(r.rootList[2].move, original[3]);
  EXPECT_EQ(r.rootList[19].move, original[1]);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(tried(r.rootList[i].move));  // reorder clears marks

  const Move excluded[2] = {original[4], NullMove};
  r.exclude(excluded, 2);
  int marked = 0;
  for (int i = 0; i < 20; ++i) marked += tried(r.rootList[i].move);
  EXPECT_EQ(marked, 1);

  // Sharing the root list: what is left, nothing moved.
  for (int i = 0; i < 5; ++i) r.nextMove();
  EXPECT_EQ(r.prepareSplit(nullptr), 15);
  EXPECT_EQ(r.cursor, 5);

  // reset: the move first; from iteration 4 on the rest sorted by score.
  for (int i = 0; i < 20; ++i) r.rootList[i].score = i % 3;
  const std::vector<int64_t> before = scores_of(r);
  r.reset(r.rootList[7].move, 3);
  EXPECT_EQ(r.cursor, 0);
  EXPECT_EQ(r.rootList[0].score, before[7]);
  EXPECT_EQ(r.rootList[7].score, before[0]);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(tried(r.rootList[i].move));

  const Move head = r.rootList[3].move;
  r.reset(head, 5);
  EXPECT_EQ(r.rootList[0].move, head);
  std::vector<int64_t> s = scores_of(r);
  EXPECT_TRUE(std::is_sorted(s.begin() + 1, s.end(), std::greater<int64_t>()));

  r.reset(NullMove, 5);  // not in the list: the whole list sorted
  s = scores_of(r);
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), std::greater<int64_t>()));
}

TEST(RootMoveGeneratorTest, CompareRootMoves) {
  RootMove hi{NullMove, 5}, lo{NullMove, -(int64_t(1) << 40)};
  EXPECT_LT(compare_root_moves(hi, lo), 0);
  EXPECT_GT(compare_root_moves(lo, hi), 0);
  EXPECT_EQ(compare_root_moves(hi, hi), 0);
}

}  // namespace
