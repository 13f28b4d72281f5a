// The ECO table and classifier: the table's shape, its agreement with our
// hash codes, and the classification rules (last hit decides, transpositions,
// the first of two rows with one hash).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/eco.h"
#include "frontend/history.h"
#include "tests/frontend/history_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::init_core_tables;

void add_hash(GameHistory& history, uint64_t hash) {
  GameHistoryEntry entry;
  entry.hash = hash;
  history.add(entry);
}

TEST(EcoTable, HasEveryCodeInOrderAndOneRowPerPosition) {
  int rows = 0;
  std::map<std::string, int> perCode;
  std::set<uint64_t> hashes;
  std::string previous;
  for (const EcoRecord* row = eco_table; row->code != nullptr; ++row, ++rows) {
    const std::string code = row->code;
    ASSERT_EQ(code.size(), 3u);
    EXPECT_TRUE(code[0] >= 'A' && code[0] <= 'E') << code;
    EXPECT_GE(code, previous);
    previous = code;
    ++perCode[code];
    EXPECT_TRUE(hashes.insert(row->hash).second) << code << " " << row->name;
    ASSERT_NE(row->name, nullptr);
  }
  EXPECT_EQ(rows, 794);
  EXPECT_EQ(rows, eco_table_rows);
  EXPECT_EQ(eco_table[rows].hash, 0u);  // the end row
  EXPECT_EQ(eco_table[rows].name, nullptr);
  EXPECT_EQ(perCode.size(), 500u);
  for (char letter = 'A'; letter <= 'E'; ++letter)
    for (int n = 0; n < 100; ++n) {
      char code[4];
      std::snprintf(code, sizeof code, "%c%02d", letter, n);
      EXPECT_EQ(perCode.count(code), 1u) << code;
    }
  EXPECT_EQ(perCode["A00"], 12);
  for (const auto& entry : perCode)
    if (entry.first != "A00") {
      EXPECT_LT(entry.second, 12) << entry.first;
    }
  EXPECT_STREQ(eco_table[0].code, "A00");
  EXPECT_STREQ(eco_table[rows - 1].code, "E99");

  EcoClassifier eco;
  EXPECT_EQ(eco.size(), rows);
}

// Lines replayed with our board must find their rows: the table belongs to
// our hash codes.
TEST(EcoClassify, KnownOpeningsAndTheLastHit) {
  struct Case {
    std::vector<std::string> moves;
    const char* code;
    const char* name;
  };
  const std::vector<Case> cases = {
      {{"e4"}, "B00", "King's pawn opening"},
      {{"e4", "e5"}, "C20", "King's pawn game"},
      // Passing B00, C20, C40 and C44: the Ruy Lopez, found last, decides.
      {{"e4", "e5", "Nf3", "Nc6", "Bb5"}, "C60", "Ruy Lopez (Spanish opening)"},
      // Moves beyond the table keep the last hit.
      {{"e4", "e5", "Nf3", "Nc6", "Bb5", "Nf6", "h3", "h6", "a3"}, "C65", "Ruy Lopez, Berlin defence"},
      {{"d4", "Nf6", "c4", "e6", "Nc3", "Bb4"}, "E20", "Nimzo-Indian defence"},
      {{"d4", "d5", "Nf3"}, "D02", "Queen's pawn game"},
      // The same position by another move order (A06, then D02).
      {{"Nf3", "d5", "d4"}, "D02", "Queen's pawn game"},
  };
  init_core_tables();
  EcoClassifier eco;
  for (const Case& c : cases) {
    // The game in SAN from the initial position.
    Board board;
    GameHistory history;
    play(board, history, c.moves);
    std::string code = "x", name = "x";
    classify(eco, history, code, name);
    EXPECT_EQ(code, c.code) << c.moves.size();
    EXPECT_EQ(name, c.name) << c.moves.size();
  }
}

TEST(EcoClassify, NothingFoundGivesEmptyTexts) {
  EcoClassifier eco;
  std::string code = "x", name = "x";
  GameHistory empty;
  classify(eco, empty, code, name);
  EXPECT_EQ(code, "");
  EXPECT_EQ(name, "");

  // A game from a set-up position: none of its positions is an opening.
  init_core_tables();
  Board board;
  ASSERT_TRUE(read_fen(board, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
  GameHistory history;
  for (const char* text : {"e4", "Kd7", "e5"}) {
    const Move move = text_to_legal_move(board, text);
    ASSERT_FALSE(IsNull(move));
    const PositionState before = board.state;
    board.doMove(move);
    history.append(board, before, move, text);
  }
  code = name = "x";
  classify(eco, history, code, name);
  EXPECT_EQ(code, "");
  EXPECT_EQ(name, "");
}

TEST(EcoClassify, AnUnnamedRowFoundLastLeavesTheNameEmpty) {
  const EcoRecord table[] = {
      {"A10", 101, "English opening"},
      {"A11", 102, ""},
      {"B07", 103, "Pirc defence"},
      {"B09", 103, "Pirc, Austrian attack"},  // same position: the first row stays
      {nullptr, 0, nullptr},
  };
  EcoClassifier eco(table);
  EXPECT_EQ(eco.size(), 3);
  struct Case {
    std::vector<uint64_t> hashes;
    const char* code;
    const char* name;
  };
  const std::vector<Case> cases = {
      {{101}, "A10", "English opening"},      {{101, 102}, "A11", ""},        {{101, 102, 7, 8}, "A11", ""},
      {{102, 101}, "A10", "English opening"}, {{103}, "B07", "Pirc defence"}, {{5, 6}, "", ""},
  };
  for (const Case& c : cases) {
    GameHistory history;
    for (uint64_t h : c.hashes) add_hash(history, h);
    std::string code, name;
    classify(eco, history, code, name);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(name, c.name);
  }
}

// The committed table is what the generator makes from eco.pgn with our
// current hash codes (checked where pgn-extract's data is installed).
TEST(EcoTable, MatchesTheGeneratorOutput) {
  const std::string data = "/usr/share/pgn-extract/eco.pgn";
  const std::string generator = std::string(MORVEK_BINARY_DIR) + "/tools/gen_eco";
  if (!std::filesystem::exists(data) || !std::filesystem::exists(generator))
    GTEST_SKIP() << "needs " << data << " and " << generator;
  const test_support::TempDir tmp("eco");
  ASSERT_TRUE(tmp.ok());
  const std::string out = tmp.path() + "/eco_table.cpp";
  const std::string command = generator + " " + data + " " + out + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(test_support::read_file(out),
            test_support::read_file(std::string(MORVEK_SOURCE_DIR) + "/frontend/eco_table.cpp"));
}

}  // namespace
