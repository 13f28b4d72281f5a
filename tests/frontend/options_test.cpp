// The settings record: value parsers, key handling, settings files and the
// order in which they are read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/datafiles.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "tests/support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Checks how settings text turns into the fields of an Options record, from single value parsers
// through set_option and read_file up to init_options, and how the places of data files are worked
// out. Most tests run a table of cases on a fresh variable or record, capture stderr around the
// call, and compare both the stored value and the exact warning. Refused text has to leave the old
// value standing, so start values are chosen to show an unwanted write. The tests that go through
// init_options, program_path, HOME or the working directory change state of the whole process, so
// they save it first and put it back at the end.
const char* const ExpectInteger = " (expected integer)\n";
const char* const ExpectBool = " (expected 'true' or 'false')\n";

// Builds the whole warning line for a refused value. The expected part brings its own blank in
// front and the newline at the end, so several results can be joined to describe several warnings
// in a row.
std::string invalid(const char* key, const char* expected) {
  return std::string("warning: invalid value for option ") + key + expected;
}

TEST(IntParser, Conversions) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // A number is read from the front of the text and what follows it is ignored, so "12abc" gives
  // 12 and "1.5" gives 1. Leading blanks and one sign are accepted, but "- 5" has no digit
  // straight after its sign and fails. The two limits of a 32-bit int pass, and one step beyond
  // either is refused, not clamped.
  const Case cases[] = {
      {"12", true, 12},
      {"12abc", true, 12},
      {"  -5", true, -5},
      {"+7", true, 7},
      {"0", true, 0},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"- 5", false, 0},
      {"1.5", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 77 is the result of no case, so finding it afterwards proves that a refused text left the
    // field alone.
    int field = 77;
    CaptureStderr();
    parse_int_option("some.key", field, c.text);
    std::string err = GetCapturedStderr();
    if (c.ok) {
      EXPECT_EQ(field, c.value);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(field, 77);
      EXPECT_EQ(err, invalid("some.key", ExpectInteger));
    }
  }
}

TEST(SizeParser, SuffixesAndFailures) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  };
  // A suffix counts only as the last character: "64MB" ends in B and stays a plain 64, while
  // "1.5G" reads 1 from the front, sees the final G and gives 1073741824. A negative number wraps
  // into the unsigned field, so "-2K" is stored as the 64-bit pattern of -2048. "99999999999M" is
  // refused for its number, since the product, about 1.05e17, would still fit in 64 bits.
  const Case cases[] = {
      {"64M", true, 67108864ULL},
      {"64m", true, 67108864ULL},
      {"64MB", true, 64},
      {"12KB", true, 12},
      {"3k", true, 3072},
      {"3K", true, 3072},
      {"2G", true, 2147483648ULL},
      {"2g", true, 2147483648ULL},
      {"4096M", true, 4294967296ULL},
      {"1.5G", true, 1073741824ULL},
      {"1000", true, 1000},
      {"2147483647G", true, 2147483647ULL << 30},
      {"-1", true, uint64_t(-1)},
      {"-2K", true, uint64_t(int64_t(-2048))},
      {"", false, 0},
      {"G", false, 0},
      {"lots", false, 0},
      {"99999999999M", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t field = 5;
    CaptureStderr();
    parse_size_option("search.hash_table_size", field, c.text);
    std::string err = GetCapturedStderr();
    if (c.ok) {
      EXPECT_EQ(field, c.value);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(field, 5u);
      EXPECT_EQ(err, invalid("search.hash_table_size", ExpectInteger));
    }
  }
}

TEST(BoolParser, OnlyExactWords) {
  struct Case {
    const char* text;
    int expected;  // -1: invalid, field unchanged
  };
  const Case cases[] = {{"true", 1}, {"false", 0},  {"TRUE", -1},  {"1", -1},
                        {"", -1},    {"true ", -1}, {"falsey", -1}};
  // Each text is tried from both start values. With a single start value, a parser that wrote 0 or
  // 1 on bad input could hit the old value by chance and pass.
  for (int start : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(start));
      int field = start;
      CaptureStderr();
      parse_bool_option("log.enabled", field, c.text);
      std::string err = GetCapturedStderr();
      EXPECT_EQ(field, c.expected < 0 ? start : c.expected);
      EXPECT_EQ(err, c.expected < 0 ? invalid("log.enabled", ExpectBool) : "");
    }
  }
}

