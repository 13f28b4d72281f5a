// Learning: the learn file (records written after engine moves, read back
// into the transposition table, malformed lines skipped), score learning into
// the book's learn factors and result learning into its learn values.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/book.h"
#include "frontend/datafiles.h"
#include "frontend/gamelog.h"
#include "frontend/learning.h"
#include "search/hash.h"
#include "tests/frontend/book_test_env.h"
#include "tests/frontend/book_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Learn-file lines

struct LineCase {
  const char* text;
  bool ok;
  LearnRecord r;  // when ok
};

// Squares are numbered from a1 = 0 along the ranks, so e7 is 6 * 8 + 4 = 52 and e8 is 60. A line
// may stop after the depth: it is then a record without a move, with 127 for both squares. The
// refused lines sit next to accepted ones, such as depth 256 or a key of 17 digits, so that the
// bounds themselves are tested.
TEST(LearnLineTest, FieldsAreCheckedOneByOne) {
  const LineCase cases[] = {
      {"123abc 0 -45 12 e7-e8=Q", true, {0x123abc, 0, -45, 12, 52, 60, Queen}},
      {"ffffffffffffffff 1 9999 30 e1-g1", true, {~0ull, 1, 9999, 30, 4, 6, 0}},
      {"ABC 0 0 0 a7xb8=N", true, {0xabc, 0, 0, 0, 48, 57, Knight}},
      {"1a 0 5 3", true, {0x1a, 0, 5, 3, 127, 127, 0}},
      {"1a 0 5 3 e2-e4\r", true, {0x1a, 0, 5, 3, 12, 28, 0}},
      {"", false, {}},
      {"1a 0 5", false, {}},
      {"1a 0 5 3 e2-e4 extra", false, {}},
      {"0 0 5 3 e2-e4", false, {}},  // key 0 marks an empty slot
      {"1g 0 5 3 e2-e4", false, {}},
      {"-1a 0 5 3 e2-e4", false, {}},
      {"10000000000000000 0 5 3 e2-e4", false, {}},  // 17 digits
      {"1a 2 5 3 e2-e4", false, {}},
      {"1a 0 10002 3 e2-e4", false, {}},
      {"1a 0 -10002 3 e2-e4", false, {}},
      {"1a 0 99999999999999999999 3 e2-e4", false, {}},
      {"1a 0 5x 3 e2-e4", false, {}},
      {"1a 0 5 256 e2-e4", false, {}},
      {"1a 0 5 -1 e2-e4", false, {}},
      {"1a 0 5 3 e2e4", false, {}},
      {"1a 0 5 3 e2-e9", false, {}},
      {"1a 0 5 3 i2-e4", false, {}},
      {"1a 0 5 3 e7-e8=K", false, {}},
      {"1a 0 5 3 e7-e8Q", false, {}},
      {"1a 0 5 3 e7-e8=Q+", false, {}},
  };
  for (const LineCase& c : cases) {
    LearnRecord r;
    // The marker 77 shows below that a refused line leaves the key in the caller's record alone.
    r.key = 77;
    EXPECT_EQ(parse_learn_line(c.text, r), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(r.key, 77u) << c.text;
      continue;
    }
    EXPECT_EQ(r.key, c.r.key) << c.text;
    EXPECT_EQ(r.inCheck, c.r.inCheck) << c.text;
    EXPECT_EQ(r.score, c.r.score) << c.text;
    EXPECT_EQ(r.depth, c.r.depth) << c.text;
    EXPECT_EQ(r.from, c.r.from) << c.text;
    EXPECT_EQ(r.to, c.r.to) << c.text;
    EXPECT_EQ(r.promotion, c.r.promotion) << c.text;
  }
}

TEST(LearnLineTest, RecordsAreReadLineByLine) {
  // The reader answers 1 for a record, -1 for a bad line and 0 at the end. The 400 sevens have to
  // be consumed as one line: if the rest of them stayed in the stream, the answers below would be
  // out of step with the lines.
  std::istringstream in("123abc 0 -45 12 e7-e8=Q\n" + std::string(400, '7') +
                        "\nnonsense\n\nabc 1 3 4 e2-e4\n1a 0 5 3 e2-e4");
  LearnRecord r;
  EXPECT_EQ(read_learn_record(in, r), 1);
  EXPECT_EQ(r.key, 0x123abcu);
  EXPECT_EQ(read_learn_record(in, r), -1);  // too long
  EXPECT_EQ(read_learn_record(in, r), -1);
  EXPECT_EQ(read_learn_record(in, r), -1);  // empty
  EXPECT_EQ(read_learn_record(in, r), 1);
  EXPECT_EQ(r.key, 0xabcu);
  // The last line has no line end: it may be a torn append.
  EXPECT_EQ(read_learn_record(in, r), 0);
  // Asking again at the end gives the same answer, so a loop that stops at 0 cannot take the torn
  // line for a record later.
  EXPECT_EQ(read_learn_record(in, r), 0);
}

