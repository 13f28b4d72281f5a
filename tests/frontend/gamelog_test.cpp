// The game log: records, take-backs, results and the lines of the log file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/gamelog.h"
#include "frontend/globals.h"
#include "tests/support/test_support.h"

namespace {

// Text expected at the start of a fresh log. moveLines() compares against it literally, so a
// change to the header's wording or tabs must be made here too.
const std::string Header = std::string("Morvek version ") + MORVEK_VERSION +
                           " game log\n   move          time     depth\tnodes\tvalue\tpredicted\n";

// GameLog takes its settings from the global options.log when it is constructed, as the checks of
// open straight after construction show. A test that needs other settings must therefore change
// them before it declares its log.
class GameLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::init_core_tables();
    ASSERT_TRUE(tmp.ok());
    dir = tmp.path();
    saved = options.log;
    options.log.enabled = 1;
    options.log.append = 0;
    options.log.pathName = dir + "/game.log";
  }
  // options outlives the fixture, so without this the temporary path would leak into later tests.
  void TearDown() override { options.log = saved; }

  std::string fileText() const { return test_support::read_file(options.log.pathName); }

  // The lines of the file after the header.
  std::vector<std::string> moveLines() const {
    std::string text = fileText();
    // The header is removed only when the file begins with it, since most tests never call
    // writeHeader() and their first line is already a move.
    if (text.compare(0, Header.size(), Header) == 0) text.erase(0, Header.size());
    return test_support::lines_of(text);
  }

  // Plays the SAN move on the board after logging it, as the driver does.
  Move play(GameLog& log, Board& board, const char* san, const Statistics* stats = nullptr,
            const BookInfo* book = nullptr) {
    // The text is read and logged against the position before the move; doMove() comes last
    // because SAN and the move number belong to that position.
    const Move m = text_to_legal_move(board, san);
    EXPECT_FALSE(IsNull(m)) << san;
    log.addMove(board, m, san, stats, book, 1);
    board.doMove(m);
    return m;
  }

  // Builds the result of a finished search. The time is in centiseconds and the score in
  // hundredths of a pawn, so 6500 and 23 are logged as 00:01:05 and +0.23.
  static Statistics searched(int depth, int score, int time, uint64_t nodes, const char* line) {
    Statistics s;
    s.rootMoves = 20;
    s.depth = depth;
    s.displayValue = score;
    s.value = score;
    s.elapsedTime = time;
    s.nodes = nodes;
    strncpy(s.bestLineText, line, sizeof s.bestLineText - 1);
    return s;
  }

  test_support::TempDir tmp{"gamelog"};
  std::string dir;
  Options::Log saved;
};

TEST_F(GameLogTest, HeaderAndOpponentMoveLine) {
  // The inner block ends the log's life before the file is read, so the text includes whatever
  // closing writes.
  Board board;
  {
    GameLog log;
    ASSERT_EQ(log.open, 1);
    log.writeHeader();
    play(log, board, "e4");
  }
  const std::string text = fileText();
  ASSERT_EQ(text.compare(0, Header.size(), Header), 0) << text;
  const std::vector<std::string> lines = moveLines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "1. e4          ");  // padded to 15 characters
}

TEST_F(GameLogTest, EngineMoveColumns) {
  struct Case {
    const char* name;
    const char* bestLine;
    const char* expectedTail;
  };
  // The tail starts at the second word of the best line, because the first is the move played. In
  // the third case three words with their spaces take 33 characters and the fourth would end at
  // 42, so it is dropped whole. In the last case the only word has 41 characters, which leaves
  // just the tab.
  const Case cases[] = {
      {"continuation", "e5 Nf3 Nc6 ", "\tNf3 Nc6 "},
      {"one move: no predicted column", "e5 ", ""},
      {"cut at 40 characters", "e5 aaaaaaaaaa bbbbbbbbbb cccccccccc ddddddddd eeee ",
       "\taaaaaaaaaa bbbbbbbbbb cccccccccc "},
      {"second word too long", "e5 abcdefghijabcdefghijabcdefghijabcdefghijk ", "\t"},
  };
  for (const Case& c : cases) {
    Board board;
    {
      GameLog log;
      play(log, board, "e4");
      const Statistics stats = searched(5, 23, 6500, 12345, c.bestLine);
      play(log, board, "e5", &stats);
    }
    const std::vector<std::string> lines = moveLines();
    ASSERT_EQ(lines.size(), 3u) << c.name;  // two moves and the line end of closing
    EXPECT_EQ(lines[1], std::string("1. e5          \t00:01:05     5\t12345\t+0.23") + c.expectedTail)
        << c.name;
  }
}