// Pins what a new record holds before any settings are read. Later tests lean on these numbers:
// the null depth cases start from 2 and 3, the threshold cases expect an untouched 33, and the
// settings file test counts on log.enabled and store_games being 1. A changed default has to be
// carried into those tests too.
TEST(Options, Defaults) {
  Options o;
  EXPECT_EQ(o.book.selectivity, 0);
  EXPECT_EQ(o.book.random, 0);
  EXPECT_EQ(o.book.book_enabled, 1);
  EXPECT_EQ(o.search.null_depth_reduction[0], 2);
  EXPECT_EQ(o.search.null_depth_reduction[1], 3);
  EXPECT_EQ(o.search.checks_in_qsearch, 1);
  EXPECT_EQ(o.search.history_pruning, 1);
  EXPECT_EQ(o.search.hash_table_size, 33554432u);
  EXPECT_EQ(o.search.can_resign, 1);
  EXPECT_EQ(o.search.resign_threshold, -500);
  EXPECT_EQ(o.search.use_tablebases, 1);
  EXPECT_EQ(o.search.tb_cache_size, 1048576u);
  EXPECT_EQ(o.search.multipv, 1);
  EXPECT_EQ(o.search.tablebase_location, "");
  EXPECT_EQ(o.search.ncpus, 1);
  EXPECT_EQ(o.learning.position_learning, 1);
  EXPECT_EQ(o.learning.position_learning_threshold, 33);
  EXPECT_EQ(o.learning.position_learning_minDepth, 7);
  EXPECT_EQ(o.learning.score_learning, 1);
  EXPECT_EQ(o.learning.score_learning_horizon, 5);
  EXPECT_EQ(o.learning.score_learning_threshold, 33);
  EXPECT_EQ(o.learning.score_learning_minDepth, 7);
  EXPECT_EQ(o.learning.result_learning, 1);
  EXPECT_EQ(o.log.enabled, 1);
  EXPECT_EQ(o.log.append, 0);
  EXPECT_EQ(o.log.pathName, "");
  EXPECT_EQ(o.store_games, 1);
  EXPECT_EQ(o.game_pathname, "");
}

// Every key reaches its own field.
TEST(Options, EveryKeySetsItsField) {
  // Each value below differs from the default of its field, and sibling fields get different
  // values, such as 11 and 12 for the two minDepth keys. A key wired to the wrong field therefore
  // shows up in two places: one field keeps its default and another holds a foreign value.
  Options o;
  CaptureStderr();
  o.set_option("log.enabled", "false");
  o.set_option("log.append", "true");
  o.set_option("log.pathName", "/tmp/x.log");
  o.set_option("store_games", "false");
  o.set_option("game_pathname", "g.pgn");
  o.set_option("book.book_enabled", "false");
  o.set_option("book.selectivity", "40");
  o.set_option("book.random", "3");
  o.set_option("learning.score_learning", "false");
  o.set_option("learning.score_learning.horizon", "9");
  o.set_option("learning.score_learning.threshold", "100");
  o.set_option("learning.score_learning.minDepth", "11");
  o.set_option("learning.result_learning", "false");
  o.set_option("learning.position_learning", "false");
  o.set_option("learning.position_learning.threshold", "50");
  o.set_option("learning.position_learning.minDepth", "12");
  o.set_option("search.null_depth_reduction", "1,4");
  o.set_option("search.checks_in_qsearch", "2");
  o.set_option("search.history_pruning", "false");
  o.set_option("search.can_resign", "false");
  o.set_option("search.resign_threshold", "-800");
  o.set_option("search.hash_table_size", "1G");
  o.set_option("search.use_tablebases", "false");
  o.set_option("search.tb_cache_size", "8M");
  o.set_option("search.tablebase_location", "/tb");
  o.set_option("search.ncpus", "4");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(o.log.enabled, 0);
  EXPECT_EQ(o.log.append, 1);
  EXPECT_EQ(o.log.pathName, "/tmp/x.log");
  EXPECT_EQ(o.store_games, 0);
  EXPECT_EQ(o.game_pathname, "g.pgn");
  EXPECT_EQ(o.book.book_enabled, 0);
  EXPECT_EQ(o.book.selectivity, 40);
  EXPECT_EQ(o.book.random, 3);
  EXPECT_EQ(o.learning.score_learning, 0);
  EXPECT_EQ(o.learning.score_learning_horizon, 9);
  // Thresholds are stored as value * 64 / 100, so 100 arrives as 64 here and 50 as 32 for position
  // learning below.
  EXPECT_EQ(o.learning.score_learning_threshold, 64);
  EXPECT_EQ(o.learning.score_learning_minDepth, 11);
  EXPECT_EQ(o.learning.result_learning, 0);
  EXPECT_EQ(o.learning.position_learning, 0);
  EXPECT_EQ(o.learning.position_learning_threshold, 32);
  EXPECT_EQ(o.learning.position_learning_minDepth, 12);
  EXPECT_EQ(o.search.null_depth_reduction[0], 1);
  EXPECT_EQ(o.search.null_depth_reduction[1], 4);
  EXPECT_EQ(o.search.checks_in_qsearch, 2);
  EXPECT_EQ(o.search.history_pruning, 0);
  EXPECT_EQ(o.search.can_resign, 0);
  EXPECT_EQ(o.search.resign_threshold, -800);
  EXPECT_EQ(o.search.hash_table_size, 1073741824u);
  EXPECT_EQ(o.search.use_tablebases, 0);
  EXPECT_EQ(o.search.tb_cache_size, 8388608u);
  EXPECT_EQ(o.search.tablebase_location, "/tb");
  EXPECT_EQ(o.search.ncpus, 4);
  EXPECT_EQ(o.search.multipv, 1);  // no settings key
}

