// Shared set-up of the book and learning tests: attack tables, a temporary
// directory that stands in for the program's directory, and the settings
// restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "tests/support/board_support.h"
#include "tests/support/test_support.h"

class BookTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::init_core_tables();
    ASSERT_TRUE(tmp.ok());
    dir = tmp.path();
    savedOptions = options;
    savedProgramPath = program_path;
    savedLearnFile = learn_file_name;
    // Data files are found next to the program.
    program_path = dir + "/derired";
    learn_file_name = dir + "/morvek.lrn";
    options.book.selectivity = 0;
    options.book.random = 0;
    options.learning = Options::Learning();
  }

  void TearDown() override {
    options = savedOptions;
    program_path = savedProgramPath;
    learn_file_name = savedLearnFile;
  }

  std::string bookPath() const { return dir + "/book.bin"; }

  std::string readText(const std::string& path) const { return test_support::read_file(path); }

  std::vector<uint8_t> readBytes(const std::string& path) const { return test_support::read_bytes(path); }

  // The board after the moves (SAN or coordinates) from the initial position.
  static Board after(const std::vector<const char*>& moves) { return test_support::board_after(moves); }

  static std::string san(const Board& b, Move m) {
    char text[16];
    san_image(b, m, text);
    return text;
  }

  test_support::TempDir tmp{"book"};
  std::string dir;
  Options savedOptions;
  std::string savedProgramPath;
  std::string savedLearnFile;
};
