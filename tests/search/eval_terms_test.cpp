// Worked figures of the evaluation terms, one table per kind of term.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/notation.h"
#include "eval_test_env.h"
#include "search/scoring.h"

namespace {

// ---------------------------------------------------------------------------
// Material score, from the side to move's view.

struct MaterialCase {
  const char* name;
  const char* fen;
  int expected;
};

const MaterialCase material_cases[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    // Bishops with pawns: 200 up becomes 150 (and 150 earns no trade-down).
    {"bishops, two pawns up", "4k3/pp3b2/8/8/8/8/PPPP1B2/4K3 w - - 0 1", 150},
    // Four pawns apart: no reduction; 400 + trade-down 8 x (4 + 2 - 2).
    {"bishops, four pawns up", "4k3/p4b2/8/8/8/8/PPPPPB2/4K3 w - - 0 1", 432},
    // Bishop pair with pawns against bishop and knight: 20 + (16 - 6).
    {"bishop pair", "4k3/pp1bn3/8/8/8/8/PP1BB3/4K3 w - - 0 1", 30},
    {"bishop pair, other side to move", "4k3/pp1bn3/8/8/8/8/PP1BB3/4K3 b - - 0 1", -30},
    // Against a level of 20 the pair earns only its base 20.
    {"bishop pair against much material", "3qk3/pp1bn2r/8/8/8/8/PP1BB2R/3QK3 w - - 0 1", 20},
    {"bishop pair without pawns", "4k3/3bn3/8/8/8/8/3BB3/4K3 w - - 0 1", 0},
    // Rook against bishop without pawns: 500 - 325 - 225.
    {"rook against bishop", "4k3/8/b7/8/8/8/8/3RK3 w - - 0 1", -50},
    {"bishop against rook", "4k3/8/b7/8/8/8/8/3RK3 b - - 0 1", 50},
    {"rook against knight", "4k3/8/8/8/8/8/3n4/3RK3 w - - 0 1", -25},
    {"queen against two rooks", "r3k2r/8/8/8/8/8/8/3QK3 w - - 0 1", 0},
    {"two rooks against queen", "r3k2r/8/8/8/8/8/8/3QK3 b - - 0 1", 0},
    // Up 300 with three pawns and one piece: trade-down 8 x (3 + 2 - 2) = 24.
    {"trade-down, 300 up", "4k3/3n4/8/8/8/8/PPPN4/4K3 w - - 0 1", 324},
    // 700 up with the same pawns and piece count: 24 + 24 / 4.
    {"trade-down, 700 up", "4k3/7p/8/8/8/8/PPPR4/4K3 w - - 0 1", 730},
    {"trade-down, 700 down", "4k3/7p/8/8/8/8/PPPR4/4K3 b - - 0 1", -730},
};

class MaterialScore : public EvalTest, public ::testing::WithParamInterface<MaterialCase> {};

TEST_P(MaterialScore, MatchesWorkedFigure) {
  const Board b = board_from(GetParam().fen);
  EXPECT_EQ(Evaluator::materialScore(b), GetParam().expected) << GetParam().fen;
}

INSTANTIATE_TEST_SUITE_P(Table, MaterialScore, ::testing::ValuesIn(material_cases), CaseName());

// ---------------------------------------------------------------------------
// Piece terms of one side, computed with that side's and the other side's
// pawn data.

struct PieceCase {
  const char* name;
  const char* fen;
  int side;
  int otherCover;
  bool lowMaterial;
  EvalTerms expected;
};

const PieceCase piece_cases[] = {
    // Knights -13 (half in the endgame) and -2 mobility each, bishops -12 and
    // no move, rooks -20, queen -14.
    {"start position white",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     White,
     0,
     false,
     {-50, -12, -82}},
    {"start position black",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     Black,
     0,
     false,
     {-50, -12, -82}},
    // Knight d4: table 8 + 12 for two attack units (e6), mobility 8 squares
    // (10) and half of the outpost value 15.
    {"knight on d4", "4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", White, 0, false, {20, 4, 17}},
    // Rook a7 with the king on e8: seventh rank 40, open file 15, mobility 14
    // squares (4); three attack units on d7-f7.
    {"rook on the seventh", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", White, 0, false, {18, 0, 59}},
    // Two rooks on the seventh that see each other: 120 each.
    {"two rooks on the seventh", "4k3/R6R/8/8/8/8/8/4K3 w - - 0 1", White, 0, false, {45, 0, 278}},
    // Bishop b5 pinning the knight c6 to the king e8: pins = 1, +15 in the
    // midgame and in the endgame; table 6, outpost 6 / 2, mobility 6 squares.
    {"bishop pin", "4k3/8/2n5/1B6/8/8/8/4K3 w - - 0 1", White, 0, false, {21, 15, 9}},
    // Queen d6 (4 diagonal, 2 line units) and rook f1 (3) against a king with
    // cover -57: KingAttack[9] = 81 becomes min(121, 147 x 81 / 120) = 99.
    // Unscaled: rook open file 15 and mobility 13 (4), queen mobility 25 (14).
    {"queen and rook attack", "6k1/8/3Q4/8/8/8/8/K4R2 w - - 0 1", White, -57, false, {99, 0, 33}},
    {"queen and rook attack, covered king", "6k1/8/3Q4/8/8/8/8/K4R2 w - - 0 1", White, 0, false, {81, 0, 33}},
    {"queen and rook, low material", "6k1/8/3Q4/8/8/8/8/K4R2 w - - 0 1", White, -57, true, {0, 0, 33}},
    // Lone dark bishop h2 with five own pawns on dark squares: -18 midgame,
    // -36 endgame; mobility 7 squares gives 9.
    {"bad bishop", "7k/8/8/8/8/P1P1P3/1P1P3B/K7 w - - 0 1", White, 0, false, {-18, -36, 9}},
};

class PieceScore : public EvalTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceScore, MatchesWorkedFigure) {
  const PieceCase& c = GetParam();
  const Board b = board_from(c.fen);
  PawnEntry pe;
  Evaluator::calcPawnEntry(b, pe);
  Evaluator ev;
  EvalTerms t = {0, 0, 0};
  ev.pieceScore(b, c.side, pe.data[c.side], pe.data[1 - c.side], c.otherCover, t, c.lowMaterial);
  expect_terms(t, c.expected, c.fen);
}

INSTANTIATE_TEST_SUITE_P(Table, PieceScore, ::testing::ValuesIn(piece_cases), CaseName());

// ---------------------------------------------------------------------------
// Passed-pawn terms (passedPawnScore) of one side.

struct PassedCase {
  const char* name;
  const char* fen;
  int side;
  EvalTerms expected;
};

const PassedCase passed_cases[] = {
    // d6: bonus 90, extra 14; the knight on d7 blocks (-22), the rook behind
    // on d1 adds 10: m = 78.
    {"blocked, rook behind", "7k/3n4/3P4/8/8/8/8/3R3K w - - 0 1", White, {39, 92, 0}},
    {"blocked", "7k/3n4/3P4/8/8/8/8/7K w - - 0 1", White, {34, 82, 0}},
    // d7: bonus 150, extra 20; rook d1 behind +10, rook c1 beside +10 unscaled.
    {"seventh with rooks behind and beside", "7k/3P4/8/8/8/8/8/2RR3K w - - 0 1", White, {80, 180, 10}},
    {"seventh, rook beside only", "7k/3P4/8/8/8/8/8/2R4K w - - 0 1", White, {75, 170, 0}},
    // The same from Black's side.
    {"black seventh with rooks", "2rr3k/8/8/8/8/8/3p4/7K b - - 0 1", Black, {80, 180, 10}},
    // An own piece in front of the passed pawn: -5 x (rank - 1).
    // d5: bonus 45 - 20 = 25, extra 8, centre pawn 5 (doubled in the midgame).
    {"own piece in front", "7k/8/3N4/3P4/8/8/8/7K w - - 0 1", White, {10 + 12, 8 + 25, 0}},
    // Blocked centre pawn d2 behind an own bishop on d3: -8 in the midgame.
    // (d2 is also passed: 10 - 5 for the own bishop in front.)
    {"blocked centre pawn", "7k/8/8/8/8/3B4/3P4/7K w - - 0 1", White, {-8 + 2, 5, 0}},
};

class PassedPawnScore : public EvalTest, public ::testing::WithParamInterface<PassedCase> {};

TEST_P(PassedPawnScore, MatchesWorkedFigure) {
  const PassedCase& c = GetParam();
  const Board b = board_from(c.fen);
  PawnEntry pe;
  Evaluator::calcPawnEntry(b, pe);
  EvalTerms t = {0, 0, 0};
  Evaluator::passedPawnScore(b, c.side, pe.data[c.side], t);
  expect_terms(t, c.expected, c.fen);
}

INSTANTIATE_TEST_SUITE_P(Table, PassedPawnScore, ::testing::ValuesIn(passed_cases), CaseName());

// ---------------------------------------------------------------------------
// Pawn structure, cover and the endgame terms.

TEST_F(EvalTest, PawnCoverOfAKing) {
  struct Case {
    const char* fen;
    int side;
    int square;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", White, 6, 0},       // f2 g2 h2
      {"4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", White, 6, -10},   // f2 g3 h2
      {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", White, 6, -57},        // no pawns
      {"6k1/5ppp/8/8/8/8/8/6K1 w - - 0 1", Black, 62, 0},      // f7 g7 h7
      {"6k1/5p1p/6p1/8/8/8/8/6K1 w - - 0 1", Black, 62, -10},  // f7 g6 h7
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    EXPECT_EQ(b.pawnCoverScore(c.side, c.square), c.expected) << c.fen;
  }
}

TEST_F(EvalTest, KingCoverAveragesBothWingsForACentralKing) {
  // e1 with f2 g2 h2: (cover on g1 0 + on b1 -57 + on e1 -38) / 3 = -31.
  const Board b = board_from("4k3/8/8/8/8/8/5PPP/4K3 w - - 0 1");
  KingCoverEntry e;
  Evaluator::calcKingCover(b, White, e);
  EXPECT_EQ(e.cover, (0 - 57 - 38) / 3);
  // h1 counts as g1.
  const Board corner = board_from("4k3/8/8/8/8/8/5PPP/7K w - - 0 1");
  Evaluator::calcKingCover(corner, White, e);
  EXPECT_EQ(e.cover, 0);
}

TEST_F(EvalTest, DoubledPawnsAndOnlyTheFrontOneIsPassed) {
  // e2, e4, e5: e2 has two pawns ahead (-16 x 2), e4 one (-16); both are
  // isolated and not passed (-10 each); e5 is passed.
  const Board b = board_from("4k3/8/8/4P3/4P3/8/4P3/4K3 w - - 0 1");
  PawnData d;
  Evaluator::calcPawnData(b, White, d);
  EXPECT_EQ(d.doubledScore, -48);
  EXPECT_EQ(d.isolatedScore, -20);
  EXPECT_EQ(d.passed, SquareMask[36]);
  EXPECT_EQ(d.passedScore, 45);
  EXPECT_EQ(d.passedFiles, 1 << 4);
  EXPECT_EQ(d.weakFiles, 1 << 4);
  EXPECT_EQ(d.weakOnOpenFiles, 2);
  EXPECT_EQ(d.darkPawns + d.lightPawns, 3);
  EXPECT_EQ(d.passedExtra, 8);
}

TEST_F(EvalTest, PassedPawnsConnectedAndCandidates) {
  // c5 and d6, both passed.
  const Board b = board_from("4k3/8/3P4/2P5/8/8/8/4K3 w - - 0 1");
  PawnData d;
  Evaluator::calcPawnData(b, White, d);
  // Bonuses 45 (c5) + 90 (d6); c5 has d6 only beside-ahead: adjacent file
  // +12; d6 has c5 diagonally behind: connected on rank 6, +40.
  EXPECT_EQ(d.passedScore, 45 + 90 + 12 + 40);

  // Candidate: b4 faces a single enemy pawn, c5, which has the own pawn c3
  // behind it on its file: rank 4 bonus 9.
  const Board c = board_from("4k3/8/8/2p5/1P6/2P5/8/4K3 w - - 0 1");
  Evaluator::calcPawnData(c, White, d);
  EXPECT_EQ(d.passedScore, 9);
}

TEST_F(EvalTest, OutsidePassedTable) {
  EXPECT_EQ(Evaluator::OutsidePassed[0x01][0x01 | 0x10], 1);         // P {a}, A {a, e}
  EXPECT_EQ(Evaluator::OutsidePassed[0x01][0x01 | 0x02 | 0x10], 0);  // A {a, b, e}
  EXPECT_EQ(Evaluator::OutsidePassed[0x01][0x01 | 0x08], 0);         // A {a, d}
  EXPECT_EQ(Evaluator::OutsidePassed[0x80][0x80 | 0x01], 1);         // P {h}, A {a, h}
  EXPECT_EQ(Evaluator::OutsidePassed[0x80][0x80 | 0x20 | 0x01], 0);  // A {a, f, h}
  EXPECT_EQ(Evaluator::OutsidePassed[0][0x11], 0);

  // Passed a-pawn against pawns on the e- to h-files only.
  const Board b = board_from("4k3/4pp2/8/8/P7/8/4PP2/4K3 w - - 0 1");
  PawnEntry pe;
  Evaluator::calcPawnEntry(b, pe);
  EXPECT_EQ(pe.data[White].outsidePassed, 1);
  EXPECT_EQ(pe.data[Black].outsidePassed, 0);
}

TEST_F(EvalTest, KbnkDrivesTheKingToTheBishopsCorner) {
  KingPawnEntry e;
  std::memset(&e, 0, sizeof e);
  const PawnData none = PawnData();
  // Bare king a1, White king c3 (distance 2).
  const Board light = board_from("8/8/8/8/3N4/2K5/8/kB6 w - - 0 1");
  EvalTerms t = {0, 0, 0};
  Evaluator::endgameKingScore(light, e, none, White, t);
  EXPECT_EQ(t.endgame, -40 + 10 - 2);
  const Board dark = board_from("8/8/8/8/3N4/2K5/8/k1B5 w - - 0 1");
  t = {0, 0, 0};
  Evaluator::endgameKingScore(dark, e, none, White, t);
  EXPECT_EQ(t.endgame, 40 + 10 - 2);
}

TEST_F(EvalTest, RookGuardingPawnsOnItsRank) {
  KingPawnEntry e;
  std::memset(&e, 0, sizeof e);
  const PawnData none = PawnData();
  const Board b = board_from("4k3/8/8/8/8/8/1P1R1P2/4K3 w - - 0 1");
  EvalTerms t = {0, 0, 0};
  Evaluator::endgameKingScore(b, e, none, White, t);
  EXPECT_EQ(t.endgame, -10 - 20);
  // On rank 3 with a2 defending b3: only the f-pawn costs (still numbered 2).
  const Board defended = board_from("4k3/8/8/8/8/1P1R1P2/P7/4K3 w - - 0 1");
  t = {0, 0, 0};
  Evaluator::endgameKingScore(defended, e, none, White, t);
  EXPECT_EQ(t.endgame, -20);
}

TEST_F(EvalTest, KingPawnEntryWingsAndSupport) {
  PawnEntry pe;
  KingPawnEntry e;
  // Pawns on the g- and h-files only: +12 for the e-file king, -12 for the
  // c-file king, on top of the centralisation table.
  const Board wing = board_from("2k5/6p1/8/8/8/8/7P/4K3 w - - 0 1");
  Evaluator::calcPawnEntry(wing, pe);
  Evaluator::kingPawnEndgame(wing, pe, e);
  EXPECT_EQ(e.kingPlace[White], -29 + 12);
  EXPECT_EQ(e.kingPlace[Black], -30 - 12);
  // kingWing: 12 - 3 x distance to the nearest pawn (h2 from e1: 3; g7 from c8: 4).
  EXPECT_EQ(e.kingWing[White], 12 - 9);
  EXPECT_EQ(e.kingWing[Black], 12 - 12);

  // Passed b6 with the king beside it on rank 6 or higher: +38.
  struct Case {
    const char* fen;
    int support;
  };
  const Case cases[] = {
      {"7k/K7/1P6/8/8/8/8/8 w - - 0 1", 38},
      {"7k/8/1PK5/8/8/8/8/8 w - - 0 1", 38},
      {"7k/8/1P6/2K5/8/8/8/8 w - - 0 1", 0},
      {"7k/1P6/K7/8/8/8/8/8 w - - 0 1", 0},  // b7 needs the king on rank 7
      {"2k5/KP6/8/8/8/8/8/8 b - - 0 1", 76},
  };
  for (const Case& c : cases) {
    const Board b = board_from(c.fen);
    Evaluator::calcPawnEntry(b, pe);
    Evaluator::kingPawnEndgame(b, pe, e);
    EXPECT_EQ(e.kingSupport[White], c.support) << c.fen;
  }
}

TEST_F(EvalTest, WinningKpkEarnsFiveHundred) {
  const Board b = board_from("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
  PawnEntry pe;
  KingPawnEntry e;
  Evaluator::calcPawnEntry(b, pe);
  Evaluator::kingPawnEndgame(b, pe, e);
  EXPECT_EQ(e.kpkWins[White], 1);
  EXPECT_EQ(e.kpkWins[Black], 0);
  EvalTerms with = {0, 0, 0};
  Evaluator::endgameKingScore(b, e, pe.data[White], White, with);
  e.kpkWins[White] = 0;
  EvalTerms without = {0, 0, 0};
  Evaluator::endgameKingScore(b, e, pe.data[White], White, without);
  EXPECT_EQ(with.endgame - without.endgame, 500);
}

TEST_F(EvalTest, KpkScoreOfTheWorkedPosition) {
  // 500 + 45 (rank 5) + 3 (king ahead beside the pawn) - 4 x distance 1.
  EXPECT_EQ(board_from("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1").kpkScore(), 544);
  EXPECT_EQ(board_from("4k3/8/4K3/4P3/8/8/8/8 b - - 0 1").kpkScore(), -544);
  // The same with colours exchanged.
  EXPECT_EQ(board_from("8/8/8/8/4p3/4k3/8/4K3 b - - 0 1").kpkScore(), 544);
  EXPECT_EQ(board_from("8/8/8/8/4p3/4k3/8/4K3 w - - 0 1").kpkScore(), -544);
  // A rook pawn with the defender in the corner is drawn.
  EXPECT_EQ(board_from("k7/8/8/8/8/8/P7/4K3 w - - 0 1").kpkScore(), 0);
  // Other material has no KPK score.
  EXPECT_EQ(board_from("4k3/8/4K3/4P3/8/8/8/7N w - - 0 1").kpkScore(), NoScore);
  EXPECT_EQ(board_from("4k3/8/4K3/8/8/8/8/8 w - - 0 1").kpkScore(), NoScore);
}

// ---------------------------------------------------------------------------
// Whole evaluation: lazy exits, rounding and the position cache.

TEST_F(EvalTest, StartPositionEvaluatesToZero) {
  Evaluator ev;
  const Board b = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(ev.evaluateFull(b), 0);
  EXPECT_EQ(ev.evaluate(b, -100, 100), 0);
}

TEST_F(EvalTest, ExactScoresAreMultiplesOfFour) {
  Evaluator ev;
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",
  };
  for (const char* fen : fens) {
    const Board b = board_from(fen);
    ev.clearHashTables();
    EXPECT_EQ(ev.positionalScore(b, -10000, 10000) % 4, 0) << fen;
  }
}

TEST_F(EvalTest, LazyExitAndItsCachedBound) {
  Evaluator ev;
  // A big positional edge (a far advanced passed pawn and active pieces).
  const Board b = board_from("6k1/1P6/8/8/8/8/5PPP/R5K1 w - - 0 1");
  ev.clearHashTables();
  const int exact = ev.positionalScore(b, -10000, 10000);
  ASSERT_GT(exact, 200);

  // A window far below the estimate: the lazy bound comes back (it need not
  // be the exact score) and is cached.
  ev.clearHashTables();
  const int lazy = ev.positionalScore(b, -1000, -900);
  EXPECT_GT(lazy, -900 + 350);
  EXPECT_EQ(ev.positionalScore(b, -1000, -900), lazy);
  EXPECT_EQ(ev.positionalScore(b, -2000, -1800), lazy);
  // A window around the score needs the full evaluation again.
  EXPECT_EQ(ev.positionalScore(b, exact - 10, exact + 10), exact);
  // Once exact, the cached score answers any window.
  EXPECT_EQ(ev.positionalScore(b, -1000, -900), exact);
}

TEST_F(EvalTest, KingAndPawnNeverTakesTheLazyExit) {
  Evaluator ev;
  const Board b = board_from("3qk3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  ev.clearHashTables();
  const int exact = ev.positionalScore(b, -10000, 10000);
  ev.clearHashTables();
  EXPECT_EQ(ev.positionalScore(b, 5000, 5001), exact);
  ev.clearHashTables();
  EXPECT_EQ(ev.positionalScore(b, -5001, -5000), exact);
}

TEST_F(EvalTest, EvaluateAddsMaterialAndShiftsTheWindow) {
  Evaluator ev;
  const Board b = board_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  ev.clearHashTables();
  const int m = Evaluator::materialScore(b);
  const int p = ev.positionalScore(b, -10000, 10000);
  EXPECT_EQ(ev.evaluateFull(b), m + p);
  EXPECT_EQ(ev.evaluate(b, m + p - 1, m + p + 1), m + p);
}

TEST_F(EvalTest, CachedMoveRoundTrip) {
  Evaluator ev;
  ev.clearHashTables();
  const Board b = board_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(ev.getCachedMove(b), NullMove);
  const Move m = CreateMove(35, 44, Pawn, 0, Pawn);  // d5xe6
  ev.storeCachedMove(b, m);
  EXPECT_EQ(ev.getCachedMove(b), m);
  // The score half is independent of the move half.
  const int score = ev.positionalScore(b, -10000, 10000);
  EXPECT_EQ(ev.getCachedMove(b), m);
  EXPECT_EQ(ev.positionalScore(b, -10000, 10000), score);
  const Board other = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(ev.getCachedMove(other), NullMove);
  ev.clearHashTables();
  EXPECT_EQ(ev.getCachedMove(b), NullMove);
}

// Castle statuses "castled king side" and "may not castle" share a hash code
// but not a score: the shared cache must not hand one the other's score.
TEST_F(EvalTest, ScoreDoesNotDependOnWhatWasCachedBefore) {
  // The Italian game after 4.O-O Nf6; the same squares set up from FEN give
  // White "may not castle".
  Board castled;
  for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1", "g8f6"}) {
    const Move mv = text_to_legal_move(castled, m);
    ASSERT_FALSE(IsNull(mv)) << m;
    castled.doMove(mv);
  }
  const Board setUp = board_from(fen_of(castled, 0));
  ASSERT_EQ(castled.state.castleStatus[White], 3);
  ASSERT_EQ(setUp.state.castleStatus[White], 5);
  ASSERT_EQ(castled.hashCode(), setUp.hashCode());

  Evaluator ev;
  int alone[2];
  const Board* boards[2] = {&castled, &setUp};
  for (int i = 0; i < 2; ++i) {
    ev.clearHashTables();
    alone[i] = ev.evaluateFull(*boards[i]);
  }
  EXPECT_NE(alone[0], alone[1]);
  for (int first = 0; first < 2; ++first) {
    ev.clearHashTables();
    ev.evaluateFull(*boards[first]);
    EXPECT_EQ(ev.evaluateFull(*boards[1 - first]), alone[1 - first]) << "after " << first;
    EXPECT_EQ(ev.evaluate(*boards[1 - first], -10000, 10000), alone[1 - first]) << "after " << first;
  }
}

TEST_F(EvalTest, PawnlessPositionAfterClearingGetsAFreshPawnEntry) {
  Evaluator ev;
  ev.clearHashTables();
  const Board b = board_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  PawnEntry& pe = ev.getPawnEntry(b);
  EXPECT_EQ(pe.key, 0u);
  EXPECT_TRUE(pe.data[White].passed.isClear());
  EXPECT_EQ(pe.data[White].pawnFiles, 0);
}

}  // namespace
