// Set-up shared by the search test programs: the attack tables, evaluation,
// KPK bitbase and transposition table, plus small position helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"
#include "core/notation.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

using test_support::board_from;
using test_support::legal_moves;

// Register once per test program with ::testing::AddGlobalTestEnvironment.
class SearchTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    test_support::init_core_tables();
    ASSERT_TRUE(Evaluator::init());
    const std::string w = std::string(MORVEK_BINARY_DIR) + "/kpk-w.bit";
    const std::string b = std::string(MORVEK_BINARY_DIR) + "/kpk-b.bit";
    ASSERT_TRUE(kpk_load_files(w.c_str(), b.c_str())) << "bitbase files missing";
    HashTable::init(SearchSettings().hash_table_size);
  }
};

// The coordinate text of a move, "(none)" for no move.
inline std::string coord(Move m) { return IsNull(m) ? "(none)" : test_support::uci_of(m); }

// Whether m is one of the legal moves of b.
inline bool is_legal_in(const Board& b, Move m) {
  for (Move legal : legal_moves(b))
    if (MovesEqual(legal, m)) return true;
  return false;
}

inline bool is_legal_in(const char* fen, Move m) { return is_legal_in(board_from(fen), m); }
