// Time targets and the xboard clock commands.
#include <gtest/gtest.h>

#include <climits>

#include "frontend/timectl.h"

namespace {

struct UciCase {
  const char* name;
  int movesToGo, inc, ownTime, ponder, expected;
};

TEST(TimeTargetUci, WorkedExamples) {
  const UciCase cases[] = {
      {"no movestogo, no increment", -1, 0, 60000, 0, 1500},
      {"movestogo 0 counts as none", 0, 0, 60000, 0, 1500},
      {"movestogo 10", 10, 0, 60000, 0, 5920},
      {"movestogo 3 takes a quarter off", 3, 0, 60000, 0, 14801},
      {"movestogo 3 also when pondering", 3, 0, 60000, 1, 14801},
      {"movestogo 20 pondering adds a quarter", 20, 0, 60000, 1, 3700},
      {"movestogo 5 pondering keeps it", 5, 0, 60000, 1, 11840},
      {"increment with little time", -1, 2, 700, 0, 54},
      {"increment, floor of 30", -1, 2, 300, 0, 30},
      {"less time than the increment", -1, 2, 150, 0, 30},
  };
  for (const UciCase& c : cases) {
    EXPECT_EQ(calc_time_target_uci(c.movesToGo, c.inc, c.ownTime, 0, c.ponder, 0), c.expected)
        << c.name;
  }
}

TEST(TimeTargetUci, HugeClocksDoNotWrap) {
  EXPECT_GT(calc_time_target_uci(-1, 1000000, INT_MAX, 0, 1, 0), 0);
  EXPECT_GT(calc_time_target_uci(1, 0, INT_MAX, 0, 1, 0), 0);
}

struct XboardCase {
  const char* name;
  int plies, moves, minutes, inc, ownTime, oppTime, ponder, seconds, expected;
};

TEST(TimeTargetXboard, WorkedExamples) {
  const XboardCase cases[] = {
      {"pure increment, plenty of time", 0, 0, 0, 5, 2100, 0, 0, 0, 750},
      {"pure increment, less time", 0, 0, 0, 5, 1000, 0, 0, 0, 400},
      {"pure increment, little time", 0, 0, 0, 5, 500, 0, 0, 0, 250},
      {"40 moves in 5 minutes, first move", 0, 40, 5, 0, 30000, 0, 0, 0, 737},
      {"40 moves in 5 minutes, move 40 with the next period on the clock", 78, 40, 5, 0, 61000, 0,
       0, 0, 30375},
      {"flagged clock without increment", 10, 40, 5, 0, -100, 0, 0, 0, 3},
      {"target above the clock is cut to 50 x increment", 10, 0, 5, 2, -100, 0, 0, 0, 100},
      {"a 0:30 base time counts its seconds", 0, 40, 0, 0, 3000, 0, 0, 30, 62},
  };
  for (const XboardCase& c : cases) {
    EXPECT_EQ(calc_time_target_plies(c.plies, c.moves, c.minutes, c.inc, c.ownTime, c.oppTime,
                                     c.ponder, 0, c.seconds),
              c.expected)
        << c.name;
  }
}

TEST(TimeTargetXboard, NeverBelowThreeAndNoOverflow) {
  EXPECT_GE(calc_time_target_plies(0, 0, 0, 0, 0, 0, 0, 0, 0), 3);
  EXPECT_GT(calc_time_target_plies(0, 0, 1000000, 1000000, INT_MAX, INT_MIN, 1, 0, 0), 0);
  EXPECT_GT(calc_time_target_plies(0, 1000000, 1000000, 0, INT_MAX, 0, 1, 0, 0), 0);
}

struct ExtraCase {
  int type, left, target, inc, expected;
};

TEST(ExtraTime, Rules) {
  const ExtraCase cases[] = {
      {TimeTargetSearch, 1499, 500, 0, 0},  {TimeTargetSearch, 1500, 100, 0, 100},
      {TimeTargetSearch, 2001, 200, 0, 200}, {TimeTargetSearch, 2000, 200, 0, 0},
      {TimeTargetSearch, 1201, 200, 2, 0},   {TimeTargetSearch, 1800, 300, 2, 0},
      {TimeTargetSearch, 1801, 300, 2, 300}, {TimeTargetSearch, 9000, 200, -1, 0},
      {FixedTimeSearch, 9000, 200, 0, 0},    {FixedDepthSearch, 9000, 200, 0, 0},
  };
  for (const ExtraCase& c : cases) {
    search_type = c.type;
    time_left = c.left;
    time_target = c.target;
    increment = c.inc;
    EXPECT_EQ(calc_extra_time(), c.expected)
        << "type " << c.type << " left " << c.left << " target " << c.target << " inc " << c.inc;
  }
  search_type = TimeTargetSearch;
  increment = 0;
}

TEST(ClockCommands, LevelReadsMinutesOrMinutesAndSeconds) {
  struct Case {
    const char* args;
    int moves, minutes, seconds, inc;
  };
  const Case cases[] = {
      {"40 5 0", 40, 5, 0, 0},     {"0 2 12", 0, 2, 0, 12},    {"40 0:30 0", 40, 0, 30, 0},
      {"0 1:30 5", 0, 1, 30, 5},   {"30 90:00 1", 30, 90, 0, 1},
  };
  for (const Case& c : cases) {
    search_type = FixedDepthSearch;
    parse_level(c.args);
    EXPECT_EQ(moves_per_control, c.moves) << c.args;
    EXPECT_EQ(base_minutes, c.minutes) << c.args;
    EXPECT_EQ(base_seconds, c.seconds) << c.args;
    EXPECT_EQ(increment, c.inc) << c.args;
    EXPECT_EQ(search_type, TimeTargetSearch) << c.args;
  }
}

TEST(ClockCommands, LevelWithMissingNumbersKeepsTheRest) {
  parse_level("40 5 7");
  parse_level("20");
  EXPECT_EQ(moves_per_control, 20);
  EXPECT_EQ(base_minutes, 5);
  EXPECT_EQ(increment, 7);
  parse_level("");
  EXPECT_EQ(moves_per_control, 20);
  increment = 0;
}

TEST(ClockCommands, StIsSecondsAndSdIsPlies) {
  parse_st("5");
  EXPECT_EQ(fixed_time, 500);
  EXPECT_EQ(search_type, FixedTimeSearch);
  parse_st("99999999999");
  EXPECT_EQ(fixed_time, INT_MAX);
  parse_sd("8");
  EXPECT_EQ(depth_limit, 8);
  EXPECT_EQ(search_type, FixedDepthSearch);
  parse_sd("-3");
  EXPECT_EQ(depth_limit, 1);
  parse_sd("x");
  EXPECT_EQ(depth_limit, 1);
  search_type = TimeTargetSearch;
}

TEST(ClockCommands, NumbersAreClampedNotWrapped) {
  int v = 7;
  EXPECT_NE(parse_clamped_int(" 123abc", v), nullptr);
  EXPECT_EQ(v, 123);
  EXPECT_NE(parse_clamped_int("99999999999999999999999", v), nullptr);
  EXPECT_EQ(v, INT_MAX);
  EXPECT_NE(parse_clamped_int("-99999999999999999999999", v), nullptr);
  EXPECT_EQ(v, INT_MIN);
  v = 7;
  EXPECT_EQ(parse_clamped_int("abc", v), nullptr);
  EXPECT_EQ(v, 7);
}

}  // namespace