// ---------------------------------------------------------------------------
// Learning with a game log (and a book)

class LearningTest : public BookTestBase {
 protected:
  // The base class goes first, since it saves the options changed here and sets dir, which the log
  // path is built from.
  void SetUp() override {
    BookTestBase::SetUp();
    savedLog = game_log;
    savedBook = opening_book;
    // With the pointer cleared, TearDown deletes only a book that the test itself opened; the
    // earlier one is kept in savedBook.
    opening_book = nullptr;
    options.log.enabled = 1;
    options.log.append = 0;
    options.log.pathName = dir + "/morvek.log";
    game_log = new GameLog();
    HashTable::init(1 << 20);
    // The table is shared by all tests of the program, so entries of an earlier test could
    // otherwise answer a probe.
    HashTable::clear();
  }

  // Log and book are replaced by the saved ones while the test's options and paths still hold; the
  // base class puts those back last.
  void TearDown() override {
    delete game_log;
    game_log = savedLog;
    delete opening_book;
    opening_book = savedBook;
    HashTable::clear();
    BookTestBase::TearDown();
  }

  void openBook() {
    ::testing::internal::CaptureStdout();
    // The pointer is overwritten without a delete, so a test that opens several books deletes the
    // previous one first. The output of the constructor is captured to keep it out of the test
    // log.
    opening_book = new OpeningBook();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opening_book->isOpen());
  }

  // A move of the engine: searched (score and depth), or from the book.
  void engineMove(int score, int depth, const BookInfo* book = nullptr) {
    // The log is all that tells learning about the game here. Board and move stay the same from
    // entry to entry; only score, depth and the book entry tell the moves apart. A book move is
    // logged as unsearched, with depth 0 and no root moves.
    Statistics s;
    s.displayValue = score;
    s.depth = book ? 0 : depth;
    s.rootMoves = book ? 0 : 20;
    game_log->addMove(board, move, "e4", &s, book, 1);
  }
  // Without statistics and book entry, this is how a move of the other side looks in the log.
  void opponentMove() { game_log->addMove(board, move, "e5", nullptr, nullptr, 1); }

  std::string logText() const { return readText(options.log.pathName); }

  // The entry at loc as a freshly opened book sees it.
  BookInfo storedEntry(const BookLocation& loc) {
    ::testing::internal::CaptureStdout();
    // A second book object reads the file anew, so the tests see what learning wrote to disk and
    // not what opening_book may hold in memory.
    OpeningBook book;
    ::testing::internal::GetCapturedStdout();
    BookInfo info;
    // The page is asked for before the entry on it. EXPECT is used because ASSERT would need a
    // function that returns nothing.
    EXPECT_TRUE(book.getReader()->getPage(loc.page));
    EXPECT_TRUE(book.getReader()->fetch(loc, info));
    return info;
  }

  // Which of the book's moves is picked does not matter to the tests: they find the entry again
  // through the location in the returned info.
  BookInfo pickFrom(const Board& b) {
    BookInfo info;
    EXPECT_FALSE(IsNull(opening_book->pick(b, info)));
    return info;
  }

  Board board;
  Move move = text_to_legal_move(Board(), "e4");
  GameLog* savedLog = nullptr;
  OpeningBook* savedBook = nullptr;
};

// Engine moves of one game, the engine playing White: scores, 'B' for a book
// move, the last one just made.
struct PositionCase {
  const char* name;
  std::vector<int> scores;  // BookMove for a book move
  // Depth of the last move only; the searched moves before it are logged with depth 12.
  int lastDepth;
  bool learned;
};
// Far outside the scores used in the tests, so it cannot be mistaken for one.
constexpr int BookMove = 1000000;