TEST_F(GameLogTest, BookMoveAndGameEnds) {
  Board board;
  GameLog log;
  Statistics book;
  // No root moves means that no search took place; searched() sets 20 for the opposite case.
  book.rootMoves = 0;
  BookInfo info;
  info.hash = 0x1234;
  play(log, board, "f3", &book, &info);
  EXPECT_EQ(log[0].book.hash, 0x1234u);
  play(log, board, "e5");
  play(log, board, "g4");
  Statistics mate = searched(3, 9999, 10, 99, "Qh4# ");
  play(log, board, "Qh4#", &mate);
  // Black gives mate with the fourth half-move, record 3, so the result is 0-1 without any call of
  // setResult().
  EXPECT_EQ(log[3].result, "0-1");
  EXPECT_EQ(log.getResult(), 1);
  const std::vector<std::string> lines = moveLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "1. f3           (book)");
  EXPECT_NE(lines[3].find(" mate"), std::string::npos) << lines[3];
}

TEST_F(GameLogTest, StateSuffixesAndResults) {
  struct Case {
    int state;
    const char* suffix;
    const char* result;
  };
  // The position after e4 is an ordinary one, so suffix and result can come only from the state in
  // the statistics. White is the side that moves, hence 0-1 when it resigns.
  const Case cases[] = {
      {Stalemate, " stalemate", "1/2-1/2"}, {Resigns, " resigns", "0-1"}, {Draw, " draw", "1/2-1/2"}};
  for (const Case& c : cases) {
    Board board;
    GameLog log;
    Statistics s = searched(4, -600, 100, 1000, "e4 ");
    s.state = c.state;
    play(log, board, "e4", &s);
    EXPECT_EQ(log[0].result, c.result);
    const std::vector<std::string> lines = moveLines();
    ASSERT_FALSE(lines.empty());
    const std::string& line = lines[0];
    EXPECT_EQ(line.compare(line.size() - strlen(c.suffix), std::string::npos, c.suffix), 0) << line;
  }
}

TEST_F(GameLogTest, TakeBackOverwritesAndDropsLaterRecords) {
  Board board;
  GameLog log;
  play(log, board, "e4");
  play(log, board, "e5");
  play(log, board, "Nf3");
  // back() moves only current: after two calls it is 1 while count stays 3, so the records could
  // still be stepped through again.
  EXPECT_EQ(log.back(), 1);
  EXPECT_EQ(log.back(), 1);
  EXPECT_EQ(log.current, 1);
  EXPECT_EQ(log.count, 3);
  // The board has to match the log's place, one half-move in. Adding c5 there overwrites record 1
  // and cuts count from 3 to 2.
  Board again;
  again.doMove(text_to_legal_move(again, "e4"));
  play(log, again, "c5");
  EXPECT_EQ(log.current, 2);
  EXPECT_EQ(log.count, 2);
  EXPECT_EQ(log[1].san, "c5");
  log.rewind();
  // At the start there is nothing to take back, so back() returns 0 and the following forward()
  // steps onto record 0.
  EXPECT_EQ(log.back(), 0);
  EXPECT_EQ(log.forward(), 1);
  EXPECT_EQ(log.lastMove(), log[0].move);
}

TEST_F(GameLogTest, ResultTexts) {
  struct Case {
    const char* text;
    int expected;
  };
  // Only the start of the text decides, so a comment in braces does no harm; anything without a
  // known result gives 3.
  const Case cases[] = {
      {"1-0", 0}, {"0-1", 1}, {"1/2-1/2", 2}, {"1/2-1/2 {Draw by repetition}", 2}, {"0-1 {White resigns}", 1},
      {"*", 3},   {"", 3}};
  Board board;
  GameLog log;
  EXPECT_EQ(log.getResult(), 3);
  log.setResult("1-0");  // no record yet: nothing to attach it to
  EXPECT_EQ(log.getResult(), 3);
  play(log, board, "e4");
  for (const Case& c : cases) {
    log.setResult(c.text);
    EXPECT_EQ(log.getResult(), c.expected) << c.text;
  }
  // A new move clears the result of the one before.
  log.setResult("1-0");
  play(log, board, "e5");
  EXPECT_EQ(log[0].result, "");
}

