// The opening book: entry encoding, the weight formula, look-up, choice and
// listing in books written by the test writer, in-place learning writes, and
// damaged books, which must be refused or lose only their bad entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/movegen.h"
#include "frontend/book.h"
#include "frontend/datafiles.h"
#include "tests/frontend/book_test_env.h"
#include "tests/frontend/book_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Entry fields

TEST(BookEntryTest, CountIsStoredInThreeScales) {
  // The mantissa is a single byte, so a large count is stored divided by 32 or 256 and loses its
  // remainder. 300 / 32 gives 9, which reads back as 288. 4095 / 32 gives 127, or 4064. 70000 is
  // held at the largest storable value, 255 * 256 = 65280. The rows sit on both sides of each
  // change of scale.
  struct Case {
    int n;
    int count;  // what reads back
    int scaleBits;
  } cases[] = {
      {0, 0, 0},
      {255, 255, 0},
      {256, 256, BookScale32},
      {300, 288, BookScale32},
      {4095, 4064, BookScale32},
      {4096, 4096, BookScale256},
      {65535, 65280, BookScale256},
      {70000, 65280, BookScale256},
  };
  for (const Case& c : cases) {
    // This constructor takes the raw flags byte. Its low bits hold the win percentage in steps of
    // five, so 10 reads back as 50.
    BookEntry e(1, 0, BookLastFlag | 10, 3);  // other flag bits must survive
    e.setCount(c.n);
    EXPECT_EQ(e.count(), c.count) << c.n;
    EXPECT_EQ(e.flags & (BookScale256 | BookScale32), c.scaleBits) << c.n;
    EXPECT_TRUE(e.isLast()) << c.n;
    EXPECT_EQ(e.winPercent(), 50) << c.n;
  }
}

// The learn value is a signed seven-bit number that shares its byte with a flag in the top bit.
// Additions stop at -63 and 63. The byte can also hold -64, and the row that starts there shows it
// coming back into range.
TEST(BookEntryTest, LearnValueStaysWithinItsRange) {
  struct Case {
    int start;
    int delta;
    int expected;
  } cases[] = {{0, 1, 1}, {0, -1, -1}, {63, 1, 63}, {-63, -1, -63}, {62, 1, 63}, {-64, 1, -63}, {5, -10, -5}};
  for (const Case& c : cases) {
    // Each row runs with the top bit clear and set, because a carry or sign extension from the
    // addition could otherwise change the flag unnoticed.
    for (int flag : {0, 0x80}) {
      BookEntry e;
      // The mask keeps the low seven bits of the two's complement form: -1 becomes 0x7F, and the
      // flag bit is left to the variable above.
      e.learnByte = uint8_t(flag | (c.start & 0x7F));
      ASSERT_EQ(e.learnValue(), c.start);
      e.addLearnValue(c.delta);
      EXPECT_EQ(e.learnValue(), c.expected) << c.start << " + " << c.delta;
      EXPECT_EQ(e.learnFlag(), flag != 0);
    }
  }
}

// Pins the byte layout that existing book files depend on: hash, count mantissa, move index,
// flags, learned result, factor, learn byte. Reordering the fields or changing their widths would
// make those books unreadable.
TEST(BookEntryTest, FileFormIsLittleEndianSeventeenBytes) {
  BookEntry e(0x1122334455667788ull, 7, BookLastFlag | BookScale32 | 12, 9);
  e.learnedResult = -40;
  e.learnFactor = 1.5f;
  e.learnByte = 0x85;
  unsigned char bytes[BookEntrySize + 1];
  // The array has one byte more than an entry. The filler in that byte shows whether encode writes
  // past its seventeen bytes.
  std::memset(bytes, 0xEE, sizeof bytes);
  e.encode(bytes);
  // The last eight bytes in order: 9 is the move index, 0xAC the flags with 12 in the low bits,
  // 0xD8 is -40 as a signed byte, 00 00 C0 3F is 1.5f with its low byte first, and 0x85 is the
  // learn flag plus 5.
  const unsigned char expected[BookEntrySize] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 7,
                                                 9,    0xAC, 0xD8, 0x00, 0x00, 0xC0, 0x3F, 0x85};
  EXPECT_EQ(std::memcmp(bytes, expected, BookEntrySize), 0);
  EXPECT_EQ(bytes[BookEntrySize], 0xEE);
  const BookEntry back = BookEntry::decode(bytes);
  EXPECT_EQ(back.hash, e.hash);
  EXPECT_EQ(back.count(), 7 * 32);
  EXPECT_EQ(back.move_index, 9);
  EXPECT_EQ(back.learnedResult, -40);
  EXPECT_EQ(back.learnFactor, 1.5f);
  EXPECT_EQ(back.learnValue(), 5);
  EXPECT_TRUE(back.learnFlag());
}

// ---------------------------------------------------------------------------
// Weight formula

struct WeightCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  int selectivity, random, resultLearning, scoreLearning;
  // The total is the sum of counts that the entry's own count is measured against; weight()
  // receives it as an argument because one entry cannot know it.
  int win, count, total, learnedResult, learnValue;
  float factor;
  int expected;
};

