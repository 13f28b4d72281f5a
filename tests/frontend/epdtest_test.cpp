// The EPD runner's bookkeeping of reported iterations (solution times, the
// early exit, avoid mode), its number formats, and its handling of the
// records of a suite file. Whole runs with searches are in the end-to-end
// tests (tests/e2e/records_e2e_test.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/epdtest.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using test_support::init_core_tables;

Move move_of(const char* fen, const char* san) {
  init_core_tables();
  return text_to_legal_move(test_support::board_from(fen), san);
}

const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Statistics result(Move move, int depth, int time, int value, uint64_t nodes = 1000) {
  Statistics s;
  s.bestLine[0] = move;
  s.bestLine[1] = NullMove;
  s.depth = depth;
  s.elapsedTime = time;
  s.value = value;
  s.nodes = nodes;
  return s;
}

// A fresh position with the given solutions.
void start_position(std::initializer_list<Move> solutions, int avoid, int earlyExit) {
  epd_solution_count = 0;
  for (Move m : solutions) epd_solutions[epd_solution_count++] = m;
  epd_avoid = (unsigned char)avoid;
  epd_early_exit_count = earlyExit;
  epd_solved_time = -1;
  epd_iteration_count = 0;
  epd_last_depth = -1;
  epd_correct_iterations = 0;
  epd_stop = 0;
}

TEST(EpdBookkeeping, SolutionTimeEarlyExitAndTheTwoSecondRule) {
  const Move e4 = move_of(Start, "e4"), d4 = move_of(Start, "d4"), c4 = move_of(Start, "c4");
  start_position({e4, d4}, 0, 2);

  // Found fast at depth 1: solved from 0.50 s, but too quick to count.
  test_post(result(e4, 1, 50, 20, 5000));
  EXPECT_EQ(epd_solved_time, 50);
  EXPECT_EQ(epd_solved_nodes, 5000u);
  EXPECT_EQ(epd_correct_iterations, 0);
  // Another solution at depth 2 after 2 s counts; the solution time stays.
  test_post(result(d4, 2, 200, 25));
  EXPECT_EQ(epd_correct_iterations, 1);
  EXPECT_EQ(epd_solved_time, 50);
  // The same result at every time check is one iteration.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(test_terminate(result(d4, 2, 210 + i, 25)), 0);
  EXPECT_EQ(epd_iteration_count, 2);
  EXPECT_EQ(epd_correct_iterations, 1);
  // A wrong move starts everything again.
  test_post(result(c4, 3, 300, 10));
  EXPECT_EQ(epd_solved_time, -1);
  EXPECT_EQ(epd_correct_iterations, 0);
  // Two counted iterations at new depths end the search.
  test_post(result(e4, 4, 400, 30));
  EXPECT_EQ(epd_solved_time, 400);
  EXPECT_EQ(test_terminate(result(e4, 4, 410, 30)), 0);
  EXPECT_EQ(test_terminate(result(e4, 5, 20, 9990)), 1);  // a mate score counts at once
  EXPECT_EQ(epd_iteration_count, 5);
  EXPECT_EQ(epd_iterations[4].depth, 4);  // depth minus 1
  EXPECT_EQ(epd_iterations[4].value, 9990);

  // No best move yet: nothing is judged.
  const int before = epd_iteration_count;
  test_post(result(NullMove, 6, 500, 0));
  EXPECT_EQ(epd_iteration_count, before);
  EXPECT_EQ(epd_solved_time, 400);
}

TEST(EpdBookkeeping, AvoidModeIsSolvedByAnyOtherMove) {
  const Move e4 = move_of(Start, "e4"), d4 = move_of(Start, "d4");
  start_position({e4}, 1, 1);
  test_post(result(e4, 1, 10, 0));
  EXPECT_EQ(epd_solved_time, -1);
  test_post(result(d4, 2, 30, 0, 777));
  EXPECT_EQ(epd_solved_time, 30);
  EXPECT_EQ(epd_solved_nodes, 777u);
  test_post(result(d4, 3, 60, 9990));
  EXPECT_EQ(epd_solved_time, 30);
  EXPECT_EQ(test_terminate(result(d4, 3, 70, 9990)), 0);  // no early exit when avoiding
  test_post(result(e4, 4, 90, 0));
  EXPECT_EQ(epd_solved_time, -1);
}

TEST(EpdReport, NodeCounts) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"},           {999, "999"},      {1000, "1.00K"}, {45600, "45.60K"}, {999999, "1000.00K"},
      {1000000, "1.00M"}, {1234567, "1.23M"}};
  for (const auto& c : cases) EXPECT_EQ(epd_node_text(c.first), c.second) << c.first;
}

// Without a search manager every search gives no move, which leaves the
// record handling of a suite to watch.
TEST(DoTest, FaultyRecordsAreReportedWithTheirLineAndSkipped) {
  init_core_tables();
  const Options saved = options;
  options.book.book_enabled = 0;
  options.search.use_tablebases = 0;
  const test_support::TempDir tmp("epd");
  ASSERT_TRUE(tmp.ok());
  const std::string dir = tmp.path();
  const std::string suite = dir + "/suite.epd";
  {
    std::ofstream out(suite);
    out << "\n"
           "not a position; id \"x\";\n"
           "8/8/8/8/8/8/8/K1k5 w - - bm Kb8; id \"illegal\";\n"
           "8/8/8/8/8/8/8/K1k5 w - - id \"none\";\n"
           "8/8/8/8/8/8/8/K1k5 w - - id \"quote;\n"
           "   \n"
           "8/8/8/8/8/8/8/K6k w - - bm Kb1 Ka2+; c0 \"two moves\"; id \"good\";\r\n"
        << "8/8/8/8/8/8/8/K1k5 w - - c0 \"" << std::string(70000, 'x') << "\"; bm Kb1;\n"
        << " \t8/8/8/8/8/8/8/K6k w - - bm Kb2; id \"indented\";\n";
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(do_test(suite.c_str()), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("error in EPD record : Bad EPD record: FEN board description missing or "
                     "invalid (line 2)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("illegal or invalid solution move(s) for EPD record \"illegal\" (line 3)"),
            std::string::npos);
  EXPECT_NE(err.find("no solution move(s) for EPD record \"none\" (line 4)"), std::string::npos);
  EXPECT_NE(err.find("error in EPD record : Missing end quote in EPD record (line 5)"), std::string::npos);
  EXPECT_NE(err.find("line too long (line 8)"), std::string::npos) << err;
  EXPECT_NE(out.find("\"good\" \"two moves\" bm Kb1 Ka2\nresult:\t"), std::string::npos) << out;
  EXPECT_NE(out.find("\"indented\" bm Kb2\nresult:\t"), std::string::npos) << out;
  EXPECT_NE(out.find("correct : 0/0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("avg."), std::string::npos);
  EXPECT_EQ(options.book.book_enabled, 0);  // put back as it was

  testing::internal::CaptureStdout();
  EXPECT_EQ(do_test((dir + "/missing.epd").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open EPD file.\n");

  options = saved;
  test_mode = 0;
}

}  // namespace