TEST(Options, UnknownKeysAreReportedExactly) {
  Options o;
  // Names must match to the letter: a trailing blank, a capital or a missing group prefix makes a
  // key unknown. search.multipv is refused as well, although the record has a field of that name.
  for (const char* key : {"search.multipv", "log.enabled ", "Log.enabled", "ncpus", "x"}) {
    CaptureStderr();
    o.set_option(key, "1");
    EXPECT_EQ(GetCapturedStderr(), std::string("warning: unrecognized option name: ") + key + "\n");
  }
  EXPECT_EQ(o.log.enabled, 1);
}

TEST(Options, ThresholdsAreStoredScaled) {
  struct Case {
    const char* text;
    bool ok;  // otherwise a warning, and the stored 33 stays
    int stored;
  };
  // The stored number is text * 64 / 100, cut toward zero: 33 gives 2112 / 100 = 21, -10 gives -6
  // and 1 gives 0. The largest int gives 137438953408 / 100 = 1374389534, so the product needs
  // more than 32 bits. The default 33 is already a stored value: writing 33 in a settings file
  // yields 21, not the default.
  const Case cases[] = {{"50", true, 32},   {"33", true, 21}, {"100", true, 64},
                        {"-10", true, -6},  {"1", true, 0},   {"2147483647", true, 1374389534},
                        {"abc", false, 33}, {"", false, 33}};
  for (const char* key : {"learning.position_learning.threshold", "learning.score_learning.threshold"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + "=" + c.text);
      Options o;
      CaptureStderr();
      o.set_option(key, c.text);
      std::string err = GetCapturedStderr();
      int stored =
          key[9] == 'p' ? o.learning.position_learning_threshold : o.learning.score_learning_threshold;
      EXPECT_EQ(stored, c.stored);
      EXPECT_EQ(err, c.ok ? "" : invalid(key, ExpectInteger));
    }
  }
}

TEST(Options, NullDepthReduction) {
  struct Case {
    const char* text;
    int first, second, warnings;
  };
  // Starting from 2 and 3.
  const Case cases[] = {
      {"3", 3, 3, 0}, {"2,4", 2, 4, 0}, {"2,", 2, 3, 1}, {",5", 2, 5, 1},
      {"x", 2, 2, 1}, {"x,y", 2, 3, 2}, {"", 2, 2, 1},   {"4,5,6", 4, 5, 0},
  };
  // One number sets both entries, and a comma makes them separate. For "x" the first entry is
  // refused and keeps 2, which is then copied to the second, giving 2, 2 and one warning. For
  // "x,y" each part fails by itself, so 2, 3 stay and the warning comes twice. An empty part, as
  // in "2,", counts as a bad number, while a third number is ignored without a word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Options o;
    CaptureStderr();
    o.set_option("search.null_depth_reduction", c.text);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(o.search.null_depth_reduction[0], c.first);
    EXPECT_EQ(o.search.null_depth_reduction[1], c.second);
    std::string one = invalid("search.null_depth_reduction", ExpectInteger);
    std::string expected;
    for (int i = 0; i < c.warnings; ++i) expected += one;
    EXPECT_EQ(err, expected);
  }
}