// The weight formula reads the global options, so the fixture puts them back after each row;
// otherwise one row's selectivity or random setting would leak into the next test.
class BookWeightTest : public ::testing::TestWithParam<WeightCase> {
 protected:
  void SetUp() override { saved = options; }
  void TearDown() override { options = saved; }
  Options saved;
};

TEST_P(BookWeightTest, Weight) {
  const WeightCase& c = GetParam();
  options.book.selectivity = c.selectivity;
  options.book.random = c.random;
  options.learning.result_learning = c.resultLearning;
  options.learning.score_learning = c.scoreLearning;
  // This constructor takes a win percentage, a move index and the last flag, unlike the one with
  // raw flags. The count is set afterwards because setCount also chooses the scale bits.
  BookEntry e(1, c.win, 0, false);
  e.setCount(c.count);
  e.learnedResult = int8_t(c.learnedResult);
  // Without the mask a negative value would set the flag bit too: -20 is 0xEC as a byte and 0x6C
  // once masked.
  e.learnByte = uint8_t(c.learnValue & 0x7F);
  e.learnFactor = c.factor;
  EXPECT_EQ(e.weight(c.total), c.expected);
}

// A damaged file can hold any bit pattern in the factor's four bytes. The rows with NaN, infinity
// and a huge number expect such a factor to be ignored, leaving the weight at 65.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, BookWeightTest,
    ::testing::Values(
        // name, sel, rnd, result, score, win, count, total, learned result, value, factor, weight
        WeightCase{"FrequentOfTwo", 0, 0, 1, 1, 50, 300, 400, 0, 0, 0, 100},
        WeightCase{"RareOfTwo", 0, 0, 1, 1, 50, 100, 400, 0, 0, 0, 56},
        WeightCase{"WinZero", 0, 0, 1, 1, 0, 100, 100, 0, 0, 0, 0},
        WeightCase{"WinZeroRandom", 0, 1, 1, 1, 0, 100, 100, 0, 0, 0, 25},
        WeightCase{"WinZeroRandomSelective", 40, 1, 1, 1, 0, 100, 100, 0, 0, 0, 15},
        WeightCase{"LostResult", 0, 0, 1, 1, 60, 10, 10, 0 - 100, 0, 0, 0},
        WeightCase{"LostResultRandom", 0, 1, 1, 1, 60, 10, 10, -100, 0, 0, 85},
        WeightCase{"FixedWinIgnoresBase", 0, 0, 1, 1, 80, 10, 10, -50, -30, 0, 100},
        WeightCase{"FactorMinusTen", 0, 0, 1, 1, 40, 10, 10, 0, 0, -10.0f, 0},
        WeightCase{"FactorMinusFive", 0, 0, 1, 1, 40, 10, 10, 0, 0, -5.9f, 32},
        WeightCase{"FactorFive", 0, 0, 1, 1, 40, 10, 10, 0, 0, 5.0f, 97},
        WeightCase{"FactorCapped", 0, 0, 1, 1, 40, 10, 10, 0, 0, 20.0f, 100},
        WeightCase{"FactorNaN", 0, 0, 1, 1, 40, 10, 10, 0, 0, NaN, 65},
        WeightCase{"FactorInfinite", 0, 0, 1, 1, 40, 10, 10, 0, 0, -Inf, 65},
        WeightCase{"FactorHuge", 0, 0, 1, 1, 40, 10, 10, 0, 0, 3.0e30f, 65},
        WeightCase{"FactorUnusedWithoutScoreLearning", 0, 0, 1, 0, 40, 10, 10, 0, 0, -10.0f, 65},
        WeightCase{"LearnValueVeryBad", 0, 0, 1, 1, 50, 300, 400, 0, -20, 0, 0},
        WeightCase{"LearnValueUnusedWithoutResultLearning", 0, 0, 0, 1, 50, 300, 400, 0, -20, 0, 100},
        WeightCase{"LearnValueGood", 0, 0, 1, 1, 50, 100, 400, 0, 5, 0, 81},
        WeightCase{"LearnValueCappedAtTwenty", 0, 0, 1, 1, 50, 100, 400, 0, 30, 0, 87},
        WeightCase{"LearnValueBad", 0, 0, 1, 1, 50, 100, 400, 0, -3, 0, 41},
        WeightCase{"AllCountsZero", 0, 0, 1, 1, 50, 0, 0, 0, 0, 0, 0},
        WeightCase{"AllCountsZeroRandom", 0, 1, 1, 1, 50, 0, 0, 0, 0, 0, 25},
        WeightCase{"HighSelectivityNeverNegative", 125, 0, 1, 1, 5, 10, 10, 0, 0, 0, 0},
        WeightCase{"NegativeSelectivityCapped", -1000, 0, 1, 1, 5, 10, 10, 0, 0, 0, 100},
        WeightCase{"ExtremeSelectivity", std::numeric_limits<int>::min(), 0, 1, 1, 5, 10, 10, 0, 0, 0, 100}),
    [](const ::testing::TestParamInfo<WeightCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Books on disk

class BookFileTest : public BookTestBase {
 protected:
  // Opens dir/book.bin as the engine does, keeping what it printed.
  std::unique_ptr<OpeningBook> openBook() {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The constructor itself finds the file, checks it and prints the messages, so both captures
    // have to be running before it is called.
    std::unique_ptr<OpeningBook> book(new OpeningBook());
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return book;
  }

  // The book moves of the board as "SAN weight" texts, best first.
  static std::vector<std::string> listing(OpeningBook& book, const Board& board) {
    Move moves[20];
    int weights[20];
    // The limit passed here must not exceed the size of the two arrays; the return value says how
    // many places were filled.
    const int n = book.book_moves(board, moves, weights, 20);
    std::vector<std::string> result;
    for (int i = 0; i < n; ++i) result.push_back(san(board, moves[i]) + " " + std::to_string(weights[i]));
    return result;
  }

  // A book with a few positions of the common openings.
  void writeSmallBook(int pages = 1, uint32_t pageSize = 4096, uint32_t slots = 64) {
    // The ASSERT macros leave only this helper when they fail; the calling test runs on with
    // whatever file is there.
    BookWriter w(pages, pageSize, slots);
    const Board start;
    ASSERT_TRUE(w.add(start, "e4", 300, 50));
    ASSERT_TRUE(w.add(start, "d4", 100, 50));
    // A win percentage of zero keeps this move out of the lists and counts unless the random
    // option is set, so the tests expect two moves for the start position and not three.
    ASSERT_TRUE(w.add(start, "Nf3", 50, 0));
    ASSERT_TRUE(w.add(after({"e4"}), "e5", 100, 50));
    ASSERT_TRUE(w.add(after({"e4", "e5"}), "Nf3", 90, 55));
    ASSERT_TRUE(w.add(after({"e4", "e5"}), "Bc4", 20, 45));
    ASSERT_TRUE(w.add(after({"d4"}), "d5", 80, 50));
    ASSERT_TRUE(w.add(after({"d4"}), "Nf6", 80, 50));
    ASSERT_TRUE(w.writeFile(bookPath()));
  }

  // Output of the latest openBook call; each call replaces both texts.
  std::string out, err;
};

TEST_F(BookFileTest, OpensAndAnnouncesItsName) {
  writeSmallBook();
  auto book = openBook();
  EXPECT_TRUE(book->isOpen());
  EXPECT_TRUE(book->getReader()->isWritable());
  EXPECT_EQ(out, "Using book file book.bin\n");
  EXPECT_EQ(err, "");
}

TEST_F(BookFileTest, ListsThePositionsMovesByWeight) {
  writeSmallBook();
  auto book = openBook();
  // e4 and d4 by frequency (100 and 56); Nf3 has no win percentage.
  EXPECT_EQ(listing(*book, Board()), (std::vector<std::string>{"e4 100", "d4 56"}));
  // Both percentages differ from 50, so the weights are 55 + 25 and 45 + 25; the counts 90 and 20
  // play no part.
  EXPECT_EQ(listing(*book, after({"e4", "e5"})), (std::vector<std::string>{"Nf3 80", "Bc4 70"}));
  EXPECT_TRUE(listing(*book, after({"c4"})).empty());
  EXPECT_EQ(book->getReader()->countMoves(Board().hashCode()), 2);
  EXPECT_EQ(book->getReader()->countMoves(after({"e4"}).hashCode()), 1);
  EXPECT_EQ(book->getReader()->countMoves(after({"c4"}).hashCode()), 0);

  // With room for a single move the best one must be returned, so the limit has to apply after the
  // ordering by weight.
  Move moves[1];
  int weights[1];
  EXPECT_EQ(book->book_moves(Board(), moves, weights, 1), 1);
  EXPECT_EQ(san(Board(), moves[0]), "e4");
}

// Checks that pick fills the info record completely, since the learning calls later use it to find
// the same entry in the file. The loop repeats because picking involves chance.
TEST_F(BookFileTest, SingleCandidateIsAlwaysPicked) {
  writeSmallBook();
  auto book = openBook();
  const Board b = after({"e4"});
  for (int i = 0; i < 20; ++i) {
    BookInfo info;
    const Move m = book->pick(b, info);
    ASSERT_EQ(san(b, m), "e5");
    EXPECT_EQ(info.hash, b.hashCode());
    EXPECT_TRUE(MovesEqual(info.move, m));
    EXPECT_EQ(info.candidates, 1);
    EXPECT_EQ(info.location.page, 0);
    EXPECT_NE(info.location.index, BookNoIndex);
    // The record carries the raw mantissa and flags, not a finished count; rebuilding an entry
    // from them shows that both were copied together.
    EXPECT_EQ(BookEntry(info.hash, info.countMantissa, info.flags, 0).count(), 100);
    EXPECT_EQ(info.move_index, book_move_index(b, m));
  }
  // The hash starts as a nonzero value so that the check below proves pick clears it when it finds
  // nothing. Callers can therefore tell an unused record by its zero hash.
  BookInfo none;
  none.hash = 99;
  EXPECT_TRUE(IsNull(book->pick(after({"c4"}), none)));
  EXPECT_EQ(none.hash, 0u);
}

TEST_F(BookFileTest, RandomPickFollowsTheWeights) {
  writeSmallBook();
  auto book = openBook();
  const Board start;
  std::srand(12345);
  int e4 = 0, d4 = 0;
  // The expected share is 100 / 156, about 1923 of 3000 picks, with a standard deviation near 26.
  // The limits below, 1740 and 2100, are some seven deviations away, so a different random
  // sequence should not break the test.
  const int picks = 3000;
  for (int i = 0; i < picks; ++i) {
    BookInfo info;
    const std::string m = san(start, book->pick(start, info));
    if (m == "e4") ++e4;
    if (m == "d4") ++d4;
    EXPECT_EQ(info.candidates, 2);
  }
  // No pick may come back empty or name Nf3, whose win percentage is zero.
  EXPECT_EQ(e4 + d4, picks);
  // Weights 100 and 56: e4 about 64 % of the picks.
  EXPECT_GT(e4, picks * 58 / 100);
  EXPECT_LT(e4, picks * 70 / 100);

  // At selectivity 125 only the entries of the largest weight stay.
  options.book.selectivity = 125;
  // The option was changed after the book was opened: weights are worked out at each pick, not
  // stored when the file is read.
  for (int i = 0; i < 50; ++i) {
    BookInfo info;
    EXPECT_EQ(san(start, book->pick(start, info)), "e4");
    EXPECT_EQ(info.candidates, 1);
  }
}

TEST_F(BookFileTest, ZeroWinEntryNeedsRandomness) {
  BookWriter w;
  const Board start;
  const Board b = after({"e4"});
  ASSERT_TRUE(w.add(start, "c4", 100, 0));
  ASSERT_TRUE(w.add(start, "e4", 100, 50));
  ASSERT_TRUE(w.add(b, "c5", 100, 0));  // the position's only entry
  ASSERT_TRUE(w.writeFile(bookPath()));
  auto book = openBook();
  BookInfo info;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(san(start, book->pick(start, info)), "e4");
  EXPECT_EQ(listing(*book, start), (std::vector<std::string>{"e4 100"}));
  // The position is in the book, yet its one entry has weight zero, so the answer is the same as
  // for an unknown position.
  EXPECT_TRUE(IsNull(book->pick(b, info)));

  options.book.random = 1;
  // Random play gives the zero-percent entry a starting weight of 0 + 25.
  EXPECT_EQ(listing(*book, start), (std::vector<std::string>{"e4 100", "c4 25"}));
  std::srand(7);
  int c4 = 0;
  // The comparison adds 1 for each c4. Weights 100 and 25 make that about 40 of 200 picks, well
  // inside the loose limits that follow.
  for (int i = 0; i < 200; ++i) c4 += san(start, book->pick(start, info)) == "c4";
  EXPECT_GT(c4, 0);
  EXPECT_LT(c4, 100);
  // A position whose entries all lack a win percentage can be played, but
  // has nothing to list.
  EXPECT_EQ(san(b, book->pick(b, info)), "c5");
  EXPECT_TRUE(listing(*book, b).empty());
  EXPECT_EQ(book->getReader()->countMoves(b.hashCode()), 0);
}

// The knights go out and back, giving the start position's hash with a different game history. The
// refusal must therefore come from the history in the board, not from the book's contents.
TEST_F(BookFileTest, RepeatedPositionGetsNoBookMove) {
  writeSmallBook();
  auto book = openBook();
  const Board again = after({"Nf3", "Nf6", "Ng1", "Ng8"});
  ASSERT_EQ(again.hashCode(), Board().hashCode());
  BookInfo info;
  EXPECT_TRUE(IsNull(book->pick(again, info)));
  EXPECT_TRUE(listing(*book, again).empty());
  // A fresh board with the same hash still gets its move, which rules out a missing entry as the
  // cause of the empty results above.
  EXPECT_FALSE(IsNull(book->pick(Board(), info)));
}

TEST_F(BookFileTest, PositionsSpreadOverPagesAndSharedChains) {
  // One slot per page: every chain holds the entries of several positions,
  // told apart by the full hash.
  BookWriter w(3, 8192, 1);
  // Eight positions share three chains, so at least one chain holds three or more of them.
  const std::vector<std::vector<const char*>> lines = {{},      {"e4"},       {"d4"},       {"c4"},
                                                       {"Nf3"}, {"e4", "c5"}, {"e4", "e5"}, {"d4", "d5"}};
  // The replies are all different, so an entry taken from a neighbour in the chain shows up as a
  // wrong move.
  const char* replies[] = {"g3", "b6", "Nc6", "a6", "h6", "Nf3", "Nc3", "c4"};
  for (size_t i = 0; i < lines.size(); ++i) {
    const Board b = after(lines[i]);
    ASSERT_TRUE(w.add(b, replies[i], 10 + int(i), 50));
  }
  ASSERT_TRUE(w.writeFile(bookPath()));
  auto book = openBook();
  ASSERT_TRUE(book->isOpen());
  for (size_t i = 0; i < lines.size(); ++i) {
    const Board b = after(lines[i]);
    BookLocation loc;
    book->getReader()->lookup(b, loc);
    // The page is the hash modulo the page count. Writer and reader must agree on this, or
    // positions would be sought on the wrong page.
    EXPECT_EQ(loc.page, int(b.hashCode() % 3));
    BookInfo info;
    EXPECT_EQ(san(b, book->pick(b, info)), replies[i]) << i;
    EXPECT_EQ(info.location.page, loc.page);
    EXPECT_EQ(listing(*book, b).size(), 1u) << i;
  }
}

// A page size of 1000 is accepted when the book has one page, while the damaged header tests
// expect 4000 to be refused in a book of two.
TEST_F(BookFileTest, OnePageBookNeedNotFillAMemoryPage) {
  BookWriter w(1, 1000, 8);
  ASSERT_TRUE(w.add(Board(), "e4", 10, 50));
  ASSERT_TRUE(w.writeFile(bookPath()));
  auto book = openBook();
  ASSERT_TRUE(book->isOpen()) << err;
  EXPECT_EQ(listing(*book, Board()), (std::vector<std::string>{"e4 100"}));
}

TEST_F(BookFileTest, ChainEndsAtItsFirstLastFlag) {
  BookWriter w;
  const Board start;
  ASSERT_TRUE(w.add(start, "e4", 100, 50));
  ASSERT_TRUE(w.add(start, "d4", 100, 50));
  std::vector<uint8_t> bytes = w.image();
  // The page begins with twelve header bytes, then a two-byte head per slot, low byte first, then
  // the entries. No page offset is added, as the writer's default book has a single page.
  const uint32_t slot = w.slotOf(start.hashCode());
  const uint32_t head = bytes[12 + 2 * slot] | (bytes[13 + 2 * slot] << 8);
  // Byte 10 of an entry is its flags. Marking the chain's first entry as the last one hides d4
  // behind it, though d4 is still in the file.
  bytes[w.entriesStart() + BookEntrySize * head + 10] |= BookLastFlag;
  ASSERT_TRUE(BookWriter::write_bytes(bookPath(), bytes));
  auto book = openBook();
  EXPECT_EQ(listing(*book, start), (std::vector<std::string>{"e4 100"}));
}

// ---------------------------------------------------------------------------
// Learning writes

TEST_F(BookFileTest, LearningWritesTheFileInPlace) {
  BookWriter w;
  const Board b = after({"e4"});
  ASSERT_TRUE(w.add(b, "e5", 100, 40));
  ASSERT_TRUE(w.add(b, "c5", 100, 40));
  ASSERT_TRUE(w.writeFile(bookPath()));
  const std::vector<uint8_t> before = readBytes(bookPath());

  BookInfo info;
  {
    // Either move may come up, as both weigh 65; the code after this block works out which one it
    // was. The block's end closes the book before it is opened again.
    auto book = openBook();
    const Move m = book->pick(b, info);
    ASSERT_FALSE(IsNull(m));
    book->updateFactor(info, 2.5f);
    // The change goes through an entry so that addLearnValue applies its limits and keeps the flag
    // bit; the resulting byte is then copied back into the record that is written.
    BookEntry e = book_entry_of(info);
    e.addLearnValue(-1);
    info.learnByte = e.learnByte;
    book->getReader()->setLearnValue(info.location, info);

    // On disk at once, while the book is still open.
    const std::vector<uint8_t> now = readBytes(bookPath());
    ASSERT_EQ(now.size(), before.size());
    // Twelve header bytes and 64 two-byte slot heads put the entries at byte 140; the writer's
    // default book has 64 slots and one page.
    const size_t at = 12 + 2 * 64 + size_t(BookEntrySize) * info.location.index;
    const BookEntry stored = BookEntry::decode(&now[at]);
    EXPECT_EQ(stored.hash, b.hashCode());
    EXPECT_EQ(stored.learnFactor, 2.5f);
    EXPECT_EQ(stored.learnValue(), -1);
    size_t changed = 0;
    for (size_t i = 0; i < now.size(); ++i) changed += now[i] != before[i];
    // 2.5f is stored as 00 00 20 40, so two of its bytes differ from the earlier zero, and -1
    // turns the learn byte from 0 into 0x7F. A larger number would mean that a write touched
    // something else.
    EXPECT_EQ(changed, 3u);  // two bytes of the float and the learn byte
  }

  // A book opened afresh sees the change: weight (2 + 10) * 65 / 10 for the
  // learned move, 65 for the other.
  auto book = openBook();
  const std::string learned = san(b, info.move);
  const std::string other = learned == "e5" ? "c5" : "e5";
  // The factor 2.5 counts as 2 in the weight. The learn value of -1 does not lower it, as this
  // entry's win percentage is not 50.
  EXPECT_EQ(listing(*book, b), (std::vector<std::string>{learned + " 78", other + " 65"}));
  BookInfo again;
  ASSERT_TRUE(book->getReader()->getPage(info.location.page));
  ASSERT_TRUE(book->getReader()->fetch(info.location, again));
  EXPECT_EQ(again.learnFactor, 2.5f);
  EXPECT_EQ(book_entry_of(again).learnValue(), -1);

  // A second factor change adds up.
  book->updateFactor(info, -1.0f);
  ASSERT_TRUE(book->getReader()->fetch(info.location, again));
  EXPECT_EQ(again.learnFactor, 1.5f);
}

// A learning write changes the book itself, so a record that does not match a stored entry must
// leave the file untouched. Both ways of writing, the factor and the learn value, are tried with
// each bad record.
TEST_F(BookFileTest, LearningWritesCheckWhereTheyGo) {
  writeSmallBook();
  const std::vector<uint8_t> before = readBytes(bookPath());
  auto book = openBook();
  BookInfo info;
  ASSERT_FALSE(IsNull(book->pick(after({"e4"}), info)));

  struct Case {
    const char* name;
    std::function<void(BookInfo&)> damage;
  } cases[] = {
      {"page past the book", [](BookInfo& i) { i.location.page = 7; }},
      {"negative page", [](BookInfo& i) { i.location.page = -1; }},
      {"index past the page", [](BookInfo& i) { i.location.index = 0xFFFE; }},
      {"no index", [](BookInfo& i) { i.location.index = BookNoIndex; }},
      {"another position", [](BookInfo& i) { i.hash ^= 1; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a good copy, so a refused write can be put down to the one field that
    // was changed.
    BookInfo bad = info;
    c.damage(bad);
    book->updateFactor(bad, 3.0f);
    // Differs from the stored learn value of zero; a write that got through would change the file.
    bad.learnByte = 0x3F;
    book->getReader()->setLearnValue(bad.location, bad);
    EXPECT_EQ(readBytes(bookPath()), before) << c.name;
  }
}

TEST_F(BookFileTest, ReadOnlyBookIsUsedWithoutLearning) {
  writeSmallBook();
  ASSERT_EQ(::chmod(bookPath().c_str(), 0444), 0);
  pid_t child = -1;
  if (::access(bookPath().c_str(), W_OK) == 0) {
    // Permissions do not bind root: the checks run in a child without it.
    if (::geteuid() != 0) GTEST_SKIP() << "file permissions are not enforced";
    // The child gives up root and must still be able to enter the directory that holds the book.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    child = ::fork();
    ASSERT_GE(child, 0);
    // The parent only waits and turns the child's exit status into a test result. The checks
    // further down run in the child, or in this process when the permissions already bind it.
    if (child > 0) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      return;
    }
    // The group goes first, because a process that has given up its root user may no longer change
    // its group. Exit status 2 makes the parent's check fail if either call is refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
  }
  const std::vector<uint8_t> before = readBytes(bookPath());
  // The protocol is known (xboard here): the note is a comment line on
  // standard output, and the error stream stays quiet.
  release_file_notes();
  auto book = openBook();
  ASSERT_TRUE(book->isOpen());
  EXPECT_FALSE(book->getReader()->isWritable());
  EXPECT_EQ(err, "");
  EXPECT_EQ(out, "# Warning: book file " + bookPath() +
                     " cannot be written (no write access); using it read-only, book learning is off\n"
                     "Using book file book.bin\n");
  EXPECT_EQ(listing(*book, Board()), (std::vector<std::string>{"e4 100", "d4 56"}));
  BookInfo info;
  ASSERT_FALSE(IsNull(book->pick(Board(), info)));
  // Both learning calls must do nothing here, without crashing on a book that is open for reading
  // only.
  book->updateFactor(info, 5.0f);
  info.learnByte = 0x05;
  book->getReader()->setLearnValue(info.location, info);
  EXPECT_EQ(readBytes(bookPath()), before);
  // The child must not return into the test runner, or it would go on to run the remaining tests a
  // second time. Its failures reach the parent as exit status 1.
  if (child == 0) ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Damaged books

void put_u32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  // Low byte first, as in the file header. The caller must leave four bytes of room at the offset.
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

struct HeaderCase {
  const char* name;
  // Receives the whole file image and may also shorten it.
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* message;  // expected on the error stream
};

TEST_F(BookFileTest, DamagedHeadersAreRefused) {
  // Byte 0 is the version, byte 1 the page count, bytes 2 to 5 the page size and bytes 6 to 9 the
  // slot count. 5000 slot heads need 10000 bytes in a page of 4096. The page size 0xFFFFF000 is a
  // multiple of 4096, so it gets as far as the size check, where two such pages exceed 32 bits.
  const HeaderCase cases[] = {
      {"Version10", [](std::vector<uint8_t>& b) { b[0] = 10; },
       "Warning: Expected book version 11, got 10 instead\n"},
      {"NoPages", [](std::vector<uint8_t>& b) { b[1] = 0; }, "page count 0"},
      {"NoSlots", [](std::vector<uint8_t>& b) { put_u32(b, 6, 0); }, "slot count 0"},
      {"SlotHeadsOverflowPage", [](std::vector<uint8_t>& b) { put_u32(b, 6, 5000); },
       "too small for their slot heads"},
      {"PageSizeZero", [](std::vector<uint8_t>& b) { put_u32(b, 2, 0); }, "too small for their slot heads"},
      {"PageSizeOdd", [](std::vector<uint8_t>& b) { put_u32(b, 2, 4000); }, "not a multiple"},
      {"PagesPastEnd", [](std::vector<uint8_t>& b) { b[1] = 200; }, "past the end"},
      {"HugePages", [](std::vector<uint8_t>& b) { put_u32(b, 2, 0xFFFFF000u); }, "past the end"},
      {"Truncated", [](std::vector<uint8_t>& b) { b.resize(6000); }, "past the end"},
      {"TruncatedInHeader", [](std::vector<uint8_t>& b) { b.resize(5); }, "too short"},
      {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, "too short"},
  };
  for (const HeaderCase& c : cases) {
    // The file is written anew for each case, so the damage does not add up.
    writeSmallBook(2, 4096, 32);
    std::vector<uint8_t> bytes = readBytes(bookPath());
    c.damage(bytes);
    ASSERT_TRUE(BookWriter::write_bytes(bookPath(), bytes));
    auto book = openBook();
    EXPECT_FALSE(book->isOpen()) << c.name;
    // The name is announced even for a book that is then refused, so that line alone does not mean
    // the book is in use.
    EXPECT_EQ(out, "Using book file book.bin\n") << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    BookInfo info;
    EXPECT_TRUE(IsNull(book->pick(Board(), info))) << c.name;
    EXPECT_EQ(info.hash, 0u);
    EXPECT_TRUE(listing(*book, Board()).empty()) << c.name;
    EXPECT_EQ(book->getReader()->countMoves(Board().hashCode()), 0) << c.name;
    // The record has a zero hash and no valid place; the call must be harmless on a book that did
    // not open.
    book->updateFactor(info, 1.0f);
  }
}

// Unlike a damaged book, a missing one is not announced by name; the warning is the only output.
// Lookups still work and find nothing.
TEST_F(BookFileTest, MissingBookIsReported) {
  auto book = openBook();
  EXPECT_FALSE(book->isOpen());
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Warning: could not open book file\n");
  BookInfo info;
  EXPECT_TRUE(IsNull(book->pick(Board(), info)));
  EXPECT_TRUE(listing(*book, Board()).empty());
}

// Index of the first entry of the board's chain in a writer's image.
uint32_t chain_head(const BookWriter& w, const std::vector<uint8_t>& bytes, const Board& b) {
  // Assumes pages of 4096 bytes, so it suits only images written with that size.
  const size_t page = size_t(w.pageOf(b.hashCode())) * 4096;
  const uint32_t slot = w.slotOf(b.hashCode());
  return bytes[page + 12 + 2 * slot] | (bytes[page + 13 + 2 * slot] << 8);
}

TEST_F(BookFileTest, SlotHeadPastTheEntriesIsAnEmptySlot) {
  BookWriter w;
  const Board start;
  ASSERT_TRUE(w.add(start, "e4", 10, 50));
  ASSERT_TRUE(w.add(after({"e4"}), "e5", 10, 50));
  std::vector<uint8_t> bytes = w.image();
  const uint32_t slot = w.slotOf(start.hashCode());
  // If both positions shared a slot, the damage would remove the second one as well and the last
  // check of the loop would fail.
  ASSERT_NE(slot, w.slotOf(after({"e4"}).hashCode()));
  // With 64 slots a page has room for (4096 - 140) / 17 = 232 entries. 240 is thus only just out
  // of range, and the others are far out.
  for (uint16_t head : {uint16_t(0xFFFE), uint16_t(240), uint16_t(0x8000)}) {
    bytes[12 + 2 * slot] = uint8_t(head);
    bytes[13 + 2 * slot] = uint8_t(head >> 8);
    ASSERT_TRUE(BookWriter::write_bytes(bookPath(), bytes));
    auto book = openBook();
    ASSERT_TRUE(book->isOpen());
    EXPECT_TRUE(listing(*book, start).empty()) << head;
    EXPECT_EQ(listing(*book, after({"e4"})).size(), 1u);
  }
}

TEST_F(BookFileTest, ChainRunningOffThePageStopsAtItsEnd) {
  // The position's only entry sits in the page's last entry place, without
  // its last flag; the walk must end with the page.
  BookWriter w(2, 4096, 1);
  const Board start;
  ASSERT_TRUE(w.add(start, "e4", 10, 50));
  std::vector<uint8_t> bytes = w.image();
  const size_t page = size_t(w.pageOf(start.hashCode())) * 4096;
  const uint32_t head = chain_head(w, bytes, start);
  // One slot puts the entries at byte 14, so 240 of them fit and the last has index 239. Another
  // step would start at byte 4094 and run over the page's end at 4096.
  const uint32_t lastPlace = (4096 - w.entriesStart()) / BookEntrySize - 1;
  BookEntry e = BookEntry::decode(&bytes[page + w.entriesStart() + BookEntrySize * head]);
  e.flags &= uint8_t(~BookLastFlag);
  e.encode(&bytes[page + w.entriesStart() + BookEntrySize * lastPlace]);
  // Points the page's single slot at the moved entry. The old copy stays in the file, but no slot
  // leads to it.
  bytes[page + 12] = uint8_t(lastPlace);
  bytes[page + 13] = uint8_t(lastPlace >> 8);
  ASSERT_TRUE(BookWriter::write_bytes(bookPath(), bytes));
  auto book = openBook();
  ASSERT_TRUE(book->isOpen());
  EXPECT_EQ(listing(*book, start), (std::vector<std::string>{"e4 100"}));
  EXPECT_EQ(book->getReader()->countMoves(start.hashCode()), 1);
  BookInfo info;
  EXPECT_EQ(san(start, book->pick(start, info)), "e4");
  EXPECT_EQ(info.location.index, lastPlace);
}

TEST_F(BookFileTest, EntriesNamingNoLegalMoveAreSkipped) {
  // White's rook on e2 is pinned: its sideways moves are generated but
  // illegal.
  Board pinned;
  ASSERT_EQ(read_fen(pinned, "k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1"), 1);
  Move moves[MaxMoves];
  Board copy(pinned);
  // A book entry names its move by its place in the generated move list, which can include illegal
  // moves. The loop finds the place of one such move.
  const int n = generate_all_moves(copy, moves, 1);
  int illegal = -1;
  for (int i = 0; i < n; ++i)
    if (san(pinned, moves[i]) == "Rd2") illegal = i;
  ASSERT_GE(illegal, 0);

  struct Case {
    const char* name;
    const Board* board;
    // The start position has 20 moves, numbered 0 to 19, so 20 is the first index that names
    // nothing.
    int index;
  } cases[] = {
      {"index at the move count", nullptr, 20},
      {"index far past the list", nullptr, 255},
      {"pinned piece", &pinned, illegal},
  };
  for (const Case& c : cases) {
    const Board board = c.board ? *c.board : Board();
    BookWriter w;
    // The finished entry is added as it is, so its index may name a move that cannot be played.
    // The lambda is there because the count is set after construction.
    w.addRaw([&] {
      BookEntry e(board.hashCode(), 50, c.index, false);
      // The count is a hundred times that of the good entry, so a bad entry that was not skipped
      // would win nearly every pick.
      e.setCount(1000);
      return e;
    }());
    ASSERT_TRUE(w.add(board, c.board ? "Kf1" : "e4", 10, 50));
    ASSERT_TRUE(w.writeFile(bookPath()));
    auto book = openBook();
    const std::string good = c.board ? "Kf1" : "e4";
    // The weight of 100 shows that the skipped entry's count is left out of the total too; 10 of
    // 1010 would weigh far less.
    EXPECT_EQ(listing(*book, board), (std::vector<std::string>{good + " 100"})) << c.name;
    for (int i = 0; i < 10; ++i) {
      BookInfo info;
      EXPECT_EQ(san(board, book->pick(board, info)), good) << c.name;
    }
  }
}

// Random damage anywhere in a book: whatever the reader makes of it, it never
// crashes and never hands out a move that cannot be played.
TEST_F(BookFileTest, RandomlyDamagedBooksNeverCrash) {
  BookWriter w(2, 4096, 8);
  const std::vector<std::vector<const char*>> lines = {{},           {"e4"},       {"d4"}, {"e4", "e5"},
                                                       {"e4", "c5"}, {"d4", "d5"}, {"c4"}, {"Nf3"}};
  const char* replies[][2] = {{"e4", "d4"},   {"e5", "c5"},  {"d5", "Nf6"}, {"Nf3", "Bc4"},
                              {"Nf3", "Nc3"}, {"c4", "Nf3"}, {"e5", "c5"},  {"d5", "Nf6"}};
  std::vector<Board> boards;
  for (size_t i = 0; i < lines.size(); ++i) {
    boards.push_back(after(lines[i]));
    ASSERT_TRUE(w.add(boards.back(), replies[i][0], 50, 50));
    ASSERT_TRUE(w.add(boards.back(), replies[i][1], 30, 55, 10, 1.0f, 2));
  }
  const std::vector<uint8_t> clean = w.image();
  ASSERT_FALSE(clean.empty());

  // The seed is fixed and this generator's sequence is set by the C++ standard, so a failing round
  // can be repeated.
  std::mt19937 rng(20240611);
  // Entries whose win percentage was damaged to zero can now be picked as well, which takes more
  // of the damage through the pick and write steps.
  options.book.random = 1;
  int opened = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = clean;
    const int flips = 1 + int(rng() % 12);
    for (int i = 0; i < flips; ++i) {
      // Mostly slot heads and entries, sometimes the header.
      const size_t at = rng() % 10 == 0 ? rng() % 12 : rng() % bytes.size();
      bytes[at] = uint8_t(rng());
    }
    // About one round in twenty also cuts the file to a random shorter length, possibly to
    // nothing.
    if (rng() % 20 == 0) bytes.resize(rng() % bytes.size());
    ASSERT_TRUE(BookWriter::write_bytes(bookPath(), bytes));
    auto book = openBook();
    opened += book->isOpen();
    for (const Board& b : boards) {
      Move moves[20];
      int weights[20];
      const int n = book->book_moves(b, moves, weights, 20);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 20);
      for (int i = 0; i < n; ++i) {
        EXPECT_GT(weights[i], 0);
        // Writing the move as text and reading it back as a legal move proves that it can be
        // played on this board.
        EXPECT_FALSE(IsNull(text_to_legal_move(b, san(b, moves[i]).c_str())));
      }
      BookInfo info;
      const Move m = book->pick(b, info);
      if (!IsNull(m)) {
        EXPECT_TRUE(MovesEqual(text_to_legal_move(b, san(b, m).c_str()), m));
        EXPECT_EQ(info.hash, b.hashCode());
        // The learning writes run on the damaged file too. They cannot affect later rounds, as
        // each one writes its file from the clean image.
        book->updateFactor(info, 1.0f);
        book->getReader()->setLearnValue(info.location, info);
      } else {
        EXPECT_EQ(info.hash, 0u);
      }
      EXPECT_GE(book->getReader()->countMoves(b.hashCode()), 0);
    }
  }
  // Guards the test itself: if nearly all books were refused, the loop would pass without having
  // read any damaged entries.
  EXPECT_GT(opened, 100);  // most damage leaves the header intact
}

}  // namespace