// The last score is compared with earlier ones, not just with the one before it: 10, 60, 60 is
// learned for the change of 50 two moves back. A third searched move is needed, so 10, 60 alone is
// not learned, with or without a book move in front.
TEST_F(LearningTest, PositionLearningPicksSurprisingScores) {
  // The book move takes one place, so 21 entries make 20 searched moves and 22 make 21. Both games
  // end in the same jump from 10 to 80; only the distance from the book differs.
  std::vector<int> twenty(21, 10), twentyOne(22, 10);
  twenty[0] = twentyOne[0] = BookMove;
  twenty.back() = twentyOne.back() = 80;
  // The change must be greater than 33: from 10 to 43 is not enough, while the drop from 10 to
  // -30, a change of 40, is. Depth 7 is too shallow and depth 8 suffices.
  const PositionCase cases[] = {
      {"ThirdMoveAfterBook", {BookMove, 10, 10, 60}, 10, true},
      {"SecondMoveAfterBook", {BookMove, 10, 60}, 10, false},
      {"ChangeOfExactlyThreshold", {BookMove, 10, 10, 43}, 10, false},
      {"ChangeAgainstEarlierMove", {BookMove, 10, 60, 60}, 10, true},
      {"DropInScore", {BookMove, 10, 10, -30}, 10, true},
      {"DepthAtMinimum", {BookMove, 10, 10, 60}, 7, false},
      {"NoBookFromTheStart", {10, 10, 60}, 8, true},
      {"TwoMovesFromTheStart", {10, 60}, 8, false},
      {"LastMoveFromBook", {10, 10, 10, BookMove}, 10, false},
      {"TwentiethMoveAfterBook", twenty, 10, true},
      {"TwentyFirstMoveAfterBook", twentyOne, 10, false},
  };
  BookInfo book;
  book.hash = 1;
  for (const PositionCase& c : cases) {
    // Records are appended, so one left by the previous case would show up in the text compared
    // below. The log is emptied for the same reason: its moves would count as part of this game.
    std::remove(learn_file_name.c_str());
    game_log->clear();
    for (size_t i = 0; i < c.scores.size(); ++i) {
      if (i > 0) opponentMove();
      const bool last = i + 1 == c.scores.size();
      if (c.scores[i] == BookMove)
        engineMove(0, 0, &book);
      else
        engineMove(c.scores[i], last ? c.lastDepth : 12);
    }
    // The second argument picks the repetition code that goes into the key: 0 here, 1 in the test
    // of a position seen for the second time.
    learn_after_move(board, 0);
    const std::string text = readText(learn_file_name);
    if (!c.learned) {
      EXPECT_EQ(text, "") << c.name;
      continue;
    }
    std::ostringstream expected;
    // The key is written in hexadecimal without a prefix. The switch back to decimal matters, as
    // score and depth would otherwise come out in hexadecimal too.
    expected << std::hex << (board.hashCode() ^ RepetitionCodes[0]) << std::dec << " 0 " << c.scores.back()
             << ' ' << c.lastDepth << " e2-e4\n";
    EXPECT_EQ(text, expected.str()) << c.name;
  }
  // The same game teaches nothing with position learning off.
  options.learning.position_learning = 0;
  // This repeats the game of ThirdMoveAfterBook, which was learned above, so the empty file can
  // only be due to the option.
  std::remove(learn_file_name.c_str());
  game_log->clear();
  engineMove(0, 0, &book);
  for (int score : {10, 10, 60}) {
    opponentMove();
    engineMove(score, 12);
  }
  learn_after_move(board, 0);
  EXPECT_EQ(readText(learn_file_name), "");
}

