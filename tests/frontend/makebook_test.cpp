// The makebook tool: books made from PGN fixtures are read back by the built
// engine (listing, weights, play, result learning in place), broken games are
// skipped one by one, and books too large for the file format are refused
// without a file. The layout planner is checked directly for its limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/book.h"
#include "frontend/bookwrite.h"
#include "tests/e2e/engine_process.h"
#include "tests/frontend/book_engine.h"
#include "tests/frontend/book_test_env.h"
#include "tests/support/test_support.h"

namespace {

using book_engine::contains;
using book_engine::handshake;

// After 1. e4: c5 in three drawn games and e6 in two (50% each, chosen by
// frequency), e5 in two games that Black lost (no points: never played).
// White: e4 in seven games with 9 of 14 half points (65%), d4 in one draw.
// The text mixes the forms PGN files come in: comments, variations, NAGs,
// numbers glued to moves, a ";" comment and an escape line.
const char* const Fixture =
    "[Event \"Fixture\"]\n[Site \"?\"]\n[Result \"1/2-1/2\"]\n\n"
    "1. e4 {the king's pawn} c5 2. Nf3 d6 1/2-1/2\n\n"
    "[Event \"Fixture\"]\n[Result \"1/2-1/2\"]\n\n"
    "1.e4 c5 (1...e5 2.Nf3 (2.Bc4)) 2.Nc3 $1 Nc6 1/2-1/2\n\n"
    "%an escape line\n"
    "[Event \"Fixture\"]\n[Result \"1/2-1/2\"]\n\n"
    "1. e4 c5 2. c3 d5 ; a comment to the end of the line\n3. exd5 1/2-1/2\n\n"
    "[Event \"Fixture\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e6 2. d4 d5 1/2-1/2\n\n"
    "[Event \"Fixture\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e6! 2. Nf3 1/2-1/2\n\n"
    "[Event \"Fixture\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
    "[Event \"Fixture\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Bc4 Bc5 3. Qh5 Nf6?? 4. Qxf7# 1-0\n\n"
    "[Event \"Fixture\"]\n[Result \"1/2-1/2\"]\n\n1. d4 d5 1/2-1/2\n";

// Game 2 has an illegal move, game 3 a FEN tag that is no position, game 5
// a variation that never ends; games 1 and 4 are good.
const char* const Broken =
    "[Event \"1\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
    "[Event \"2\"]\n\n1. d4 d5 2. Ke3 1-0\n\n"
    "[Event \"3\"]\n[SetUp \"1\"]\n[FEN \"not a position\"]\n\n1. c4 1-0\n\n"
    "[Event \"4\"]\n\n1. e4 c5 0-1\n\n"
    "[Event \"5\"]\n\n1. g3 (1. b3 e5 2. Bb2 0-1\n";

std::string makebook_program() { return e2e::binary_dir() + "/makebook"; }

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs makebook in the sandbox with the arguments.
ToolRun run_makebook(const e2e::EngineSandbox& box, const std::vector<std::string>& args) {
  static int runs = 0;
  const std::string errFile = box.path("makebook-err-" + std::to_string(++runs) + ".txt");
  e2e::EngineProcess tool;
  ToolRun run;
  if (!tool.startProgram(makebook_program(), args, box.dir(), box.home(), errFile)) return run;
  tool.closeInput();
  for (const std::string& line : tool.readAll()) run.out += line + "\n";
  run.status = tool.wait();
  run.err = tool.errText();
  return run;
}

// The engine's UCI book line for a position ("position" arguments).
std::string uci_book_line(const e2e::EngineSandbox& box, const std::string& position) {
  e2e::EngineProcess engine;
  if (!engine.start(box)) return "";
  engine.send("uci");
  engine.send("isready");  // opens the book
  engine.expectLine("readyok");
  engine.send("position " + position);
  engine.send("go depth 1");
  std::string line;
  engine.expectLine("info string book moves: ", &line);
  engine.expectLine("bestmove ");
  engine.send("quit");
  engine.wait();
  return line;
}

TEST(MakebookTool, ABookOfGamesIsListedWeighedAndPlayedByTheEngine) {
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.writeFile("games.in.pgn", Fixture);
  const ToolRun run = run_makebook(box, {"-o", "book.bin", "games.in.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.find("from 8 games (0 skipped)") != std::string::npos) << run.out;

  // The same games give the same bytes; the output is written whole.
  const std::string first = box.readFile("book.bin");
  ASSERT_EQ(run_makebook(box, {"-o", "again.bin", "games.in.pgn"}).status, 0);
  EXPECT_EQ(box.readFile("again.bin"), first);

  // Weights with the default selectivity: e4 65% + 25; d4 by its share of
  // the games, 1/8 of 100 x 50 / 40 = 15, + 25.
  const std::string start = uci_book_line(box, "startpos");
  EXPECT_EQ(start.substr(0, start.find(", choosing")), "info string book moves: (e4 90, d4 40)") << start;
  // After 1. e4 by the shares of the games, 60 and 40 of 100, x 50 / 40,
  // + 25 (at most 100); e5 scored nothing and is not listed.
  const std::string reply = uci_book_line(box, "startpos moves e2e4");
  EXPECT_EQ(reply.substr(0, reply.find(", choosing")), "info string book moves: (c5 100, e6 75)") << reply;

  // xboard: "bk" lists the moves by weight; the engine's game begins with a
  // book move, and so does its reply.
  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  EXPECT_TRUE(contains(handshake(engine), "Using book file book.bin"));
  engine.send("new");
  EXPECT_EQ(book_engine::bk_listing(engine), (std::vector<std::string>{"e4", "d4"}));
  std::string line;
  engine.send("go");
  ASSERT_TRUE(engine.expectLine("move ", &line));
  EXPECT_TRUE(line == "move e2e4" || line == "move d2d4") << line;
  engine.send("new");
  engine.send("e4");
  ASSERT_TRUE(engine.expectLine("move ", &line));
  EXPECT_TRUE(line == "move c7c5" || line == "move e7e6") << line;
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0) << engine.errText();
  EXPECT_NE(box.readFile("morvek.log").find(" (book)"), std::string::npos);
}

TEST(MakebookTool, PliesAndMinimumGamesLimitTheBook) {
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.writeFile("games.in.pgn", Fixture);
  // Only the first move of each game, only moves of at least three games.
  ASSERT_EQ(run_makebook(box, {"-p", "1", "-m", "3", "-o", "book.bin", "games.in.pgn"}).status, 0);
  const std::string line = uci_book_line(box, "startpos");
  EXPECT_EQ(line.substr(0, line.find(", choosing")), "info string book moves: (e4 90)") << line;
  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  engine.send("xboard");
  engine.send("new");
  engine.send("force");
  engine.send("e4");
  engine.send("bk");
  std::string found;
  EXPECT_TRUE(engine.expectLine("\tNo book moves for this position.", &found));
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"-p", "0", "-o", "x.bin", "games.in.pgn"},
        std::vector<std::string>{"-m", "many", "-o", "x.bin", "games.in.pgn"},
        std::vector<std::string>{"games.in.pgn"}, std::vector<std::string>{"-o", "x.bin"},
        std::vector<std::string>{"-o", "x.bin", "missing.pgn"},
        std::vector<std::string>{"-o", "games.in.pgn", "games.in.pgn"}}) {
    const ToolRun run = run_makebook(box, bad);
    EXPECT_NE(run.status, 0) << bad[0];
    EXPECT_NE(run.err.find("makebook: "), std::string::npos) << run.err;
    EXPECT_FALSE(box.exists("x.bin"));
  }
  EXPECT_EQ(box.readFile("games.in.pgn"), Fixture);
}

