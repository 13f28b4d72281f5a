// The search's input poll feeding the front end's command line buffer, fed
// through a pipe standing in for standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/board.h"
#include "frontend/globals.h"
#include "frontend/searchlink.h"
#include "search/manager.h"
#include "tests/search/search_test_env.h"

namespace {

// The tests replace standard input with the read end of a pipe and call the search manager's
// checkInput, directly or through a running search. Polled characters go through
// collect_polled_char into the command line buffer, whose fill is the global cmd_buf_count, and
// finished lines reach record_line. That callback stores the lines and can ask for a stop, which
// checkInput reports as 1.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SearchTestEnvironment);

std::vector<std::string> lines_seen;
int stop_on = -1;

// Asks for a stop only on the line whose running number equals stop_on; the default -1 never
// matches, since the list holds at least one line here.
void record_line(char* line, int* terminate) {
  lines_seen.push_back(line);
  *terminate = int(lines_seen.size()) == stop_on ? 1 : 0;
}

class InputPollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds), 0);
    // The real standard input has to be duplicated before dup2 replaces it, or TearDown could not
    // restore it.
    savedStdin = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ASSERT_GE(dup2(fds[0], STDIN_FILENO), 0);
    lines_seen.clear();
    stop_on = -1;
    // The buffer count is global, so an unfinished line of one test would otherwise begin the
    // next.
    cmd_buf_count = 0;
    mgr.inputCallback = record_line;
    mgr.inputCharCallback = collect_polled_char;
  }
  void TearDown() override {
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(fds[0]);
    // A test that closes the write end itself sets it to -1, which prevents a second close here.
    if (fds[1] >= 0) close(fds[1]);
    cmd_buf_count = 0;
  }
  void feed(const std::string& text) {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  int fds[2] = {-1, -1};
  int savedStdin = -1;
  SearchManager mgr;
};

TEST_F(InputPollTest, NothingToReadReturnsAtOnce) {
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_TRUE(lines_seen.empty());
}

TEST_F(InputPollTest, LinesSplitAcrossReadsAreHandedOnWhole) {
  feed("pi");
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_TRUE(lines_seen.empty());
  // One read ends the pending line, brings a whole line with a carriage return, which is dropped,
  // and starts a third.
  feed("ng 7\nusermove e2e4\r\nlev");
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_EQ(lines_seen, (std::vector<std::string>{"ping 7", "usermove e2e4"}));
  feed("el 40 5 0\n\n");
  EXPECT_EQ(mgr.checkInput(), 0);
  EXPECT_EQ(lines_seen, (std::vector<std::string>{"ping 7", "usermove e2e4", "level 40 5 0", ""}));
  EXPECT_EQ(cmd_buf_count, 0);
}

TEST_F(InputPollTest, StopRequestOfAnyLineIsReported) {
  stop_on = 1;
  // Only the first line asks for a stop; the second must still be handed on and must not clear the
  // request.
  feed("?\npost\n");
  EXPECT_EQ(mgr.checkInput(), 1);
  EXPECT_EQ(lines_seen.size(), 2u);
}

TEST_F(InputPollTest, LongReadWithoutNewlineWaitsInTheBuffer) {
  feed(std::string(300, 'x'));
  EXPECT_EQ(mgr.checkInput(), 0);
  // One poll takes at most 255 characters, so the 300 need two: 255, then the remaining 45.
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
  // The first poll still delivers the waiting line. The next one meets the end of input, hands on
  // "quit" and returns 1, although record_line asked for no stop.
  EXPECT_EQ(mgr.checkInput(), 0);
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
  // The stopped search must still return a move.
  EXPECT_FALSE(IsNull(m));
  ASSERT_FALSE(lines_seen.empty());
  EXPECT_EQ(lines_seen.back(), "quit");
}

}  // namespace