TEST_F(LearningTest, LearnedPositionsComeBackIntoTheHashTable) {
  // A position in check, seen for the second time.
  ASSERT_EQ(read_fen(board, "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"), 1);
  move = text_to_legal_move(board, "Kxe2");
  ASSERT_FALSE(IsNull(move));
  for (int score : {10, 10, -70}) {
    // The log is empty before the first engine move, so no reply is logged there. The change from
    // 10 to -70 on the third searched move makes the position worth learning.
    if (score != 10 || game_log->current) opponentMove();
    engineMove(score, 9);
  }
  learn_after_move(board, 1);
  // The repetition code keeps this record apart from one for the first occurrence of the same
  // position.
  const uint64_t key = board.hashCode() ^ RepetitionCodes[1];
  std::ostringstream expected;
  expected << std::hex << key << std::dec << " 1 -70 9 e1xe2\n";
  EXPECT_EQ(readText(learn_file_name), expected.str());
  EXPECT_NE(logText().find("learning position, score = "), std::string::npos) << logText();

  // After the clearing, a hit can only come from the learn file.
  HashTable::clear();
  HashTable::loadLearnInfo();
  HashEntry e;
  // The table holds four units of depth for one in the file: 9 becomes 36. Probing with just that
  // depth shows that the entry is deep enough to be used.
  ASSERT_EQ(HashTable::probe(key, -20000, 20000, 0, 36, e), HashFoundExact);
  EXPECT_EQ(e.score, -70);
  EXPECT_EQ(e.depth, 36);
  EXPECT_EQ(e.age(), 0);
  EXPECT_EQ(e.bound(), HashExact);
  EXPECT_NE(e.flags & HashPvFlag, 0);
  EXPECT_NE(e.flags & HashInCheckFlag, 0);
  EXPECT_TRUE(MovesEqual(e.bestMove(board), move));

  // Without position learning nothing is loaded.
  HashTable::clear();
  options.learning.position_learning = 0;
  HashTable::loadLearnInfo();
  // Depth 0 would accept an entry of any depth, so a miss means that nothing was loaded.
  EXPECT_EQ(HashTable::probe(key, -20000, 20000, 0, 0, e), HashMiss);
}

TEST_F(LearningTest, MalformedLearnLinesAreSkipped) {
  {
    std::ofstream out(learn_file_name);
    out << "123abc 0 -45 12 e7-e8=Q\n"
        << "zzz 0 1 1 e2-e4\n"
        << "\n"
        << "abcdef 1 30 5 e1-g1\n"
        << std::string(300, '1') << "\n"
        << "fedcba 0 10 3\n"
        << "abcdef 0 31 4 e1-f1\n"  // same key, shallower: takes over the move only
        << "1111 0 10 3 e2-e4";     // no line end
  }
  ::testing::internal::CaptureStderr();
  HashTable::loadLearnInfo();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad line 2 in learn file"), std::string::npos) << err;
  EXPECT_NE(err.find("bad line 5 in learn file"), std::string::npos) << err;
  EXPECT_EQ(err.find("bad line 3"), std::string::npos) << err;
  EXPECT_EQ(err.find("bad line 8"), std::string::npos) << err;

  HashEntry e;
  ASSERT_EQ(HashTable::probe(0x123abc, -20000, 20000, 0, 0, e), HashFoundExact);
  EXPECT_EQ(e.score, -45);
  // Four times the 12 of the record.
  EXPECT_EQ(e.depth, 48);
  EXPECT_EQ(e.from, 52);
  EXPECT_EQ(e.to, 60);
  EXPECT_EQ(e.promotion, Queen);
  ASSERT_NE(HashTable::probe(0xabcdef, -20000, 20000, 0, 0, e), HashMiss);
  EXPECT_EQ(e.to, 5);  // f1, from the later record
  ASSERT_EQ(HashTable::probe(0xfedcba, -20000, 20000, 0, 0, e), HashFoundExact);
  EXPECT_FALSE(e.hasMove());
  EXPECT_EQ(HashTable::probe(0x1111, -20000, 20000, 0, 0, e), HashMiss);
}

TEST_F(LearningTest, AppendFinishesATornLastLine) {
  {
    std::ofstream out(learn_file_name);
    out << "1111 0 10 3 e2";
  }
  for (int score : {10, 10, 90}) {
    if (game_log->current) opponentMove();
    engineMove(score, 9);
  }
  learn_after_move(board, 0);
  ::testing::internal::CaptureStderr();
  HashTable::loadLearnInfo();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("bad line 1"), std::string::npos);
  HashEntry e;
  EXPECT_EQ(HashTable::probe(board.hashCode() ^ RepetitionCodes[0], -20000, 20000, 0, 0, e), HashFoundExact);
  EXPECT_EQ(e.score, 90);
}

TEST_F(LearningTest, AnUnwritableLearnFileIsSaidOnceAndPlayGoesOn) {
  // A directory part that is a regular file stops every writer, root too.
  const std::string plain = dir + "/plain";
  std::ofstream(plain) << "x";
  learn_file_name = plain + "/morvek.lrn";
  // The warning is given once, so notes from earlier tests are dropped first; otherwise it might
  // already count as given.
  release_file_notes();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Both games reach a position worth learning and so try to write, yet the comparison with the
  // whole output allows a single warning.
  for (int game = 0; game < 2; ++game) {
    game_log->clear();
    for (int score : {10, 10, 90}) {
      if (game_log->current) opponentMove();
      engineMove(score, 9);
    }
    learn_after_move(board, 0);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "# Warning: cannot write learn file " + learn_file_name +
                     " (a part of its path is not a directory); learned positions are not kept\n");
  EXPECT_EQ(err, "");
  // The rest of learning went on: its note is in the game log.
  EXPECT_NE(logText().find("learning position, score = "), std::string::npos) << logText();
}

