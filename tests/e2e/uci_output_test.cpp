// The UCI "info" line, the multi-line table and "setoption", called in
// process (the sessions in uci_e2e_test.cpp cannot control search times).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "frontend/uci.h"
#include "search/hash.h"

namespace {

constexpr uint64_t TableBytes = 1 << 20;  // 32768 buckets

// SetUp and TearDown run around each test, so every test starts with a 1 MB table, while multipv
// is put back even after a failed expectation.
class UciOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    init_bit_scan();
    init_attack_tables();
    HashTable::init(TableBytes);
    uci = 1;
    saved = options.search.multipv;
  }
  void TearDown() override { options.search.multipv = saved; }

  // Runs f at once and returns everything it wrote to stdout. Captures cannot be nested, so f must
  // not call captured itself.
  template <typename F>
  std::string captured(F f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  // Builds a search report as uci_post_output takes it. Time is in centiseconds, so 40 is printed
  // as "time 400". The text in pv and the move in first are stored separately and must be kept in
  // agreement by the caller. The 20 root moves exceed every multipv used here, so the root move
  // count does not end a table early unless a test lowers it.
  static Statistics record(int index, int depth, int score, int time, uint64_t nodes, const char* pv,
                           Move first) {
    Statistics s;
    s.multiPvIndex = index;
    s.depth = depth;
    s.value = score;
    s.elapsedTime = time;
    s.nodes = nodes;
    s.totalMoves = 20;
    std::snprintf(s.bestLineText, sizeof s.bestLineText, "%s", pv);
    s.bestLine[0] = first;
    return s;
  }

  int saved = 1;
};

// The inputs stand in the argument order of uci_info. A multipv of 0 leaves that field out of the
// line, and an empty pv leaves out "pv".
struct InfoCase {
  int depth, score, time;
  uint64_t nodes, tbHits, hashCount;
  const char* pv;
  int multipv;
  const char* expected;
};

TEST_F(UciOutput, InfoLineParts) {
  // Read at run time so that the hashfull rows follow the real table: with 32768 buckets, 16384
  // entries give 500 and 98304 are capped at 1000.
  const int buckets = HashTable::bucketCount();
  const InfoCase cases[] = {
      // Below 31 centiseconds no node rate.
      {5, 23, 25, 1000, 0, 0, "e2e4 e7e5 ", 0,
       "info depth 5 score cp 23 time 250 nodes 1000 hashfull 0 pv e2e4 e7e5\n"},
      {5, 23, 30, 1000, 0, 0, "e2e4", 0, "info depth 5 score cp 23 time 300 nodes 1000 hashfull 0 pv e2e4\n"},
      {6, -40, 200, 1000000, 0, 0, "d2d4", 0,
       "info depth 6 score cp -40 time 2000 nodes 1000000 nps 500000 hashfull 0 pv d2d4\n"},
      // Mate scores, tablebase hits, the multi-PV number, no best line.
      {3, 9999, 10, 50, 7, 0, "", 2,
       "info multipv 2 depth 3 score mate 1 time 100 nodes 50 "
       "tbhits 7 hashfull 0\n"},
      {3, -9998, 0, 0, 0, 0, "", 0, "info depth 3 score mate -1 time 0 nodes 0 hashfull 0\n"},
      // hashfull in per mille of the buckets, never above 1000.
      {1, 0, 0, 1, 0, uint64_t(buckets / 2), "", 0, "info depth 1 score cp 0 time 0 nodes 1 hashfull 500\n"},
      {1, 0, 0, 1, 0, uint64_t(buckets) * 3, "", 0, "info depth 1 score cp 0 time 0 nodes 1 hashfull 1000\n"},
  };
  for (const InfoCase& c : cases) {
    uci_info_reset();  // each case stands alone
    EXPECT_EQ(captured([&] {
                uci_info(c.depth, c.score, c.time, c.nodes, c.tbHits, c.hashCount, c.pv, c.multipv);
              }),
              c.expected);
  }
}

TEST_F(UciOutput, OneLineWithoutMultiPv) {
  options.search.multipv = 1;
  // Squares count from a1 = 0 along the ranks, so e2 is 8 + 4 = 12 and e4 is 24 + 4 = 28.
  const Move e4 = CreateMove(12, 28, Pawn);
  EXPECT_EQ(captured([&] { uci_post_output(record(0, 4, 12, 40, 4000, "e2e4 ", e4)); }),
            "info depth 4 score cp 12 time 400 nodes 4000 nps 10000 hashfull 0 pv e2e4\n");
  // A result at elapsed time 0 is not written.
  EXPECT_EQ(captured([&] { uci_post_output(record(0, 0, 12, 0, 40, "e2e4 ", e4)); }), "");
}

