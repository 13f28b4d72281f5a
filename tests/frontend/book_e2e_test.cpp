// The built engine with a book and a learn file beside it: the book is
// announced, listed by "bk" and "hint" and played from; a damaged book or
// learn file is reported and the engine plays on without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "tests/e2e/engine_process.h"
#include "tests/frontend/book_engine.h"
#include "tests/frontend/book_writer.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

namespace {

using book_engine::contains;
using book_engine::handshake;
using test_support::board_after;
using test_support::init_core_tables;

TEST(BookEngineTest, XboardGamePlaysFromTheBook) {
  init_core_tables();
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  BookWriter w(2, 4096, 16);
  ASSERT_TRUE(w.add(Board(), "e4", 200, 50));
  ASSERT_TRUE(w.add(Board(), "d4", 100, 50));
  ASSERT_TRUE(w.add(Board(), "b3", 100, 0));  // never listed or played
  ASSERT_TRUE(w.add(board_after({"e4", "e5"}), "Nf3", 100, 50));
  ASSERT_TRUE(w.writeFile(box.path("book.bin")));
  // Only e4 is strong enough to be played at this selectivity.
  box.writeFile("morvek.rc", "book.selectivity=110\n");

  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  EXPECT_TRUE(contains(handshake(engine), "Using book file book.bin"));

  engine.send("new");
  EXPECT_EQ(book_engine::bk_listing(engine), (std::vector<std::string>{"e4", "d4"}));
  std::string line;
  engine.send("hint");
  ASSERT_TRUE(engine.expectLine("Book moves: ", &line));
  EXPECT_EQ(line, "Book moves: e4 d4");

  engine.send("go");
  ASSERT_TRUE(engine.expectLine("move ", &line));
  EXPECT_EQ(line, "move e2e4");
  engine.send("e5");
  ASSERT_TRUE(engine.expectLine("move ", &line));
  EXPECT_EQ(line, "move g1f3");
  engine.send("force");
  engine.send("Nc6");
  engine.send("bk");
  ASSERT_TRUE(engine.expectLine("\tNo book moves for this position.", &line));
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0) << engine.errText();
  EXPECT_NE(box.readFile("morvek.log").find("1. e4           (book)"), std::string::npos)
      << box.readFile("morvek.log");
}

TEST(BookEngineTest, GameResultIsLearnedIntoTheBookFile) {
  init_core_tables();
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  BookWriter w(2, 4096, 16);
  const Board b = board_after({"e4"});
  ASSERT_TRUE(w.add(b, "e5", 100, 50));
  ASSERT_TRUE(w.writeFile(box.path("book.bin")));

  EXPECT_EQ(book_engine::win_as_black(box), "e7e5");

  // The engine won with Black: the learn value of its book move went up.
  const std::ifstream::pos_type at = std::streamoff(w.pageOf(b.hashCode())) * 4096 + w.entriesStart();
  std::ifstream in(box.path("book.bin"), std::ios::binary);
  in.seekg(at);
  unsigned char bytes[BookEntrySize];
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(bytes), BookEntrySize));
  const BookEntry e = BookEntry::decode(bytes);
  EXPECT_EQ(e.hash, b.hashCode());
  EXPECT_EQ(e.learnValue(), 1);
  EXPECT_NE(box.readFile("morvek.log").find("Learning result .. page = "), std::string::npos)
      << box.readFile("morvek.log");
}

// UCI "go infinite" is the GUI's analysis: it searches a book position
// until "stop" and answers with the move it found. A game's "go" with a
// clock plays from the book there.
TEST(BookEngineTest, UciInfiniteAnalysisSearchesABookPosition) {
  init_core_tables();
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  BookWriter w(2, 4096, 16);
  // A book move that no search plays.
  ASSERT_TRUE(w.add(board_after({"e4", "e5", "Nf3"}), "h5", 100, 50));
  ASSERT_TRUE(w.writeFile(box.path("book.bin")));

  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  engine.send("uci");
  engine.send("isready");
  ASSERT_TRUE(engine.expectLine("readyok"));
  engine.send("position startpos moves e2e4 e7e5 g1f3");
  engine.send("go infinite");
  std::vector<std::string> lines;
  std::string line;
  // Thinking lines come once a hundredth of a second has passed.
  ASSERT_TRUE(engine.expectLine("info depth ", &line, e2e::DefaultTimeoutMs, &lines));
  engine.send("stop");
  ASSERT_TRUE(engine.expectLine("bestmove ", &line, e2e::DefaultTimeoutMs, &lines));
  EXPECT_NE(line.substr(0, 14), "bestmove h7h5");
  for (const std::string& l : lines) EXPECT_EQ(l.find("book moves"), std::string::npos) << l;

  engine.send("position startpos moves e2e4 e7e5 g1f3");
  engine.send("go wtime 60000 btime 60000");
  ASSERT_TRUE(engine.expectLine("info string book moves: ", &line));
  EXPECT_EQ(line, "info string book moves: (h5 100), choosing h5");
  ASSERT_TRUE(engine.expectLine("bestmove ", &line));
  EXPECT_EQ(line, "bestmove h7h5");
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0) << engine.errText();
}

TEST(BookEngineTest, DamagedBookAndLearnFileAreReported) {
  init_core_tables();
  e2e::EngineSandbox box;
  ASSERT_TRUE(box.ok());
  BookWriter w(2, 4096, 16);
  ASSERT_TRUE(w.add(Board(), "e4", 200, 50));
  std::vector<uint8_t> bytes = w.image();
  // The image has 2 * 4096 = 8192 bytes, so 5000 leaves the first page whole and 904 bytes of the
  // second.
  bytes.resize(5000);  // the second page is cut short
  ASSERT_TRUE(BookWriter::write_bytes(box.path("book.bin"), bytes));
  // Only the first line is malformed. The reader has to report it by number and still accept the
  // second, which the last check of this test confirms.
  box.writeFile("morvek.lrn", "this is no record\n1a2b 0 15 4 e2-e4\n");

  e2e::EngineProcess engine;
  ASSERT_TRUE(engine.start(box));
  handshake(engine);
  engine.send("new");
  engine.send("bk");
  std::string line;
  ASSERT_TRUE(engine.expectLine("\tNo book moves for this position.", &line));
  // With the book refused the move has to come from a search, and a depth of 2 keeps that short.
  engine.send("sd 2");
  engine.send("go");
  ASSERT_TRUE(engine.expectLine("move ", &line));
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0);
  const std::string err = engine.errText();
  EXPECT_NE(err.find("Warning: book file book.bin is damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("bad line 1 in learn file"), std::string::npos) << err;
  EXPECT_EQ(err.find("bad line 2"), std::string::npos) << err;
}

}  // namespace