// Score learning: a book of three engine positions with two moves each.
class BookLearningTest : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    // Only the book is to change in these tests, so no learn file is written.
    options.learning.position_learning = 0;
    // White is to move in all three, as the engine plays White. The index into positions is also
    // the index into infos.
    positions = {after({}), after({"e4", "e5"}), after({"e4", "e5", "Nf3", "Nc6"})};
  }

  // With forcedLater, the second and third positions get one move each, while the first keeps its
  // two. The equal counts and win rates leave both moves as real choices. The learn value is
  // stored in seven bits: a startValue of -63 becomes 65 and is read back as -63.
  void writeBook(bool forcedLater, int startValue = 0) {
    BookWriter w;
    const char* moves[][2] = {{"e4", "d4"}, {"Nf3", "Bc4"}, {"Bb5", "Bc4"}};
    for (size_t i = 0; i < positions.size(); ++i) {
      ASSERT_TRUE(w.add(positions[i], moves[i][0], 100, 50, 0, 0.0f, startValue));
      if (i == 0 || !forcedLater) {
        ASSERT_TRUE(w.add(positions[i], moves[i][1], 100, 50, 0, 0.0f, startValue));
      }
    }
    ASSERT_TRUE(w.writeFile(bookPath()));
    openBook();
  }

  // The engine's three book moves, its opponent's replies, then searched
  // moves; learning runs after each engine move, as the driver does.
  void playBookMoves() {
    for (size_t i = 0; i < positions.size(); ++i) {
      if (i) opponentMove();
      // The pick is made in the real position, although the logged board does not move on.
      infos.push_back(pickFrom(positions[i]));
      engineMove(0, 0, &infos.back());
      learn_after_move(board, 0);
    }
  }

  std::vector<Board> positions;
  std::vector<BookInfo> infos;
};

struct ScoreCase {
  const char* name;
  // The horizon is the number of searched moves after the last book move at which the line is
  // judged.
  int horizon, score, depth;
  int searchedMoves;
  bool learned;
};

// Score 64 and depth 7 are enough for learning, score 20 or depth 6 is not.
TEST_F(BookLearningTest, ScoreLearningJudgesTheBookLine) {
  const ScoreCase cases[] = {
      {"HorizonFive", 5, 128, 9, 5, true},    {"BeforeTheHorizon", 5, 128, 9, 4, false},
      {"PastTheHorizon", 5, 128, 9, 6, true},  // learned once, at the fifth move
      {"TooShallow", 5, 128, 6, 5, false},    {"ScoreBelowThreshold", 5, 20, 9, 5, false},
      {"NegativeScore", 5, -128, 7, 5, true}, {"HorizonOne", 1, 64, 9, 1, true},
  };
  for (const ScoreCase& c : cases) {
    infos.clear();
    game_log->clear();
    // The old book is closed before its file is rewritten, and the new file starts with all learn
    // factors at 0, so the cases do not add up.
    delete opening_book;
    opening_book = nullptr;
    writeBook(false);
    options.learning.score_learning_horizon = c.horizon;
    playBookMoves();
    for (int i = 0; i < c.searchedMoves; ++i) {
      opponentMove();
      engineMove(c.score, c.depth);
      // Learning runs after each move, since it acts when the horizon is reached. With six
      // searched moves and a horizon of five, the sixth call must leave the factors as they are.
      learn_after_move(board, 0);
    }
    // The last book move gets score / 64; each earlier one that share
    // divided by the choices of the book move after it.
    const float f = c.learned ? float(c.score) / 64 : 0.0f;
    // With score 128 the factors are 2, 1 and 0.5, from the last book move back to the first, as
    // each position offers two moves. Dividing by powers of two is exact, so the floats can be
    // compared for equality.
    EXPECT_EQ(storedEntry(infos[2].location).learnFactor, f) << c.name;
    EXPECT_EQ(storedEntry(infos[1].location).learnFactor, f / 2) << c.name;
    EXPECT_EQ(storedEntry(infos[0].location).learnFactor, f / 4) << c.name;
    if (c.learned) {
      char note[64];
      std::snprintf(note, sizeof note, "learning\npage = 0 index = %d factor = %7.2f\n",
                    int(infos[2].location.index), double(f));
      EXPECT_NE(logText().find(note), std::string::npos) << c.name << "\n" << logText();
    }
  }
}

