// Helpers of the tests that run the built engine with a book beside it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/engine_process.h"
#include "tests/support/test_support.h"

namespace book_engine {

// Every line up to the first that begins with prefix, that one included.
inline std::vector<std::string> lines_until(e2e::EngineProcess& engine, const std::string& prefix) {
  std::vector<std::string> lines;
  std::string found;
  EXPECT_TRUE(engine.expectLine(prefix, &found, e2e::DefaultTimeoutMs, &lines)) << prefix;
  lines.push_back(found);
  return lines;
}

using test_support::contains;

// The handshake of a protocol-2 GUI; the lines up to "feature done=1".
inline std::vector<std::string> handshake(e2e::EngineProcess& engine) {
  engine.send("xboard");
  engine.send("protover 2");
  return lines_until(engine, "feature done=1");
}

// The moves that "bk" lists, in order (empty when it lists none).
inline std::vector<std::string> bk_listing(e2e::EngineProcess& engine) {
  engine.send("bk");
  std::vector<std::string> moves;
  std::string line;
  if (!engine.expectLine(" book moves:", &line)) return moves;
  while (engine.readLine(line) && !line.empty()) moves.push_back(line.substr(1));
  return moves;
}

// A game that the engine plays as Black from its book and wins: after 1. e4
// its reply (returned, in coordinates), then White resigns. The engine ends.
inline std::string win_as_black(const e2e::EngineSandbox& box) {
  e2e::EngineProcess engine;
  if (!engine.start(box)) return "";
  handshake(engine);
  engine.send("new");
  engine.send("e4");
  std::string line;
  EXPECT_TRUE(engine.expectLine("move ", &line));
  engine.send("force");
  engine.send("result 0-1 {White resigns}");
  engine.send("quit");
  EXPECT_EQ(engine.wait(), 0) << engine.errText();
  return line.size() > 5 ? line.substr(5) : "";
}

}  // namespace book_engine
