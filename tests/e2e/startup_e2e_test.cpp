// End-to-end tests of start-up, the command line, the settings files and the
// command loop, run against the built engine in a sandbox directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"

using e2e::EngineProcess;
using e2e::EngineSandbox;

namespace {

const std::string Banner = std::string("Morvek ") + MORVEK_VERSION;
const std::string BufferFull = "# warning: command buffer full";

// Starts the engine and reads its banner.
void start_engine(EngineProcess& engine, const EngineSandbox& box,
                  const std::vector<std::string>& args = {}) {
  ASSERT_TRUE(box.ok());
  ASSERT_TRUE(engine.start(box, args));
  std::string line;
  ASSERT_TRUE(engine.readLine(line));
  ASSERT_EQ(line, Banner);
}

// Sends the input, closes it and returns every output line after the banner
// once the engine has ended with the expected status.
std::vector<std::string> run_session(const EngineSandbox& box, const std::vector<std::string>& args,
                                     const std::string& input, int expectedStatus = 0,
                                     std::string* errText = nullptr) {
  EngineProcess engine;
  start_engine(engine, box, args);
  engine.sendRaw(input);
  engine.closeInput();
  std::vector<std::string> lines = engine.readAll();
  EXPECT_EQ(engine.wait(), expectedStatus);
  if (errText) *errText = engine.errText();
  return lines;
}

int count_of(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += l == text;
  return n;
}

bool contains_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

TEST(Startup, BannerThenQuitEndsCleanly) {
  EngineSandbox box;
  std::string err;
  std::vector<std::string> lines = run_session(box, {}, "quit\n", 0, &err);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(err, "");
}

// Command lines that end the program at once or draw a warning.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* errText;                // the whole error stream
  std::vector<std::string> outLines;  // standard output after the banner
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, MessagesAndExitStatus) {
  const CommandLineCase& c = GetParam();
  EngineSandbox box;
  std::string err;
  std::vector<std::string> lines = run_session(box, c.args, "quit\n", c.status, &err);
  EXPECT_EQ(err, c.errText);
  EXPECT_EQ(lines, c.outLines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"ThreadsZero", {"-c", "0"}, 255, "-c parameter must be >=1\n", {}},
        CommandLineCase{"ThreadsNegative", {"-c", "-4"}, 255, "-c parameter must be >=1\n", {}},
        CommandLineCase{"ThreadsNotANumber", {"-c", "many"}, 255, "-c parameter must be >=1\n", {}},
        CommandLineCase{"ThreadsMissingValue", {"-c"}, 255, "-c parameter must be >=1\n", {}},
        CommandLineCase{"ThreadsOne", {"-c", "1"}, 0, "", {}},
        CommandLineCase{"ThreadsAboveLimit", {"-c", "500"}, 0, "", {}},
        CommandLineCase{"ThreadsHuge", {"-c", "99999999999999999999999"}, 0, "", {}},
        CommandLineCase{"HashSize", {"-H", "64M"}, 0, "", {}},
        CommandLineCase{"HashBad",
                        {"-H", "lots"},
                        0,
                        "warning: invalid value for option search.hash_table_size (expected integer)\n",
                        {}},
        CommandLineCase{"HashOverflow",
                        {"-H", "99999999999G"},
                        0,
                        "warning: invalid value for option search.hash_table_size (expected integer)\n",
                        {}},
        CommandLineCase{"UnknownOption", {"-x"}, 0, "Warning: unknown option: x\n", {}},
        CommandLineCase{"UnknownIOption", {"-icsx"}, 0, "Warning: unknown option: icsx\n", {}},
        CommandLineCase{"LoneDash", {"-"}, 0, "Warning: unknown option: \n", {}},
        CommandLineCase{"ServerOption", {"-ics"}, 0, "", {}},
        CommandLineCase{"UnknownThenGoesOn",
                        {"-q", "-c", "0"},
                        255,
                        "Warning: unknown option: q\n-c parameter must be >=1\n",
                        {}},
        CommandLineCase{"MissingPositionFile",
                        {"nosuch.fen"},
                        255,
                        "",
                        {"loading nosuch.fen", "file not found: nosuch.fen"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& row) { return row.param.name; });

TEST(Startup, MissingOrDamagedBitbaseFilesStopTheStart) {
  // The message names the file that was looked for, beside the program.
  struct Setup {
    const char* what;
    bool linkWhite, linkBlack;
    int whiteBytes;        // bytes of a kpk-w.bit of the wrong size written instead, 0 = none
    const char* expected;  // with %s for the sandbox directory
  };
  const Setup setups[] = {
      {"both missing", false, false, 0, "Error: required bitbase files not found. Looked for %s/kpk-w.bit\n"},
      {"defender table missing", true, false, 0,
       "Error: required bitbase files not found. Looked for %s/kpk-b.bit\n"},
      {"pawn-side table missing", false, true, 0,
       "Error: required bitbase files not found. Looked for %s/kpk-w.bit\n"},
      {"pawn-side table short", false, true, 24575,
       "Error: required bitbase file %s/kpk-w.bit is damaged (24575 bytes, expected 24576).\n"},
      {"pawn-side table long", false, true, 30000,
       "Error: required bitbase file %s/kpk-w.bit is damaged (30000 bytes, expected 24576).\n"},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.what);
    EngineSandbox box(false);
    if (s.linkWhite) box.linkFromBuild("kpk-w.bit");
    if (s.linkBlack) box.linkFromBuild("kpk-b.bit");
    if (s.whiteBytes) box.writeFile("kpk-w.bit", std::string(size_t(s.whiteBytes), '\0'));
    std::string err;
    run_session(box, {}, "quit\n", 255, &err);
    char expected[512];
    std::snprintf(expected, sizeof expected, s.expected, box.dir().c_str());
    EXPECT_EQ(err, expected);
  }
}