struct ResultCase {
  const char* name;
  // Result 0 is a win for White, 1 a win for Black and 2 a draw. The rating difference is positive
  // when the opponent is the stronger one.
  int result, side, ratingDiff;
  int delta;  // expected change of the learn values
};

TEST_F(BookLearningTest, ResultLearningMovesTheLastBookMoves) {
  const ResultCase cases[] = {
      {"WhiteWins", 0, White, 0, 1},
      {"WhiteLoses", 1, White, 0, -1},
      {"BlackWins", 1, Black, 0, 1},
      {"BlackLoses", 0, Black, 0, -1},
      {"DrawAgainstStrongerAsWhite", 2, White, 150, 1},
      {"DrawAgainstStrongerAsBlack", 2, Black, 150, -1},
      {"DrawAgainstSlightlyStronger", 2, White, 100, 0},
      {"LossAgainstMuchWeaker", 1, White, -300, 0},
      {"WinAgainstWeaker", 0, White, -250, 1},
  };
  for (const ResultCase& c : cases) {
    // After a White win the learn values from the first book move to the last are 0, 1, 1 in the
    // forced book and 0, 0, 1 in the one with choices.
    for (bool forcedLater : {true, false}) {
      infos.clear();
      game_log->clear();
      delete opening_book;
      opening_book = nullptr;
      writeBook(forcedLater);
      playBookMoves();
      opponentMove();
      // One searched move ends the book line. No learn_after_move follows it, so the change comes
      // from learn_result alone.
      engineMove(50, 10);
      learn_result(c.side, c.result, c.ratingDiff);
      const std::string label = std::string(c.name) + (forcedLater ? " forced" : " choices");
      // The last book move always; the one before only when the last was
      // forced; the game's first move never.
      EXPECT_EQ(book_entry_of(storedEntry(infos[2].location)).learnValue(), c.delta) << label;
      EXPECT_EQ(book_entry_of(storedEntry(infos[1].location)).learnValue(), forcedLater ? c.delta : 0)
          << label;
      EXPECT_EQ(book_entry_of(storedEntry(infos[0].location)).learnValue(), 0) << label;
    }
  }
  // The log notes the change.
  EXPECT_NE(logText().find("Learning result .. page = 0 index = "), std::string::npos);
}

TEST_F(BookLearningTest, LearnValuesStopAtTheirLimit) {
  // Learn values this low would keep the moves out of the choice.
  options.learning.result_learning = 0;
  writeBook(false, -63);
  playBookMoves();
  // Switched on again only after the picks, before the loss is learned.
  options.learning.result_learning = 1;
  opponentMove();
  engineMove(50, 10);
  const BookInfo before = storedEntry(infos[2].location);
  // Makes sure that the start value reached the file; without it the unchanged value below would
  // prove nothing.
  ASSERT_EQ(book_entry_of(before).learnValue(), -63);
  // A loss as White takes 1 off elsewhere, which would give -64 here.
  learn_result(White, 1, 0);
  EXPECT_EQ(book_entry_of(storedEntry(infos[2].location)).learnValue(), -63);
  EXPECT_NE(logText().find("current value = -63 new value = -63\n"), std::string::npos) << logText();
}

TEST_F(BookLearningTest, LearningWithoutBookDoesNothing) {
  // The book is there for the opening moves and is then closed, so the log still holds book moves
  // when learning finds no book to write to.
  writeBook(false);
  playBookMoves();
  delete opening_book;
  opening_book = nullptr;
  for (int i = 0; i < 5; ++i) {
    opponentMove();
    engineMove(300, 12);
    learn_after_move(board, 0);
  }
  learn_result(White, 0, 0);
  // The file itself remains, and storedEntry opens it on its own to show that nothing was changed.
  EXPECT_EQ(storedEntry(infos[2].location).learnFactor, 0.0f);
  EXPECT_EQ(book_entry_of(storedEntry(infos[2].location)).learnValue(), 0);
}

}  // namespace
