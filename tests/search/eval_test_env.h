// Set-up shared by the evaluation and draw tests: the attack and evaluation
// tables, the shared position cache and the KPK bitbase built next to the
// engine, plus small board helpers.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

using test_support::board_from;
using test_support::fen_of;

// True once the tables exist; the bitbase result separately, since a test of
// KPK knowledge cannot run without it.
inline bool eval_tables_ready() {
  static const bool ready = [] {
    test_support::init_core_tables();
    return Evaluator::init();
  }();
  return ready;
}

inline bool kpk_ready() {
  static const bool loaded =
      eval_tables_ready() && kpk_load_files(MORVEK_BINARY_DIR "/kpk-w.bit", MORVEK_BINARY_DIR "/kpk-b.bit");
  return loaded;
}

inline Board flipped(const Board& b) {
  Board f(b);
  f.flip();
  return f;
}

// All three parts of a side's terms as expected.
inline void expect_terms(const EvalTerms& actual, const EvalTerms& expected, const std::string& where) {
  EXPECT_EQ(actual.midgame, expected.midgame) << where;
  EXPECT_EQ(actual.endgame, expected.endgame) << where;
  EXPECT_EQ(actual.unscaled, expected.unscaled) << where;
}

// Test names for the rows of a case table, from each row's `name` (every
// character but letters and digits becomes '_').
struct CaseName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    std::string n = info.param.name;
    for (char& c : n)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
  }
};

// Fixture: every test starts with the tables built and the bitbase loaded.
class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(eval_tables_ready());
    ASSERT_TRUE(kpk_ready()) << "KPK bitbase files not found in " MORVEK_BINARY_DIR;
  }
};