TEST(MakebookTool, ResultLearningChangesTheFileInPlaceAndAReReadSeesIt) {
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.writeFile("games.in.pgn", Fixture);
  ASSERT_EQ(run_makebook(box, {"-o", "book.bin", "games.in.pgn"}).status, 0);
  // Selectivity 100: after 1. e4 the weights are the shares, 60 x 50 / 40 =
  // 75 for c5 and 50 for e6, and only c5 is strong enough to be played.
  box.writeFile("morvek.rc", "book.selectivity=100\n");
  const std::string before = uci_book_line(box, "startpos moves e2e4");
  EXPECT_EQ(before, "info string book moves: (c5 75, e6 50), choosing c5");
  const std::string bytesBefore = box.readFile("book.bin");
  struct stat statBefore {};
  ASSERT_EQ(::stat(box.path("book.bin").c_str(), &statBefore), 0);

  EXPECT_EQ(book_engine::win_as_black(box), "c7c5");

  // The same file, one byte changed: the learn value of the move played.
  struct stat statAfter {};
  ASSERT_EQ(::stat(box.path("book.bin").c_str(), &statAfter), 0);
  EXPECT_EQ(statAfter.st_ino, statBefore.st_ino);
  const std::string bytesAfter = box.readFile("book.bin");
  ASSERT_EQ(bytesAfter.size(), bytesBefore.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < bytesAfter.size(); ++i)
    if (bytesAfter[i] != bytesBefore[i]) changed.push_back(i);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(bytesAfter[changed[0]], char(1));

  // Read again by a new engine: the won line weighs more (base 50 + 8).
  EXPECT_EQ(uci_book_line(box, "startpos moves e2e4"), "info string book moves: (c5 87, e6 50), choosing c5");
}

