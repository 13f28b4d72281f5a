// Starting the engine the ways it is installed. Started by name, found
// through $PATH as a GUI starts it (no directory in its start path), it
// looks for each data file in the working directory, and for a file that it
// only reads (bitbases, settings, book, tablebases) then beside its own
// file; what it writes (log, games) goes to the working directory. Started
// through a symbolic link, the data files are those beside the link. A file
// that cannot be written is said once in the protocol's words, and play
// goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/board.h"
#include "tests/e2e/engine_process.h"
#include "tests/frontend/book_writer.h"
#include "tests/support/test_support.h"

using e2e::EngineProcess;
using e2e::EngineSandbox;
using test_support::TempDir;

namespace {

namespace fs = std::filesystem;

// The program copied into bin (a link would lead the system's report of
// the program's file back to the build tree, which holds the data files),
// started by name with PATH = bin from the working directory work.
class PathInstall {
 public:
  PathInstall() {
    std::error_code ec;
    fs::create_directory(work.file("home"), ec);
    fs::copy_file(e2e::binary_dir() + "/derired", bin.file("derired"), ec);
    fs::permissions(bin.file("derired"), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  ~PathInstall() {
    // A read-only directory would keep its files from being removed.
    std::error_code ec;
    fs::permissions(bin.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }

  bool ok() const { return bin.ok() && work.ok() && fs::exists(bin.file("derired")); }
  std::string binDir() const { return fs::canonical(bin.path()).string(); }
  std::string workDir() const { return fs::canonical(work.path()).string(); }

  // The data files an engine reads, into dir: the two bitbases, a book that
  // opens with bookMove, a settings file that sets the hash size, and the
  // build's tablebase directory when it has one.
  void putData(const TempDir& dir, const char* hashMegabytes, const char* bookMove) const {
    putFile(dir, "kpk-w.bit");
    putFile(dir, "kpk-b.bit");
    BookWriter book;
    book.add(Board(), bookMove, 100, 50);
    book.writeFile(dir.file("book.bin"));
    dir.write("morvek.rc", std::string("search.hash_table_size=") + hashMegabytes + "M\n");
    std::error_code ec;
    if (tables_built()) fs::create_symlink(e2e::binary_dir() + "/TB", dir.file("TB"), ec);
  }
  void putFile(const TempDir& dir, const char* name) const {
    std::error_code ec;
    fs::copy_file(e2e::binary_dir() + "/" + name, dir.file(name), ec);
  }

  // "derired" by name through a shell whose PATH holds only bin; the shell
  // first runs setUp in the working directory.
  bool start(EngineProcess& engine, const std::string& setUp = "") const {
    const std::string command =
        setUp + (setUp.empty() ? "" : " && ") + "PATH='" + bin.path() + "' exec derired";
    return engine.startProgram("/bin/sh", {"-c", command}, work.path(), work.file("home"),
                               work.file("stderr.txt"));
  }

  static bool tables_built() { return fs::exists(e2e::binary_dir() + "/TB"); }

  // The names in a directory, sorted.
  static std::vector<std::string> names(const TempDir& dir) {
    std::vector<std::string> all;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      all.push_back(entry.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  TempDir bin{"install"};
  TempDir work{"work"};
};

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that begin with prefix.
int count_beginning(const std::vector<std::string>& lines, const std::string& prefix) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; }));
}

// The lines that contain text.
int count_containing(const std::vector<std::string>& lines, const std::string& text) {
  return int(std::count_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// What xboard takes for an engine that failed to start, wherever it stands
// in a line of either output stream (xboard matches without letter case).
std::string failed_start_words(std::string text) {
  for (char& c : text) c = char(std::tolower((unsigned char)c));
  std::string found;
  for (const char* words : {"not found", "no such file", "permission denied", "can't alloc"})
    if (text.find(words) != std::string::npos) found += std::string(words) + "; ";
  return found;
}

// A UCI game of one search; every line the engine wrote, and its exit status.
int uci_game(EngineProcess& engine, std::vector<std::string>& lines) {
  for (const char* line : {"uci", "isready", "position startpos", "go depth 2"}) engine.send(line);
  std::string reply;
  const bool answered = engine.expectLine("bestmove ", &reply, e2e::DefaultTimeoutMs, &lines);
  if (answered) lines.push_back(reply);
  engine.send("quit");
  for (const std::string& l : engine.readAll()) lines.push_back(l);
  return engine.wait();
}

// An xboard game: the engine answers 1. e4, the game ends and is saved.
int xboard_game(EngineProcess& engine, std::vector<std::string>& lines) {
  for (const char* line : {"xboard", "protover 2", "new", "sd 2", "usermove e2e4"}) engine.send(line);
  std::string reply;
  const bool answered = engine.expectLine("move ", &reply, e2e::DefaultTimeoutMs, &lines);
  if (answered) lines.push_back(reply);
  engine.send("result 1-0 {White wins}");
  engine.send("quit");
  for (const std::string& l : engine.readAll()) lines.push_back(l);
  return engine.wait();
}

using test_support::joined;

TEST(Install, StartedThroughPathFindsEachFileInTheWorkingDirectoryThenBesideItself) {
  enum Where { Work, Bin, Both, SplitBitbases };
  const struct Case {
    const char* name;
    Where where;
    const char* hash;      // announced by "uci"
    const char* bestmove;  // from the book found
    bool tablesInWork;
  } cases[] = {
      {"data in the working directory", Work, "8", "bestmove e2e4", true},
      {"data beside the program", Bin, "16", "bestmove d2d4", false},
      {"both: the working directory first", Both, "8", "bestmove e2e4", true},
      {"one bitbase in each place, nothing else", SplitBitbases, "32", "bestmove ", false},
  };
  test_support::init_core_tables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathInstall install;
    ASSERT_TRUE(install.ok());
    if (c.where == Work || c.where == Both) install.putData(install.work, "8", "e4");
    if (c.where == Bin || c.where == Both) install.putData(install.bin, "16", "d4");
    if (c.where == SplitBitbases) {
      install.putFile(install.work, "kpk-w.bit");
      install.putFile(install.bin, "kpk-b.bit");
    }
    const std::vector<std::string> installed = PathInstall::names(install.bin);
    EngineProcess engine;
    ASSERT_TRUE(install.start(engine));
    std::vector<std::string> lines;
    EXPECT_EQ(uci_game(engine, lines), 0) << engine.errText();
    const std::string err = engine.errText();
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
    EXPECT_EQ(count_beginning(lines, std::string("option name Hash type spin default ") + c.hash + " "), 1)
        << joined(lines);
    EXPECT_EQ(count_beginning(lines, c.bestmove), 1) << joined(lines);
    if (c.where != SplitBitbases) {
      EXPECT_TRUE(has_line(lines, "Using book file book.bin")) << joined(lines);
    }
    if (c.where != SplitBitbases && PathInstall::tables_built()) {
      const std::string tables = c.tablesInWork ? "TB" : install.binDir() + "/TB";
      EXPECT_NE(err.find("-man tablebases in directory " + tables + "\n"), std::string::npos) << err;
    }
    // What it writes goes to the working directory; the program's stays as installed.
    EXPECT_TRUE(fs::exists(install.work.file("morvek.log")));
    EXPECT_TRUE(fs::exists(install.work.file("games.pgn")));
    EXPECT_EQ(PathInstall::names(install.bin), installed);
  }
}

TEST(Install, StartedThroughPathWithoutBitbasesNamesEveryPlaceItLooked) {
  const struct Case {
    const char* name;
    const char* inWork;  // the one bitbase file in the working directory, or none
    const char* missing;
  } cases[] = {
      {"neither file anywhere", nullptr, "kpk-w.bit"},
      {"only kpk-w.bit in the working directory", "kpk-w.bit", "kpk-b.bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathInstall install;
    ASSERT_TRUE(install.ok());
    if (c.inWork) install.putFile(install.work, c.inWork);
    EngineProcess engine;
    ASSERT_TRUE(install.start(engine));
    engine.closeInput();
    EXPECT_EQ(engine.wait(), 255);
    EXPECT_EQ(engine.errText(), "Error: required bitbase files not found. Looked for " + install.workDir() +
                                    "/" + c.missing + " and " + install.binDir() + "/" + c.missing + "\n");
  }
}

// The book that cannot be written is said once, and only while book
// learning is on: with learning off nothing is lost.
TEST(Install, ReadOnlyProgramDirectoryKeepsPlayingAndWritesToTheWorkingDirectory) {
  struct Case {
    const char* name;
    const char* homeSettings;
    int notes;
  };
  const Case cases[] = {
      {"book learning on", "", 1},
      {"book learning off", "learning.score_learning=false\nlearning.result_learning=false\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root writes through permission bits: as root the engine runs as nobody.
    test_support::init_core_tables();
    PathInstall install;
    ASSERT_TRUE(install.ok());
    install.putData(install.bin, "16", "e4");
    install.work.write("home/morvek.rc", c.homeSettings);
    for (const std::string& name : PathInstall::names(install.bin))
      if (!fs::is_symlink(install.bin.file(name)))  // the tablebase link leads out of the test's files
        fs::permissions(install.bin.file(name), fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(install.bin.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    EngineProcess engine;
    if (::geteuid() == 0) {
      fs::permissions(install.work.path(), fs::perms::all);
      fs::permissions(install.work.file("home"), fs::perms::all);
      fs::permissions(install.work.file("home/morvek.rc"), fs::perms::all);
      engine.runAs(65534, 65534);
    }
    const std::vector<std::string> installed = PathInstall::names(install.bin);
    const std::string book = test_support::read_file(install.bin.file("book.bin"));
    ASSERT_TRUE(install.start(engine));
    std::vector<std::string> lines;
    EXPECT_EQ(xboard_game(engine, lines), 0) << engine.errText();
    EXPECT_EQ(count_beginning(lines, "move "), 1) << joined(lines);
    EXPECT_EQ(count_containing(lines, "cannot be written"), c.notes) << joined(lines);
    if (c.notes) {
      EXPECT_TRUE(has_line(lines, "# Warning: book file " + install.binDir() +
                                      "/book.bin cannot be written (no write access); using it read-only, "
                                      "book learning is off"))
          << joined(lines);
    }
    EXPECT_EQ(failed_start_words(joined(lines) + engine.errText()), "");
    EXPECT_NE(test_support::read_file(install.work.file("games.pgn")).find("1. e4"), std::string::npos);
    EXPECT_NE(test_support::read_file(install.work.file("morvek.log")).find("e4"), std::string::npos);
    EXPECT_EQ(PathInstall::names(install.bin), installed);
    EXPECT_EQ(test_support::read_file(install.bin.file("book.bin")), book);
  }
}

TEST(Install, UnwritableWorkingDirectoryIsSaidOnceInTheProtocolsWords) {
  // A working directory removed under the engine takes no new file, also
  // from root. The log and the games file are opened at start-up, before
  // the protocol is known; each is said once, in its words, and play goes on.
  const struct Case {
    const char* protocol;
    int (*game)(EngineProcess&, std::vector<std::string>&);
    const char* prefix;
    const char* reply;
  } cases[] = {
      {"xboard", xboard_game, "# ", "move "},
      {"uci", uci_game, "info string ", "bestmove "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    PathInstall install;
    ASSERT_TRUE(install.ok());
    install.putFile(install.bin, "kpk-w.bit");
    install.putFile(install.bin, "kpk-b.bit");
    const std::string gone = install.work.file("gone");
    fs::create_directory(gone);
    EngineProcess engine;
    ASSERT_TRUE(install.start(engine, "cd '" + gone + "' && rmdir '" + gone + "'"));
    std::vector<std::string> lines;
    EXPECT_EQ(c.game(engine, lines), 0) << engine.errText();
    EXPECT_EQ(count_beginning(lines, c.reply), 1) << joined(lines);
    EXPECT_EQ(count_containing(lines, "log file"), 1) << joined(lines);
    EXPECT_EQ(count_containing(lines, "game file"), 1) << joined(lines);
    EXPECT_TRUE(has_line(lines, std::string(c.prefix) +
                                    "Warning: Can't open log file : morvek.log in the working directory (its "
                                    "directory does not exist); playing on without a game log"))
        << joined(lines);
    EXPECT_TRUE(
        has_line(lines, std::string(c.prefix) +
                            "Warning: cannot open game file. Games will not be saved. (games.pgn in the "
                            "working directory: its directory does not exist)"))
        << joined(lines);
    EXPECT_EQ(engine.errText().find("log file"), std::string::npos) << engine.errText();
    EXPECT_EQ(failed_start_words(joined(lines) + engine.errText()), "");
  }
}

// A short UCI session; true when the engine answered its search and ended
// cleanly.
bool plays(EngineProcess& engine) {
  std::vector<std::string> lines;
  return uci_game(engine, lines) == 0 && count_beginning(lines, "bestmove ") == 1;
}

TEST(Install, StartedThroughASymbolicLinkUsesTheFilesBesideTheLink) {
  // The sandbox starts a link to the built program from a temporary
  // directory. With the data files beside the link it plays and logs there;
  // without them it names the link's directory, although the directory of
  // the program's own file has them.
  for (const bool withBitbases : {true, false}) {
    SCOPED_TRACE(withBitbases ? "data files beside the link" : "no data files beside the link");
    EngineSandbox box(withBitbases);
    ASSERT_TRUE(box.ok());
    EngineProcess engine;
    ASSERT_TRUE(engine.start(box));
    if (withBitbases) {
      EXPECT_TRUE(plays(engine)) << engine.errText();
      EXPECT_TRUE(box.exists("morvek.log"));
    } else {
      engine.closeInput();
      EXPECT_EQ(engine.wait(), 255);
      EXPECT_EQ(engine.errText(),
                "Error: required bitbase files not found. Looked for " + box.dir() + "/kpk-w.bit\n");
    }
  }
}

}  // namespace
