// Starting the engine the ways it is installed: copied with its data files
// into a directory on $PATH and started by name, as a GUI does (no
// directory in its start path), and started through a symbolic link. The
// data files are those beside the program: beside its own file when it was
// found through $PATH, beside the link when it was started through one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

using e2e::EngineProcess;
using e2e::EngineSandbox;
using test_support::TempDir;

namespace {

namespace fs = std::filesystem;

// Copies the built program (and, when asked, its data files) into dir, as
// an installation does.
void install(const std::string& dir, bool withBitbases) {
  fs::copy_file(e2e::binary_dir() + "/derired", dir + "/derired");
  fs::permissions(dir + "/derired", fs::perms::owner_all, fs::perm_options::add);
  if (!withBitbases) return;
  for (const char* name : {"kpk-w.bit", "kpk-b.bit"})
    fs::copy_file(e2e::binary_dir() + "/" + name, dir + "/" + name);
}

// Starts "derired" by name through a shell whose PATH holds only binDir,
// in the working directory cwd (which has no data files).
bool start_through_path(EngineProcess& engine, const std::string& binDir, const std::string& cwd) {
  return engine.startProgram("/bin/sh", {"-c", "PATH='" + binDir + "' exec derired"}, cwd, cwd + "/home",
                             cwd + "/stderr.txt");
}

// A short UCI session; true when the engine answered its search and ended
// cleanly.
bool plays(EngineProcess& engine) {
  engine.send("uci");
  engine.send("isready");
  engine.send("position startpos moves e2e4");
  engine.send("go depth 2");
  std::string reply;
  const bool answered = engine.expectLine("bestmove ", &reply);
  engine.send("quit");
  return answered && engine.wait() == 0;
}

TEST(Install, StartedThroughPathFindsTheDataFilesBesideItself) {
  TempDir bin("install"), work("work");
  ASSERT_TRUE(bin.ok() && work.ok());
  fs::create_directory(work.path() + "/home");
  install(bin.path(), true);
  EngineProcess engine;
  ASSERT_TRUE(start_through_path(engine, bin.path(), work.path()));
  EXPECT_TRUE(plays(engine)) << engine.errText();
  EXPECT_EQ(engine.errText().find("Error"), std::string::npos) << engine.errText();
  // The game log is written beside the program, not in the working directory.
  EXPECT_TRUE(fs::exists(bin.path() + "/morvek.log"));
  EXPECT_FALSE(fs::exists(work.path() + "/morvek.log"));
}

TEST(Install, StartedThroughPathWithoutDataFilesNamesWhereItLooked) {
  TempDir bin("install"), work("work");
  ASSERT_TRUE(bin.ok() && work.ok());
  fs::create_directory(work.path() + "/home");
  install(bin.path(), false);
  // The working directory's files are not the program's.
  for (const char* name : {"kpk-w.bit", "kpk-b.bit"})
    fs::copy_file(e2e::binary_dir() + "/" + name, work.path() + "/" + name);
  EngineProcess engine;
  ASSERT_TRUE(start_through_path(engine, bin.path(), work.path()));
  engine.closeInput();
  EXPECT_EQ(engine.wait(), 255);
  EXPECT_EQ(engine.errText(),
            "Error: required bitbase files not found. Looked for " + bin.path() + "/kpk-w.bit\n");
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