TEST(MakebookTool, BrokenGamesAreSkippedOneByOne) {
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.writeFile("broken.pgn", Broken);
  box.writeFile("good.pgn", "[Event \"g\"]\n\n1. Nf3 d5 1/2-1/2\n");
  const ToolRun run = run_makebook(box, {"-o", "book.bin", "broken.pgn", "good.pgn"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> warnings = test_support::lines_of(run.err);
  ASSERT_EQ(warnings.size(), 3u) << run.err;
  EXPECT_EQ(warnings[0], "makebook: broken.pgn: game 2 skipped: move 3 (Ke3) is not legal");
  EXPECT_EQ(warnings[1], "makebook: broken.pgn: game 3 skipped: its FEN tag is no position");
  EXPECT_EQ(warnings[2], "makebook: broken.pgn: game 5 skipped: a variation without its end");
  EXPECT_NE(run.out.find("from 3 games (3 skipped)"), std::string::npos) << run.out;

  // Games 1 and 4 of the first file and the game of the second: no move of
  // a skipped game, not even those before its fault.
  const std::string line = uci_book_line(box, "startpos");
  // e4 of two games (one won, one lost), Nf3 of one draw: both 50%, by
  // their shares of 100 x 50 / 40, + 25.
  EXPECT_EQ(line.substr(0, line.find(", choosing")), "info string book moves: (e4 100, Nf3 66)") << line;

  // Nothing usable: refused, and an existing book is left as it was.
  box.writeFile("none.pgn", "[Event \"2\"]\n\n1. d4 d5 2. Ke3 1-0\n");
  const std::string kept = box.readFile("book.bin");
  const ToolRun none = run_makebook(box, {"-o", "book.bin", "none.pgn"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("nothing written"), std::string::npos) << none.err;
  EXPECT_EQ(box.readFile("book.bin"), kept);
  // Nor is a file left where the book cannot be written.
  const ToolRun nowhere = run_makebook(box, {"-o", "no/such/dir/book.bin", "good.pgn"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("not written"), std::string::npos) << nowhere.err;
}

// The build's default book, from pgn-extract's ECO lines, is one the engine
// plays from.
TEST(MakebookTool, TheDefaultBookOfTheBuildOpensTheGame) {
  const std::string built = e2e::binary_dir() + "/book.bin";
  if (!std::filesystem::exists("/usr/share/pgn-extract/eco.pgn"))
    GTEST_SKIP() << "no eco.pgn: the build made no default book";
  ASSERT_TRUE(std::filesystem::exists(built));
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  // A copy: learning must not change the build's book.
  std::filesystem::copy_file(built, box.path("book.bin"));
  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  EXPECT_TRUE(contains(handshake(engine), "Using book file book.bin"));
  engine.send("new");
  const std::vector<std::string> moves = book_engine::bk_listing(engine);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves[0], "e4");
  EXPECT_TRUE(contains(moves, "d4"));
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0);
}

// ---------------------------------------------------------------------------
// The layout planner, with limits small enough to reach in a test.

class BookShapeTest : public BookTestBase {
 protected:
  // Entries of n different positions, each with one move.
  static std::vector<BookEntry> entries_of(int n) {
    std::vector<BookEntry> entries;
    BookCollector collector(2, 1);
    std::ostringstream pgn;
    const char* const first[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3",  "d4",  "e3",  "e4",
                                 "f3", "f4", "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
    const char* const second[] = {"a6", "a5", "b6", "b5", "c6", "c5", "d6", "d5", "e6", "e5"};
    int made = 0;
    for (const char* w : first)
      for (const char* b : second)
        if (made++ < n) pgn << "1. " << w << " " << b << " *\n";
    std::istringstream in(pgn.str());
    std::ostringstream warnings;
    collector.addGames(in, "shapes", warnings);
    return collector.entries();
  }
};

TEST_F(BookShapeTest, PagesAreSizedToTheEntriesAndEveryEntryIsFoundAgain) {
  const std::vector<BookEntry> entries = entries_of(200);  // 20 + 200 moves of 21 positions
  ASSERT_EQ(entries.size(), 220u);
  struct Case {
    uint32_t pageLimit;
    bool several;
  };
  for (const Case& c : {Case{BookMaxPageEntries, false}, Case{40, true}}) {
    SCOPED_TRACE(c.pageLimit);
    BookShape shape;
    std::string error;
    ASSERT_TRUE(plan_book_shape(entries, shape, error, BookMaxPages, c.pageLimit)) << error;
    EXPECT_EQ(shape.pages > 1, c.several);
    EXPECT_LE(shape.pages, 255);
    if (shape.pages > 1) {
      EXPECT_EQ(shape.pageSize % 4096, 0u);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(book_image(entries, shape, bytes, error)) << error;
    std::vector<int> perPage(size_t(shape.pages), 0);
    for (const BookEntry& e : entries) ++perPage[size_t(shape.pageOf(e.hash))];
    EXPECT_LE(uint32_t(*std::max_element(perPage.begin(), perPage.end())), c.pageLimit);

    // The reader finds every entry in its chain.
    std::ofstream(bookPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    BookReader reader("book.bin");
    ASSERT_TRUE(reader.isOpen());
    for (const BookEntry& e : entries) {
      BookLocation loc;
      reader.locate(e.hash, loc);
      bool found = false;
      for (BookInfo info; !found && reader.fetch(loc, info); ++loc.index) {
        found = info.hash == e.hash && info.move_index == e.move_index;
        if (info.isLast()) break;
      }
      EXPECT_TRUE(found) << std::hex << e.hash;
    }
  }
}

TEST_F(BookShapeTest, ABookThatNoLayoutHoldsIsRefused) {
  const std::vector<BookEntry> entries = entries_of(200);
  BookShape shape;
  std::string error;
  // At most 4 pages of 20 entries: 80 places for 220 entries.
  EXPECT_FALSE(plan_book_shape(entries, shape, error, 4, 20));
  EXPECT_NE(error.find("the book cannot hold all 220 entries: with 4 pages its fullest page "
                       "would need "),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("more than the 20 a page can hold"), std::string::npos) << error;
  // A page too small for what is put in it gives no image.
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(book_image(entries, BookShape{1, 1024, 8}, bytes, error));
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
