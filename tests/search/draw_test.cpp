// Draw rules: insufficient material, the fifty-move rule, repetitions and
// the known drawn endings.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "eval_test_env.h"

namespace {

struct MaterialDrawCase {
  const char* name;
  const char* fen;
  int insufficient;
  int theoretical;
};

const MaterialDrawCase material_cases[] = {
    {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 0},
    {"knight against bare king", "4k3/8/8/8/8/8/8/3NK3 w - - 0 1", 1, 1},
    {"bare king against knight", "3nk3/8/8/8/8/8/8/4K3 w - - 0 1", 1, 1},
    {"bishop against bare king", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", 1, 0},
    {"two knights against bare king", "4k3/8/8/8/8/8/8/1N1NK3 w - - 0 1", 0, 0},
    {"bishops on light squares", "2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", 1, 0},  // c8, f1
    {"bishops on dark squares", "4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", 1, 0},   // f8, c1
    {"bishops on both colours", "2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, 0},  // c8 light, c1 dark
    {"knight against knight", "3nk3/8/8/8/8/8/8/3NK3 w - - 0 1", 0, 0},
    {"knight against bishop", "3bk3/8/8/8/8/8/8/3NK3 w - - 0 1", 0, 0},
    {"a pawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0, 0},
    {"rook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},
    // Rook pawn that the bitbase scores as drawn: the defender holds the corner.
    {"rook pawn, king in the corner", "k7/8/8/8/8/8/P7/4K3 w - - 0 1", 0, 1},
    {"black rook pawn, king in the corner", "4k3/7p/8/8/8/8/8/7K b - - 0 1", 0, 1},
    // A winning rook pawn, and a knight pawn (never a theoretical draw here).
    {"rook pawn that wins", "8/8/8/8/8/k7/6KP/8 w - - 0 1", 0, 0},
    {"knight pawn, king in front", "1k6/8/8/8/8/8/1P6/4K3 w - - 0 1", 0, 0},
    // King, bishop and rook pawn stays outside the value limit.
    {"wrong bishop", "k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", 0, 0},
};

class MaterialDraw : public EvalTest, public ::testing::WithParamInterface<MaterialDrawCase> {};

TEST_P(MaterialDraw, Classified) {
  const MaterialDrawCase& c = GetParam();
  const Board b = board_from(c.fen);
  EXPECT_EQ(b.insufficientMaterial(), c.insufficient) << c.fen;
  EXPECT_EQ(b.isTheoreticalDraw(), c.theoretical) << c.fen;
  EXPECT_EQ(b.isDrawByRule(), c.insufficient) << c.fen;
  EXPECT_EQ(b.isStaticDraw(), c.insufficient | c.theoretical) << c.fen;
  int reps = -1;
  EXPECT_EQ(b.isDraw(&reps, 5), c.insufficient | c.theoretical) << c.fen;
  EXPECT_EQ(reps, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MaterialDraw, ::testing::ValuesIn(material_cases), CaseName());

// Plays coordinate moves (e.g. "g1f3") on the board.
void play(Board& b, std::initializer_list<const char*> moves) {
  for (const char* m : moves) b.doMove(test_support::move_of(b, m));
}

TEST_F(EvalTest, RepetitionNeedsTwoOccurrencesNearTheRoot) {
  Board b = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  play(b, {"g1f3", "g8f6", "f3g1", "f6g8"});  // the start position 4 plies back
  int reps = -1;
  EXPECT_EQ(b.isDraw(&reps, 1), 0);
  EXPECT_EQ(reps, 1);
  EXPECT_EQ(b.isDraw(&reps, 3), 1);
  EXPECT_EQ(reps, 1);
  EXPECT_EQ(b.isRepetitionDraw(), 0);
  EXPECT_EQ(b.isDrawByRule(), 0);

  play(b, {"g1f3", "g8f6", "f3g1", "f6g8"});  // third occurrence
  EXPECT_EQ(b.isDraw(&reps, 1), 1);
  EXPECT_EQ(reps, 2);
  EXPECT_EQ(b.isRepetitionDraw(), 1);
  EXPECT_EQ(b.isDrawByRule(), 1);
  EXPECT_EQ(b.isStaticDraw(), 1);
}

TEST_F(EvalTest, RepetitionStopsAtAnIrreversibleMove) {
  Board b = board_from("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  play(b, {"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"});
  play(b, {"g8f6", "g1f3", "f6g8", "f3g1"});
  int reps = -1;
  EXPECT_EQ(b.isDraw(&reps, 3), 1);  // the position after e2e4, 4 plies back
  EXPECT_EQ(reps, 1);
  // The same side-to-move positions before e2e4 are never compared.
  play(b, {"g8f6", "g1f3", "f6g8", "f3g1"});
  EXPECT_EQ(b.isDraw(&reps, 1), 1);
  EXPECT_EQ(reps, 2);
}

TEST_F(EvalTest, FiftyMoveRule) {
  Board b = board_from("r3k3/8/8/8/8/8/8/4K2R w - - 0 1");
  int reps = -1;
  b.state.reversiblePlies = 99;
  EXPECT_EQ(b.isDraw(&reps, 4), 0);
  b.state.reversiblePlies = 100;
  EXPECT_EQ(b.isDraw(&reps, 4), 1);
  EXPECT_EQ(b.isDraw(nullptr, 4), 1);
  // Far more plies than the repetition list holds are still safe to scan.
  b.state.reversiblePlies = 5000;
  EXPECT_EQ(b.isDraw(&reps, 4), 1);
  EXPECT_EQ(reps, 0);
  EXPECT_EQ(b.isRepetitionDraw(), 0);
}

TEST_F(EvalTest, DrawTestsOnALongGame) {
  // Knights shuffle far beyond the repetition list's capacity; the tests keep
  // to the list's entries.
  Board b = board_from("n3k3/8/8/8/8/8/8/N3K3 w - - 0 1");
  int reps = 0;
  for (int i = 0; i < 700; ++i) {
    play(b, {"a1b3", "a8b6", "b3a1", "b6a8"});
    if (i > 0) {
      ASSERT_EQ(b.isDraw(&reps, 1), 1) << i;
    }
  }
  EXPECT_EQ(b.isRepetitionDraw(), 1);
}

}  // namespace