TEST_F(GameLogTest, MoveNumbersOfTwoDigitsAndLongSan) {
  Board board;
  {
    GameLog log;
    const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // Eighteen half-moves are nine full moves, so the next record, index 18, is numbered 10.
    for (int i = 0; i < 18; ++i) play(log, board, moves[i % 4]);
    const Move m = text_to_legal_move(board, "Nf3");
    log.addMove(board, m, "Nf3xxxxxxxx", nullptr, nullptr, 1);  // 11 characters of text
  }
  const std::vector<std::string> lines = moveLines();
  ASSERT_GE(lines.size(), 19u);
  // "10. " and 11 characters of text fill the 15-character column exactly, so no padding follows.
  EXPECT_EQ(lines[18], "10. Nf3xxxxxxxx");
}

TEST_F(GameLogTest, DisabledLogKeepsRecordsWithoutAFile) {
  // Must precede the construction of the log. Writing then does nothing, not even create the file,
  // while records and take-backs work as usual.
  options.log.enabled = 0;
  Board board;
  GameLog log;
  EXPECT_EQ(log.open, 0);
  play(log, board, "e4");
  log.write("text");
  log.writeHeader();
  EXPECT_EQ(log.count, 1);
  EXPECT_EQ(log.back(), 1);
  EXPECT_FALSE(std::filesystem::exists(options.log.pathName));
}

TEST_F(GameLogTest, AppendAddsANewHeader) {
  options.log.append = 1;
  for (int run = 0; run < 2; ++run) {
    GameLog log;
    log.clear();
    log.writeHeader();
  }
  const std::string text = fileText();
  // Each run leaves the same block, and the second follows the first instead of replacing it.
  EXPECT_EQ(text, "\n" + Header + "\n" + "\n" + Header + "\n");
}

TEST_F(GameLogTest, UnopenableFileOnlyWarns) {
  // The parent directory does not exist, so opening fails; the log must still keep its records.
  options.log.pathName = dir + "/missing/dir/game.log";
  GameLog log;
  EXPECT_EQ(log.open, 0);
  Board board;
  play(log, board, "e4");
  EXPECT_EQ(log.count, 1);
}

TEST_F(GameLogTest, GrowsPastItsFirstBlockAndReserves) {
  options.log.enabled = 0;
  Board board;
  GameLog log;
  const char* const moves[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  // The knights return home every four half-moves, and 448 is a multiple of four, so the board is
  // back at the initial set-up and Nf3 is legal again below.
  for (int i = 0; i < 448; ++i) play(log, board, moves[i % 4]);
  EXPECT_EQ(log.count, 448);
  EXPECT_EQ(log.capacity, 450);
  EXPECT_EQ(log[0].san, "Nf3");
  EXPECT_EQ(log[447].san, "Ng8");
  // Two more records would grow the storage; after reserve they do not.
  log.reserve(2);
  // Taken after reserve(), which may move the storage; an unchanged pointer later proves that the
  // two additions did not reallocate.
  GameLogEntry* items = log.items;
  EXPECT_GT(log.capacity, 450);
  play(log, board, "Nf3");
  play(log, board, "Nf6");
  EXPECT_EQ(log.items, items);
  EXPECT_EQ(log[448].san, "Nf3");
  EXPECT_EQ(log[0].san, "Nf3");
}

TEST(WriteTime, HoursMinutesSeconds) {
  struct Case {
    int cs;
    const char* text;
  };
  // Centiseconds are cut off, not rounded, so 99 gives zero seconds. Hours do not wrap at a day
  // and may take three digits: 36000000 is 360000 seconds, or 100 hours.
  const Case cases[] = {
      {6500, "00:01:05"}, {360000, "01:00:00"}, {0, "00:00:00"}, {99, "00:00:00"}, {36000000, "100:00:00"}};
  for (const Case& c : cases) {
    std::ostringstream out;
    write_time(c.cs, out);
    EXPECT_EQ(out.str(), c.text) << c.cs;
  }
}

}  // namespace