TEST(Startup, PositionFileIsLoadedAndEndsTheOptions) {
  EngineSandbox box;
  box.writeFile("pos.fen", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1\n");
  // "-t" after the position file is not read: no trace lines.
  std::vector<std::string> lines = run_session(box, {"pos.fen", "-t"}, "foo\nquit\n");
  EXPECT_EQ(lines, std::vector<std::string>{"loading pos.fen"});

  // Before it, "-t" counts.
  lines = run_session(box, {"-t", "pos.fen"}, "foo\nquit\n");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "loading pos.fen");
  EXPECT_EQ(count_of(lines, "# got cmd (main): foo"), 1);

  // A record that is not FEN is not reported.
  box.writeFile("bad.fen", "this is no position\n");
  std::string err;
  lines = run_session(box, {"bad.fen"}, "quit\n", 0, &err);
  EXPECT_EQ(lines, std::vector<std::string>{"loading bad.fen"});
  EXPECT_EQ(err, "");
}

TEST(Startup, PositionFileSetsTheMainBoard) {
  // Mate in one from the loaded position; the initial position has no such move.
  EngineSandbox box;
  box.writeFile("mate.fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n");
  EngineProcess engine;
  start_engine(engine, box, {"mate.fen"});
  std::string line;
  ASSERT_TRUE(engine.readLine(line));
  EXPECT_EQ(line, "loading mate.fen");
  engine.send("uci");
  ASSERT_TRUE(engine.expectLine("uciok"));
  engine.send("go depth 3");
  ASSERT_TRUE(engine.expectLine("bestmove", &line));
  EXPECT_EQ(line.substr(0, 13), "bestmove a1a8");
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0);
}

TEST(Settings, ProgramDirectoryThenHomeThenCommandLine) {
  EngineSandbox box;
  // The order of the warnings shows the order of reading.
  box.writeFile("morvek.rc", "dir.key=1\nsearch.hash_table_size=xM\n");
  box.writeFile("home/morvek.rc", "home.key=1\n");
  std::string err;
  run_session(box, {"-H", "bad"}, "quit\n", 0, &err);
  EXPECT_EQ(err,
            "warning: unrecognized option name: dir.key\n"
            "warning: invalid value for option search.hash_table_size (expected integer)\n"
            "warning: unrecognized option name: home.key\n"
            "warning: invalid value for option search.hash_table_size (expected integer)\n");
}

// Started from HOME itself, the program's directory is HOME: its one
// settings file is read once (each warning once), also when HOME ends in
// "/".
TEST(Settings, ProgramDirectoryThatIsHomeIsReadOnce) {
  EngineSandbox box;
  ASSERT_TRUE(box.ok());
  box.writeFile("morvek.rc", "dir.key=1\n");
  for (const std::string& home : {box.dir(), box.dir() + "/"}) {
    SCOPED_TRACE(home);
    EngineProcess engine;
    ASSERT_TRUE(engine.startProgram(box.program(), {}, box.dir(), home, box.path("stderr-home.txt")));
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
    EXPECT_EQ(engine.errText(), "warning: unrecognized option name: dir.key\n");
  }
}