TEST_F(UciOutput, TableIsWrittenWhenItsLastLineArrives) {
  options.search.multipv = 3;
  const Move e4 = CreateMove(12, 28, Pawn), d4 = CreateMove(11, 27, Pawn), nf3 = CreateMove(6, 21, Knight);
  EXPECT_EQ(captured([&] { uci_post_output(record(0, 5, 30, 50, 100, "e2e4 e7e5 ", e4)); }), "");
  EXPECT_EQ(captured([&] { uci_post_output(record(1, 5, 20, 60, 200, "d2d4 d7d5 ", d4)); }), "");
  // A fail-low report of line 3 that still carries line 2's text is no line 3.
  EXPECT_EQ(captured([&] { uci_post_output(record(2, 5, 10, 65, 250, "d2d4 d7d5 ", d4)); }), "");
  const std::string table = captured([&] { uci_post_output(record(2, 5, 10, 70, 300, "g1f3 g8f6 ", nf3)); });
  EXPECT_EQ(table,
            "info multipv 1 depth 5 score cp 30 time 500 nodes 100 nps 200 hashfull 0 pv e2e4 e7e5\n"
            "info multipv 2 depth 5 score cp 20 time 600 nodes 200 nps 333 hashfull 0 pv d2d4 d7d5\n"
            "info multipv 3 depth 5 score cp 10 time 700 nodes 300 nps 428 hashfull 0 pv g1f3 g8f6\n");
  // A new first line replaces its record; the table waits for line 3 again.
  EXPECT_EQ(captured([&] { uci_post_output(record(0, 6, 35, 90, 400, "e2e4 c7c5 ", e4)); }), "");
}

TEST_F(UciOutput, TableEndsWithTheLastRootMove) {
  options.search.multipv = 3;
  const Move h3 = CreateMove(15, 23, Pawn), h4 = CreateMove(15, 31, Pawn);
  Statistics first = record(0, 2, 0, 40, 10, "h2h3 ", h3);
  Statistics second = record(1, 2, -5, 40, 20, "h2h4 ", h4);
  // Two root moves are fewer than the three lines asked for, so the second line must complete the
  // table. With the 20 from record it would go on waiting for a third.
  first.totalMoves = second.totalMoves = 2;
  EXPECT_EQ(captured([&] { uci_post_output(first); }), "");
  const std::string table = captured([&] { uci_post_output(second); });
  EXPECT_NE(table.find("info multipv 1 "), std::string::npos);
  EXPECT_NE(table.find("info multipv 2 "), std::string::npos);
  EXPECT_EQ(table.find("multipv 3"), std::string::npos);
}

// The expected fields describe the whole state after the command, including values that an earlier
// row set.
struct OptionCase {
  const char* line;
  uint64_t hashBytes;  // expected table size afterwards
  int multipv;
  int easyFlag;
  bool note;  // an "info string" is written
};

TEST_F(UciOutput, SetOptionValues) {
  Board board;
  // Rows run in order on the same global options. Hash 0 is raised to 4 MB and MultiPV 50 lowered
  // to 10, both with a note, while "12abc" leaves the 4 MB standing instead of being read as 12.
  // An unknown name changes nothing and gives no note.
  const OptionCase cases[] = {
      {"setoption name Hash value 64", 64ull << 20, 1, 0, false},
      {"setoption name Hash value 64", 64ull << 20, 1, 0, false},
      {"setoption name hash value 8", 8ull << 20, 1, 0, false},  // names in any case
      {"setoption name Hash value 0", 4ull << 20, 1, 0, true},
      {"setoption name Hash value 12abc", 4ull << 20, 1, 0, true},
      {"setoption name MultiPV value 0", 4ull << 20, 1, 0, true},
      {"setoption name MultiPV value 50", 4ull << 20, 10, 0, true},
      {"setoption name MultiPV value 3", 4ull << 20, 3, 0, false},
      {"setoption name Ponder value false", 4ull << 20, 3, 1, false},
      {"setoption name Ponder value true", 4ull << 20, 3, 0, false},
      {"setoption name Unknown Option value 5", 4ull << 20, 3, 0, false},
  };
  // The first rows expect these two values without setting them, so they must be fixed before the
  // loop.
  easy = 0;
  options.search.multipv = 1;
  for (const OptionCase& c : cases) {
    // The command must return true even for a refused value or an unknown name.
    const std::string out = captured([&] { EXPECT_TRUE(uci_setup_command(c.line, board)); });
    EXPECT_EQ(options.search.hash_table_size, c.hashBytes) << c.line;
    // Checks that the table itself was resized, not just the stored option.
    EXPECT_EQ(uint64_t(HashTable::bucketCount()), HashTable::bucketsForSize(c.hashBytes)) << c.line;
    EXPECT_EQ(options.search.multipv, c.multipv) << c.line;
    EXPECT_EQ(int(easy), c.easyFlag) << c.line;
    // rfind with position 0 tests for a prefix, so a note counts only when it is the first output.
    EXPECT_EQ(out.rfind("info string ", 0) == 0, c.note) << c.line << " -> " << out;
  }
  // TearDown restores only multipv, so the table and its size option are both set back here and
  // stay in agreement.
  HashTable::resize(TableBytes);
  options.search.hash_table_size = TableBytes;
}

TEST_F(UciOutput, NalimovOptionsAndOwnBook) {
  Board board;
  // The output is dropped because only the stored options matter. The path holds blanks and a
  // semicolon, so the value must be taken up to the end of the line.
  captured([&] {
    uci_setup_command("setoption name NalimovPath value /data/tb one;/data/tb two", board);
    uci_setup_command("setoption name NalimovCache value 4", board);
    uci_setup_command("setoption name OwnBook value false", board);
  });
  EXPECT_EQ(options.search.tablebase_location, "/data/tb one;/data/tb two");
  // No command above names this flag; it must be on once a path has been given.
  EXPECT_EQ(options.search.use_tablebases, 1);
  EXPECT_EQ(options.search.tb_cache_size, 4ull << 20);
  EXPECT_EQ(options.book.book_enabled, 0);
  captured([&] { uci_setup_command("setoption name OwnBook value true", board); });
  EXPECT_EQ(options.book.book_enabled, 1);
}

}  // namespace
