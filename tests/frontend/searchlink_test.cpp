// The seam between the front end and the search: the settings the search
// gets, and its input poll feeding the front end's command line buffer
// (through a pipe standing in for standard input).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/searchlink.h"
#include "search/manager.h"
#include "tests/search/search_test_env.h"

namespace {

// Drives a SearchManager from two sides: settings flow from the global options through
// connect_search into findBestMove, and typed text flows through a pipe on descriptor 0 into
// checkInput. The poll passes completed lines to record_line, which stores them in lines_seen and
// uses stop_on to decide whether to ask for a stop. The options, the line buffer count and the
// recorded lines are process-wide, so tests save or reset them to stay independent of their order.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

// A search without the front end runs on the engine's default settings.
TEST(SearchLinkTest, DefaultSettingsAreTheSearchDefaults) {
  const Options saved = options;
  const int savedMen = tb_men;
  options = Options();
  tb_men = 0;
  SearchSettings filled;
  // Both fields start at 7, so matching d below shows that fill_search_settings wrote them rather
  // than left them alone.
  filled.ncpus = 7;
  filled.multipv = 7;
  fill_search_settings(filled);
  const SearchSettings d;
  EXPECT_EQ(filled.null_depth_reduction[0], d.null_depth_reduction[0]);
  EXPECT_EQ(filled.null_depth_reduction[1], d.null_depth_reduction[1]);
  EXPECT_EQ(filled.checks_in_qsearch, d.checks_in_qsearch);
  EXPECT_EQ(filled.hash_table_size, d.hash_table_size);
  EXPECT_EQ(filled.can_resign, d.can_resign);
  EXPECT_EQ(filled.resign_threshold, d.resign_threshold);
  EXPECT_EQ(filled.use_tablebases, d.use_tablebases);
  EXPECT_EQ(filled.multipv, d.multipv);
  EXPECT_EQ(filled.ncpus, d.ncpus);
  EXPECT_EQ(filled.tb_men, d.tb_men);
  // The checks above use EXPECT, not ASSERT, so a failed comparison still reaches this restore.
  options = saved;
  tb_men = savedMen;
}

// Settings changed between searches reach the next search.
TEST(SearchLinkTest, EverySearchReadsTheCurrentSettings) {
  const Options saved = options;
  SearchManager mgr;
  // Connected once, before either search: the changes made to options between the two calls must
  // be picked up by findBestMove itself.
  connect_search(mgr);
  Board b;
  Statistics st;
  options.search.multipv = 3;
  options.search.can_resign = 0;
  mgr.findBestMove(b, FixedDepth, 0, 0, 2, 0, 0, st, 0);
  EXPECT_EQ(mgr.multiPv, 3);
  EXPECT_EQ(mgr.canResign, 0);
  options.search.multipv = 1;
  options.search.resign_threshold = -321;
  mgr.findBestMove(b, FixedDepth, 0, 0, 2, 0, 0, st, 0);
  EXPECT_EQ(mgr.multiPv, 1);
  EXPECT_EQ(mgr.resignThreshold, -321);
  options = saved;
  // The callback is a static member and outlives mgr, so it is cleared for the tests that follow.
  SearchManager::outputCallback = nullptr;
}

std::vector<std::string> lines_seen;
// One-based number of the line that asks for a stop; -1 matches no line, since the list already
// holds the new line when it is compared.
int stop_on = -1;

void record_line(char* line, int* terminate) {
  lines_seen.push_back(line);
  *terminate = int(lines_seen.size()) == stop_on ? 1 : 0;
}

class InputPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    // Keeps a second descriptor for the real standard input, because dup2 below closes descriptor
    // 0.
    savedStdin = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
    lines_seen.clear();
    stop_on = -1;
    cmd_buf_count = 0;
    mgr.inputCallback = record_line;
    mgr.inputCharCallback = collect_polled_char;
  }
  void TearDown() override {
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(fds[0]);
    // Tests that simulate end of input close the write end themselves and store -1, which prevents
    // a second close of a number that may have been reused.
    if (fds[1] >= 0) close(fds[1]);
    cmd_buf_count = 0;
  }
  void feed(const std::string& text) {
    // The same thread writes and later reads, so the text must fit the pipe's capacity or this
    // call blocks.
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  int fds[2] = {-1, -1};
  int savedStdin = -1;
  SearchManager mgr;
};

// The write end is open but empty, so a plain read would block here; the poll has to find out
// first whether input is waiting.
TEST_F(InputPollTest, NothingToReadReturnsAtOnce) {
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_TRUE(lines_seen.empty());
}

TEST_F(InputPollTest, LinesSplitAcrossReadsAreHandedOnWhole) {
  feed("pi");
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_TRUE(lines_seen.empty());
  feed("ng 7\nusermove e2e4\r\nlev");
  EXPECT_EQ(mgr.checkInput(), 0);
  // The "pi" kept from the first poll joins "ng 7", the carriage return before the newline is
  // dropped, and "lev" stays buffered until "el 40 5 0" completes it.
  EXPECT_EQ(lines_seen, (std::vector<std::string>{"ping 7", "usermove e2e4"}));
  feed("el 40 5 0\n\n");
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_EQ(lines_seen, (std::vector<std::string>{"ping 7", "usermove e2e4", "level 40 5 0", ""}));
  EXPECT_EQ(cmd_buf_count, 0);
}

TEST_F(InputPollTest, StopRequestOfAnyLineIsReported) {
  // The first line sets terminate to 1 and the second sets it back to 0, so the poll must remember
  // the request while still delivering the second line.
  stop_on = 1;
  feed("?\npost\n");
  EXPECT_EQ(mgr.checkInput(), 1);
  EXPECT_EQ(lines_seen.size(), 2u);
}

TEST_F(InputPollTest, LongReadWithoutNewlineWaitsInTheBuffer) {
  feed(std::string(300, 'x'));
  EXPECT_EQ(mgr.checkInput(), 0);
  // One poll takes at most 255 of the 300 characters; the next adds the remaining 45 without
  // dropping the earlier ones.
  EXPECT_EQ(cmd_buf_count, 255);
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_EQ(cmd_buf_count, 300);
  feed("\n");
  EXPECT_EQ(mgr.checkInput(), 0);
  ASSERT_EQ(lines_seen.size(), 1u);
  EXPECT_EQ(lines_seen[0], std::string(300, 'x'));
}

TEST_F(InputPollTest, EndOfInputStopsTheSearchAsQuit) {
  feed("post\n");
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(mgr.checkInput(), 0);
  // record_line never asks for a stop here, so this 1 comes from the poll's own handling of end of
  // input, once the buffered "post" has been consumed.
  EXPECT_EQ(mgr.checkInput(), 1);
  EXPECT_EQ(lines_seen, (std::vector<std::string>{"post", "quit"}));
}

TEST_F(InputPollTest, EndOfInputEndsAnEndlessSearch) {
  // An analysis search (no time limit) while the GUI goes away.
  close(fds[1]);
  fds[1] = -1;
  Board b;
  Statistics st;
  timeCheckInterval.store(1000);
  Move m = mgr.findBestMove(b, FixedTime, 999999, 0, 9999, 0, 0, st, 0);
  EXPECT_FALSE(IsNull(m));
  ASSERT_FALSE(lines_seen.empty());
  // Looks at the last line alone, so the result does not depend on how many polls ran before the
  // search ended.
  EXPECT_EQ(lines_seen.back(), "quit");
}

}  // namespace