// The UCI identification announces the configured table size and thread
// count as the defaults of its Hash and Threads options.
struct Announced {
  std::string hash, threads;
};

Announced announced_settings(const EngineSandbox& box, const std::vector<std::string>& args) {
  std::vector<std::string> lines = run_session(box, args, "uci\nquit\n");
  Announced a;
  for (const auto& l : lines) {
    const std::string hash = "option name Hash type spin default ";
    const std::string threads = "option name Threads type spin default ";
    if (l.compare(0, hash.size(), hash) == 0)
      a.hash = l.substr(hash.size(), l.find(' ', hash.size()) - hash.size());
    if (l.compare(0, threads.size(), threads) == 0) {
      a.threads = l.substr(threads.size(), l.find(' ', threads.size()) - threads.size());
    }
  }
  return a;
}

TEST(Settings, CommandLineOverridesBothFiles) {
  EngineSandbox box;
  box.writeFile("morvek.rc", "search.hash_table_size=8M\nsearch.ncpus=3\n");
  Announced a = announced_settings(box, {});
  EXPECT_EQ(a.hash, "8");
  EXPECT_EQ(a.threads, "3");

  box.writeFile("home/morvek.rc", "search.ncpus=5\n");
  a = announced_settings(box, {});
  EXPECT_EQ(a.hash, "8");
  EXPECT_EQ(a.threads, "5");

  a = announced_settings(box, {"-H", "16M", "-c", "2"});
  EXPECT_EQ(a.hash, "16");
  EXPECT_EQ(a.threads, "2");

  const struct {
    const char* value;
    const char* threads;
  } counts[] = {{"31", "31"}, {"32", "32"}, {"500", "32"}};
  for (const auto& c : counts) {
    a = announced_settings(box, {"-c", c.value});
    EXPECT_EQ(a.threads, c.threads) << "-c " << c.value;
  }

  // Out-of-range thread counts in a settings file are clamped too.
  box.writeFile("home/morvek.rc", "search.ncpus=0\n");
  EXPECT_EQ(announced_settings(box, {}).threads, "1");
  box.writeFile("home/morvek.rc", "search.ncpus=64\n");
  EXPECT_EQ(announced_settings(box, {}).threads, "32");
}

TEST(Settings, HomeOverridesProgramDirectory) {
  // The games file is opened at start-up, so its name shows which setting won.
  EngineSandbox box;
  box.writeFile("morvek.rc", "game_pathname=dir.pgn\n");
  box.writeFile("home/morvek.rc", "# a comment: game_pathname=comment.pgn\ngame_pathname=home.pgn\n");
  run_session(box, {}, "quit\n");
  EXPECT_TRUE(box.exists("home.pgn"));
  EXPECT_FALSE(box.exists("dir.pgn"));
  EXPECT_FALSE(box.exists("comment.pgn"));

  EngineSandbox box2;
  box2.writeFile("morvek.rc", "store_games=true\n");
  box2.writeFile("home/morvek.rc", "store_games=false\n");
  run_session(box2, {}, "quit\n");
  EXPECT_FALSE(box2.exists("games.pgn"));

  EngineSandbox box3;  // defaults: games.pgn next to the program
  run_session(box3, {}, "quit\n");
  EXPECT_TRUE(box3.exists("games.pgn"));
}

TEST(Settings, UnwritableGameFileIsReported) {
  // The file is opened at start-up, before the protocol is known: it is said
  // once the hand-shake has told it, once, in the protocol's words, and not
  // on the error stream.
  EngineSandbox box;
  const std::string file = box.path("no/such/dir/games.pgn");
  box.writeFile("morvek.rc", "game_pathname=" + file + "\n");
  const std::string note =
      "Warning: cannot open game file. Games will not be saved. (" + file + ": its directory does not exist)";
  const struct {
    const char* input;
    const char* prefix;
  } cases[] = {
      {"xboard\nprotover 2\nnew\nnew\nquit\n", "# "},
      {"uci\nisready\nucinewgame\nisready\nquit\n", "info string "},
  };
  for (const auto& c : cases) {
    std::string err;
    const std::vector<std::string> lines = run_session(box, {}, c.input, 0, &err);
    EXPECT_EQ(count_of(lines, c.prefix + note), 1) << c.input;
    EXPECT_EQ(err.find("game file"), std::string::npos) << err;
  }
}

