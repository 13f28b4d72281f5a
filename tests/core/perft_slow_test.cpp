// The deep rows of the published perft counts (minutes in all; opt-in).
#include <gtest/gtest.h>

#include "tests/core/perft_cases.h"
#include "tests/core/rules_support.h"
#include "tools/perft_count.h"

namespace {

class DeepPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(DeepPerft, LeafCount) {
  const PerftCase& c = GetParam();
  Board b = board_from(c.fen);
  EXPECT_EQ(perft_count(b, c.depth), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepPerft, testing::ValuesIn(perft_rows(true)));

}  // namespace
