// The real xboard GUI from Debian, as a user runs it: a match of two short
// games of the built engine against Fairy-Max (a Debian xboard engine), on a
// virtual display (xvfb-run) with a temporary HOME, once with the engine as
// an xboard engine and once as a UCI engine through polyglot (-fUCI). Fails
// on a failed start, a game without a result, an illegal-move or false claim
// and a loss on time of our engine. Skipped only where xboard is missing.
//
// The clock (5 s + 0.05 s) is a real one, but it is the engine's own time
// keeping that is under test: every move plans to leave a margin for the
// reply, which a loaded machine does not eat up. xboard adjudicates long
// games as draws, so a match ends within about a minute.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

namespace {

// A program on PATH or in /usr/games (Debian's place for games and their
// GUI, not always on PATH); "" when there is none.
std::string find_program(const std::string& name) {
  std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
  dirs += ":/usr/games:/usr/bin";
  std::istringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

using test_support::read_file;

struct Game {
  std::string white, black, result, ending;  // ending: the comment before the result
};

// The games of xboard's PGN file: players, result and the text of the last
// comment, which holds the reason of the game end.
std::vector<Game> read_games(const std::string& pgn) {
  std::vector<Game> games;
  std::istringstream in(pgn);
  std::string line, body;
  auto finish = [&]() {
    if (games.empty()) return;
    const size_t close = body.rfind('}');
    const size_t open = close == std::string::npos ? close : body.rfind('{', close);
    if (open != std::string::npos) games.back().ending = body.substr(open + 1, close - open - 1);
    body.clear();
  };
  const std::regex tag("^\\[(\\w+) \"(.*)\"\\]");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, tag)) {
      if (m[1] == "Event") {
        finish();
        games.emplace_back();
      }
      if (games.empty()) continue;
      if (m[1] == "White") games.back().white = m[2];
      if (m[1] == "Black") games.back().black = m[2];
      if (m[1] == "Result") games.back().result = m[2];
    } else {
      body += line + " ";
    }
  }
  finish();
  return games;
}

class XboardGui : public ::testing::Test {
 protected:
  void SetUp() override {
    xboard = find_program("xboard");
    if (xboard.empty()) GTEST_SKIP() << "xboard is not installed (Debian package xboard)";
    xvfb = find_program("xvfb-run");
    fairymax = find_program("fairymax");
    polyglot = find_program("polyglot");
    ASSERT_FALSE(xvfb.empty()) << "xvfb-run is missing (Debian packages xvfb, xauth)";
    ASSERT_FALSE(fairymax.empty()) << "fairymax is missing";
    ASSERT_FALSE(polyglot.empty()) << "polyglot is missing";
    ASSERT_TRUE(box.ok());
    // Fairy-Max 5.0b crashes about half the time on "computer", which xboard
    // sends to both engines of a match: the wrapper drops that line. xboard
    // interrupts Fairy-Max before its moves; the shell must not die of it.
    box.writeFile("fairymax.sh",
                  "#!/bin/sh\ntrap '' INT\ngrep --line-buffered -v '^computer$' | "
                  "exec " +
                      fairymax + "\n");
    ::chmod(box.path("fairymax.sh").c_str(), 0755);
  }

  // Runs the match; the engine as a UCI engine through polyglot when uci.
  void playMatch(bool uci) {
    const std::string pgn = box.path("games.xboard.pgn");
    const std::string debug = box.path("xboard.debug");
    const std::string output = box.path("xboard.out");
    // Two matches may start at once: each looks for a free display from its
    // own number on.
    const std::string display = std::to_string(100 + ::getpid() % 800);
    std::vector<std::string> args = {xvfb,
                                     "-a",
                                     "-n",
                                     display,
                                     xboard,
                                     "-fcp",
                                     box.program(),
                                     "-fd",
                                     box.dir(),
                                     "-scp",
                                     box.path("fairymax.sh"),
                                     "-sd",
                                     box.dir(),
                                     "-mg",
                                     "2",
                                     "-tc",
                                     "0:05",
                                     "-inc",
                                     "0.05",
                                     "-autoCallFlag",
                                     "true",
                                     "-xponder",
                                     "-adjudicateDrawMoves",
                                     "90",
                                     "-saveGameFile",
                                     pgn,
                                     "-xexit",
                                     "-xbuttons",
                                     "-soundProgram",
                                     "true",
                                     "-saveSettingsOnExit",
                                     "false",
                                     "-debug",
                                     "-nameOfDebugFile",
                                     debug};
    if (uci) {
      args.insert(args.end(), {"-fUCI", "-adapterCommand", polyglot + " -noini -ec \"%fcp\" -ed \"%fd\""});
    }

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setpgid(0, 0);
      if (::chdir(box.dir().c_str()) != 0) ::_exit(126);
      ::setenv("HOME", box.home().c_str(), 1);
      const std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/games";
      ::setenv("PATH", path.c_str(), 1);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) ::dup2(null, 0);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::setpgid(pid, pid);

    // xboard stays up with its error dialog after a failed start: stop it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(110);
    bool ended = false, failedStart = false;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      const std::string said = read_file(output) + read_file(debug);
      if (said.find("Failed to start") != std::string::npos) {
        failedStart = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (!ended) {
      ::kill(-pid, SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    // Xvfb and the engines are in xboard's process group: nothing is left.
    ::kill(-pid, SIGKILL);

    const std::string said = read_file(output);
    const std::string engineLines = read_file(debug);
    ASSERT_FALSE(failedStart) << "xboard could not start an engine:\n" << said;
    ASSERT_TRUE(ended) << "the match did not end in time:\n" << said;

    const std::vector<Game> games = read_games(read_file(pgn));
    ASSERT_EQ(games.size(), 2u) << "xboard said:\n" << said;
    for (const Game& g : games) {
      SCOPED_TRACE(g.white + " - " + g.black + " " + g.result + " {" + g.ending + "}");
      const bool weAreWhite = g.white.find("Morvek") != std::string::npos;
      ASSERT_TRUE(weAreWhite || g.black.find("Morvek") != std::string::npos);
      EXPECT_TRUE(g.result == "1-0" || g.result == "0-1" || g.result == "1/2-1/2");
      for (const char* fault : {"llegal", "False", "Forfeit", "Error", "crash", "Failed"})
        EXPECT_EQ(g.ending.find(fault), std::string::npos) << fault;
      const std::string us = weAreWhite ? "White" : "Black";
      const std::string them = weAreWhite ? "Black" : "White";
      EXPECT_EQ(g.ending.find(them + " wins on time"), std::string::npos);
      EXPECT_EQ(g.ending.find(us + "'s flag fell"), std::string::npos);
    }
    // Our engine's answers passed xboard's own checks.
    EXPECT_EQ(engineLines.find("Illegal move"), std::string::npos);
  }

  e2e::EngineSandbox box;
  std::string xboard, xvfb, fairymax, polyglot;
};

TEST_F(XboardGui, MatchAsXboardEngine) { playMatch(false); }

TEST_F(XboardGui, MatchAsUciEngineThroughPolyglot) { playMatch(true); }

}  // namespace