TEST(Settings, OverlongSettingsLineIsSkippedAndReadingGoesOn) {
  EngineSandbox box;
  box.writeFile("morvek.rc", "game_pathname=" + std::string(300, 'x') + "\ngame_pathname=after.pgn\n");
  std::string err;
  run_session(box, {}, "quit\n", 0, &err);
  EXPECT_NE(err.find("line 1 of settings file"), std::string::npos) << err;
  EXPECT_TRUE(box.exists("after.pgn"));
}

TEST(CommandLoop, LongLinesAreDroppedWholeWithOneWarning) {
  EngineSandbox box;
  const std::string fits(16383, 'a');
  // 16383 characters and then "quit": the line is too long, and no fragment
  // of it (here "quit") may run.
  std::string input = fits + "\n" + fits + "\r\n" + std::string(16383, 'b') + "quit\n" +
                      std::string(40000, 'c') + "\nfoo\nquit\n";
  std::vector<std::string> lines = run_session(box, {"-t"}, input);
  std::vector<std::string> cmds;
  for (const auto& l : lines) {
    if (l.compare(0, 18, "# got cmd (main): ") == 0) cmds.push_back(l.substr(18));
  }
  EXPECT_EQ(count_of(lines, BufferFull), 2);
  ASSERT_EQ(cmds.size(), 4u);
  EXPECT_EQ(cmds[0], fits);  // exactly the buffer: runs whole
  EXPECT_EQ(cmds[1], fits);  // and with a CR LF line end
  EXPECT_EQ(cmds[2], "foo");
  EXPECT_EQ(cmds[3], "quit");
}

TEST(CommandLoop, CarriageReturnBeforeNewlineIsDropped) {
  EngineSandbox box;
  std::vector<std::string> lines = run_session(box, {"-t"}, "foo\r\nba\rr\r\nquit\r\nnever\n");
  EXPECT_EQ(count_of(lines, "# got cmd (main): foo"), 1);
  EXPECT_EQ(count_of(lines, "# got cmd (main): ba\rr"), 1);
  EXPECT_EQ(count_of(lines, "# got cmd (main): quit"), 1);
  EXPECT_FALSE(contains_prefix(lines, "# got cmd (main): never"));
}

TEST(CommandLoop, EndOfInputInTheMiddleOfALine) {
  EngineSandbox box;
  std::vector<std::string> lines = run_session(box, {"-t"}, "foo\nqui");
  EXPECT_EQ(count_of(lines, "# got cmd (main): foo"), 1);
  EXPECT_FALSE(contains_prefix(lines, "# got cmd (main): qui"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "# terminating");
}

TEST(CommandLoop, QuitAndEndLeaveTheLinesBehindThemUnread) {
  for (const char* stop : {"quit", "end"}) {
    SCOPED_TRACE(stop);
    EngineSandbox box;
    std::vector<std::string> lines =
        run_session(box, {"-t"}, std::string(stop) + "\nfoo\n" + std::string(20000, 'x') + "\nquit\n");
    EXPECT_EQ(count_of(lines, BufferFull), 0);
    EXPECT_EQ(count_of(lines, std::string("# got cmd (main): ") + stop), 1);
    for (const auto& l : lines) EXPECT_EQ(l.find("foo"), std::string::npos) << l;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# terminating");
  }
}

TEST(CommandLoop, TraceShowsEachLineAndTheQueueRun) {
  EngineSandbox box;
  std::vector<std::string> lines = run_session(box, {"-t"}, "\nhello\nquit\n");
  EXPECT_EQ(count_of(lines, "# got cmd (main): "), 1);  // an empty line runs too
  EXPECT_EQ(count_of(lines, "# got cmd (main): hello"), 1);
  EXPECT_EQ(count_of(lines, "# in do_pending, list size=0"), 2);
  EXPECT_EQ(count_of(lines, "# out of do_pending, list size=0"), 2);
}

TEST(CommandLoop, ClosedOutputEndsTheProgramAfterALine) {
  // Nothing is written for these lines; the engine finds its reader gone
  // when it looks at its output after the line, and ends.
  EngineSandbox box;
  EngineProcess engine;
  start_engine(engine, box);
  engine.closeOutput();
  engine.send("foo");
  EXPECT_EQ(engine.wait(), 0);
}

TEST(CommandLoop, ClosedOutputEndsTheProgram) {
  EngineSandbox box;
  EngineProcess engine;
  start_engine(engine, box);
  engine.closeOutput();
  // The warning for this line is the first write after the reader went
  // away; it fails and the engine ends as at the end of input, while its
  // input is still open.
  engine.send(std::string(20000, 'x'));
  EXPECT_EQ(engine.wait(), 0);
}

}  // namespace
