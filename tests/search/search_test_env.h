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

// Register once per test program with ::testing::AddGlobalTestEnvironment.
class SearchTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    init_bit_scan();
    init_attack_tables();
    ASSERT_TRUE(Evaluator::init());
    const std::string w = std::string(MORVEK_BINARY_DIR) + "/kpk-w.bit";
    const std::string b = std::string(MORVEK_BINARY_DIR) + "/kpk-b.bit";
    ASSERT_TRUE(kpk_load_files(w.c_str(), b.c_str())) << "bitbase files missing";
    HashTable::init(SearchSettings().hash_table_size);
  }
};

inline Board from_fen(const std::string& fen) {
  Board b;
  EXPECT_EQ(read_fen(b, fen.c_str()), 1) << fen;
  return b;
}

inline std::string coord(Move m) {
  if (IsNull(m)) return "(none)";
  char buf[8];
  uci_image(m, buf);
  return buf;
}

// Whether m is one of the legal moves of b.
inline bool is_legal_in(const Board& b, Move m) {
  Move legal[MaxMoves];
  const int n = generate_legal_moves(b, legal);
  for (int i = 0; i < n; ++i)
    if (MovesEqual(legal[i], m)) return true;
  return false;
}

inline bool is_legal_in(const char* fen, Move m) { return is_legal_in(from_fen(fen), m); }