TEST(Options, ThreadCountIsClampedFromSettings) {
  struct Case {
    const char* text;
    int ncpus;
  };
  // A readable number outside 1 to 32 is moved to the nearer limit, so 0 and -3 become 1 and 500
  // becomes 32. Text that is no number is another matter: the check after the loop shows that it
  // warns and keeps the earlier count of 6, with no fallback to a limit.
  const Case cases[] = {{"0", 1},   {"-3", 1},  {"1", 1},    {"31", 31},
                        {"32", 32}, {"33", 32}, {"500", 32}, {"8", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Options o;
    o.set_option("search.ncpus", c.text);
    EXPECT_EQ(o.search.ncpus, c.ncpus);
  }
  Options o;
  o.search.ncpus = 6;
  CaptureStderr();
  o.set_option("search.ncpus", "many");
  EXPECT_EQ(GetCapturedStderr(), invalid("search.ncpus", ExpectInteger));
  EXPECT_EQ(o.search.ncpus, 6);
}

TEST(SettingsFile, LineRules) {
  const test_support::TempDir dir{"opt"};
  std::string text =
      "# search.hash_table_size=1M\n"
      "   \t \n"
      "\n"
      "  search.hash_table_size=64M\n"
      "search.tablebase_location=/tb/a /tb/b\n"
      "log.enabled =false\n"
      "log.append= true\n"
      "book.random=5\r\n"
      "book.selectivity=7 trailing words\n"
      "book.selectivity=9\n"
      "store_games\n"
      "=nokey\n"
      "log.pathName=\n"
      "search.resign_threshold=-300";  // last line without newline
  dir.write("morvek.rc", text);
  Options o;
  // The default path is empty already, so a different start value is needed to show that
  // "log.pathName=" really overwrites it with nothing.
  o.log.pathName = "before";
  CaptureStderr();
  EXPECT_EQ(o.read_file(dir.file("morvek.rc").c_str()), 0);
  std::string err = GetCapturedStderr();
  EXPECT_EQ(o.search.hash_table_size, 67108864u);
  EXPECT_EQ(o.search.tablebase_location, "/tb/a");
  EXPECT_EQ(o.log.enabled, 1);
  EXPECT_EQ(o.log.append, 0);
  EXPECT_EQ(o.book.random, 5);
  EXPECT_EQ(o.book.selectivity, 9);
  EXPECT_EQ(o.store_games, 1);
  EXPECT_EQ(o.log.pathName, "");
  EXPECT_EQ(o.search.resign_threshold, -300);
  // Exactly three lines complain, in file order. The key runs up to the '=', so "log.enabled "
  // keeps its blank and is unknown. The value ends at the first blank, so "log.append= true" has
  // an empty value, and store_games without '=' counts as empty too. The line "=nokey" is dropped
  // silently, as are comments and blank lines.
  EXPECT_EQ(err, "warning: unrecognized option name: log.enabled \n" + invalid("log.append", ExpectBool) +
                     "warning: invalid value for option store_games (expected 'true' or 'false')\n");
}

TEST(SettingsFile, MissingFileIsSilent) {
  Options o;
  CaptureStderr();
  // A missing file is told by the return value -1 alone, where a file that was read gives 0.
  EXPECT_EQ(o.read_file("/nonexistent/dir/morvek.rc"), -1);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(SettingsFile, OverlongLinesAreSkippedAndReadingGoesOn) {
  const test_support::TempDir dir{"opt"};
  // "game_pathname=" takes 14 characters, so 241 more make 255, the longest line this test expects
  // to be accepted.
  std::string exact = "game_pathname=" + std::string(255 - 14, 'e');  // 255 characters
  std::string tooLong = "book.random=" + std::string(300, '9');
  dir.write("morvek.rc", "book.selectivity=3\n" + tooLong + "\n" + exact + "\nbook.random=4\n" +
                             std::string(1000, '#') + "\nlog.append=true\n");
  Options o;
  CaptureStderr();
  o.read_file(dir.file("morvek.rc").c_str());
  std::string err = GetCapturedStderr();
  EXPECT_EQ(o.book.selectivity, 3);
  EXPECT_EQ(o.game_pathname, exact.substr(14));
  EXPECT_EQ(o.book.random, 4);
  EXPECT_EQ(o.log.append, 1);
  std::string path = dir.file("morvek.rc");
  EXPECT_EQ(err, "warning: line 2 of settings file " + path + " is too long and was skipped\n" +
                     "warning: line 5 of settings file " + path + " is too long and was skipped\n");
}

TEST(SettingsFile, ProgramDirectoryThenHome) {
  const test_support::TempDir dir{"opt"};
  dir.write("bin/morvek.rc", "book.random=1\nbook.selectivity=2\nsearch.hash_table_size=2M\n");
  dir.write("home/morvek.rc", "book.random=10\n");
  const char* oldHome = std::getenv("HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  std::string savedHome = oldHome ? oldHome : "";
  Options saved = options;
  std::string savedPath = program_path;

  ::setenv("HOME", dir.file("home").c_str(), 1);
  options = Options();
  init_options(dir.file("bin/derired").c_str());
  // The home file is read after the one beside the program and wins where both name a key, so
  // book.random goes from 1 to 10. Keys it does not mention keep what the first file set.
  EXPECT_EQ(options.book.random, 10);
  EXPECT_EQ(options.book.selectivity, 2);
  EXPECT_EQ(options.search.hash_table_size, 2097152u);
  EXPECT_EQ(program_path, dir.file("bin/derired"));
  EXPECT_EQ(learn_file_name, dir.file("bin/morvek.lrn"));

  // Without HOME only the program's directory counts.
  ::unsetenv("HOME");
  options = Options();
  init_options(dir.file("bin/derired").c_str());
  EXPECT_EQ(options.book.random, 1);

  // If HOME was not set at the start, nothing is needed here, since the unsetenv above has already
  // left it that way.
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
  options = saved;
  program_path = savedPath;
}

TEST(PathRule, DirectoryPartOfTheProgramPath) {
  struct Case {
    const char* path;
    const char* file;
    const char* expected;
  };
  // The directory part is everything up to and including the last slash, with the file name joined
  // straight on. Without a slash it is empty, which leaves the bare file name, relative to the
  // working directory.
  const Case cases[] = {
      {"/usr/local/bin/derired", "book.bin", "/usr/local/bin/book.bin"},
      {"derired", "book.bin", "book.bin"},
      {"./derired", "kpk-w.bit", "./kpk-w.bit"},
      {"a/b/", "TB", "a/b/TB"},
      {"/derired", "morvek.rc", "/morvek.rc"},
      {"", "games.pgn", "games.pgn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(derive_path(c.path, c.file), c.expected) << c.path;
  }
}

TEST(PathRule, FilesThatAreOnlyReadAreLookedForInTheWorkingDirectoryThenBesideTheProgram) {
  struct Case {
    const char* path;
    const char* ownDirectory;
    const char* file;
    std::vector<std::string> places;
  };
  // A slash in the program path settles the matter: only that directory is listed. Without one the
  // bare name comes first and the program's own directory second, joined as it stands, so it has
  // to end in a slash. An empty own directory adds no second place.
  const Case cases[] = {
      {"/usr/local/bin/derired", "/opt/morvek/", "book.bin", {"/usr/local/bin/book.bin"}},
      {"./derired", "/opt/morvek/", "kpk-w.bit", {"./kpk-w.bit"}},
      {"derired", "/opt/morvek/", "kpk-b.bit", {"kpk-b.bit", "/opt/morvek/kpk-b.bit"}},
      {"derired", "/", "TB", {"TB", "/TB"}},
      {"derired", "", "morvek.rc", {"morvek.rc"}},  // the system does not say
      {"", "/opt/morvek/", "book.bin", {"book.bin", "/opt/morvek/book.bin"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data_file_places(c.path, c.ownDirectory, c.file), c.places) << c.path << " " << c.file;
  }
}

TEST(PathRule, AFileOnlyReadComesFromTheFirstPlaceThatHasIt) {
  // This test program stands in for the engine: its own directory is the
  // one the system reports for it, and its own file is there.
  const test_support::TempDir dir{"places"};
  ASSERT_TRUE(dir.ok());
  dir.write("work/morvek.rc", "");
  std::filesystem::create_directory(dir.file("work/TB"));
  const std::string own = own_directory();
  ASSERT_FALSE(own.empty());
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminating zero, so the string is built from the returned length n.
  const std::string selfName = std::filesystem::path(std::string(self, size_t(n))).filename().string();
  const std::string savedPath = program_path;
  const std::string savedCwd = std::filesystem::current_path().string();
  const std::string work = std::filesystem::canonical(dir.file("work")).string();
  ASSERT_EQ(::chdir(work.c_str()), 0);

  program_path = "derired";
  EXPECT_EQ(find_data_file("morvek.rc"), "morvek.rc");
  EXPECT_EQ(find_data_file("TB"), "TB");
  // The test program's file is not in the work directory, so the search has to move on to the
  // second place to find it.
  EXPECT_EQ(find_data_file(selfName.c_str()), own + selfName);
  EXPECT_EQ(find_data_file("kpk-w.bit"), "kpk-w.bit");  // nowhere: the first place
  EXPECT_EQ(data_file_places_text("kpk-w.bit"), work + "/kpk-w.bit and " + own + "kpk-w.bit");
  // Started by a path, only that path's directory counts.
  program_path = work + "/derired";
  // The same file is not found now, although it still lies in the program's own directory: with a
  // slash in program_path that directory is no longer asked, and the answer is the one place there
  // is.
  EXPECT_EQ(find_data_file(selfName.c_str()), work + "/" + selfName);
  EXPECT_EQ(data_file_places_text("kpk-w.bit"), work + "/kpk-w.bit");

  program_path = savedPath;
  ASSERT_EQ(::chdir(savedCwd.c_str()), 0);
}

TEST(PathRule, WriteFailuresAreToldInWordsNoGuiTakesForAFailedStart) {
  // ENOENT and EACCES are the errors whose usual system texts are "No such file or directory" and
  // "Permission denied", so handing on strerror would fail here. 0 and EIO are in the list to show
  // that an error without a special meaning gets a text as well.
  for (const int error : {EACCES, EPERM, EROFS, ENOENT, ENOTDIR, EISDIR, ETXTBSY, ENOSPC, EDQUOT, 0, EIO}) {
    const std::string reason = write_failure_reason(error);
    EXPECT_FALSE(reason.empty()) << error;
    for (const char* words : {"not found", "No such file", "Permission denied", "can't alloc"})
      EXPECT_EQ(reason.find(words), std::string::npos) << error << ": " << reason;
  }
  EXPECT_EQ(write_failure_reason(EACCES), "no write access");
  EXPECT_EQ(write_failure_reason(ENOENT), "its directory does not exist");
}

TEST(NextWord, WordsAndDelimiters) {
  const char* text = "  go wtime\t300\r\n  ";
  const char* cursor = text;
  char word[32] = "unchanged";
  ASSERT_EQ(next_word(&cursor, word), 1);
  EXPECT_STREQ(word, "go");
  // The cursor stops on the delimiter, not behind it; the next call skips it along with other
  // blanks. '\r' delimits too, so a word at the end of a CRLF line comes out clean.
  EXPECT_EQ(*cursor, ' ');
  ASSERT_EQ(next_word(&cursor, word), 1);
  EXPECT_STREQ(word, "wtime");
  ASSERT_EQ(next_word(&cursor, word), 1);
  EXPECT_STREQ(word, "300");
  EXPECT_EQ(*cursor, '\r');
  EXPECT_EQ(next_word(&cursor, word), 0);
  // When no word is left the call returns 0 and the buffer keeps the previous word, so callers
  // have to look at the return value and not at the text.
  EXPECT_STREQ(word, "300");
  const char* empty = "";
  EXPECT_EQ(next_word(&empty, word), 0);
}

}  // namespace
