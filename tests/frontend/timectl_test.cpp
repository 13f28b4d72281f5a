// Time targets and the xboard clock commands.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "frontend/timectl.h"
#include "frontend/text.h"

namespace {

// One row for calc_time_target_uci. The loop passes 0 as the opponent's clock, the fourth
// argument, which the target does not depend on (see TimeTargetUnknownClock), so a row has no
// field for it.
struct UciCase {
  const char* name;
  int movesToGo, inc, ownTime, ponder, expected;  // inc and times in centiseconds
};

// With neither movestogo nor an increment, a long clock gives a fortieth of itself: 60000 / 40 =
// 1500 and 1000 / 40 = 25. Short clocks give less than that, 6 out of 300 where a fortieth would
// be 7, and nothing out of 60. The two movestogo 3 rows differ only in ponder and must agree.
TEST(TimeTargetUci, WorkedExamples) {
  const UciCase cases[] = {
      {"no movestogo, no increment", -1, 0, 60000, 0, 1500},
      {"movestogo 0 counts as none", 0, 0, 60000, 0, 1500},
      {"movestogo 10", 10, 0, 60000, 0, 5920},
      {"movestogo 3 takes a quarter off", 3, 0, 60000, 0, 14801},
      {"movestogo 3 also when pondering", 3, 0, 60000, 1, 14801},
      {"movestogo 20 pondering adds a quarter", 20, 0, 60000, 1, 3700},
      {"movestogo 5 pondering keeps it", 5, 0, 60000, 1, 11840},
      {"increment with little time", -1, 200, 700, 0, 54},
      {"increment, floor of 30", -1, 200, 300, 0, 30},
      {"less time than the increment", -1, 200, 150, 0, 30},
      // Fast clocks: the floor of 30 only where every move still to come
      // can have it.
      {"200 ms: no floor of 30", -1, 0, 20, 0, 0},
      {"2 s, nothing else: a reserve for the moves to come", -1, 0, 200, 0, 3},
      {"1 s + 10 ms", -1, 1, 100, 0, 3},
      {"3 s + 0", -1, 0, 300, 0, 6},
      {"0.6 s + 0: only the reserve is left", -1, 0, 60, 0, 0},
      {"10 s + 0: the formula", -1, 0, 1000, 0, 25},
      {"2 s for 10 moves", 10, 0, 200, 0, 18},
      {"2 s for the last move", 1, 0, 200, 0, 30},
      {"a clock inside the reply margin", -1, 0, 4, 0, 0},
  };
  for (const UciCase& c : cases) {
    EXPECT_EQ(calc_time_target_uci(c.movesToGo, c.inc, c.ownTime, 0, c.ponder, 0), c.expected) << c.name;
  }
}

// Both calls put INT_MAX on the clock with ponder set. An int sum or product that overflowed on
// the way would tend to come out negative, so a positive target is all that is asked; the exact
// figure is left open.
TEST(TimeTargetUci, HugeClocksDoNotWrap) {
  EXPECT_GT(calc_time_target_uci(-1, 100000000, INT_MAX, 0, 1, 0), 0);
  EXPECT_GT(calc_time_target_uci(1, 0, INT_MAX, 0, 1, 0), 0);
}

// One row for calc_time_target_plies. The fields follow the order of its arguments, except that
// the call puts a constant 0 between ponder and seconds. plies counts the half-moves of both
// sides, the clocks and inc are in centiseconds, while minutes and seconds give the base time.
struct XboardCase {
  const char* name;
  int plies, moves, minutes, inc, ownTime, oppTime, ponder, seconds, expected;
};

// Taking the array by reference keeps its length N in the type, which the range-for needs; a plain
// pointer would lose it. Both xboard row tables go through here.
template <size_t N>
void expect_xboard_targets(const XboardCase (&cases)[N]) {
  for (const XboardCase& c : cases) {
    EXPECT_EQ(calc_time_target_plies(c.plies, c.moves, c.minutes, c.inc, c.ownTime, c.oppTime, c.ponder, 0,
                                     c.seconds),
              c.expected)
        << c.name;
  }
}

// With a pure increment and enough on the clock the target is one and a half increments: 500 gives
// 750 and 10 gives 15. With only 500 left it is half the clock, 250. After 78 plies each side has
// made 39 moves, so the next is move 40, the last of its period; even there 61000 gives 30375,
// just under half, as that clock already holds the next period's time.
TEST(TimeTargetXboard, WorkedExamples) {
  const XboardCase cases[] = {
      {"pure increment, plenty of time", 0, 0, 0, 500, 2100, 0, 0, 0, 750},
      {"pure increment, less time", 0, 0, 0, 500, 1000, 0, 0, 0, 400},
      {"pure increment, little time", 0, 0, 0, 500, 500, 0, 0, 0, 250},
      {"pure increment of a tenth of a second", 0, 0, 0, 10, 500, 0, 0, 0, 15},
      {"40 moves in 5 minutes, first move", 0, 40, 5, 0, 30000, 0, 0, 0, 737},
      {"40 moves in 5 minutes, move 40 with the next period on the clock", 78, 40, 5, 0, 61000, 0, 0, 0,
       30375},
      {"flagged clock without increment", 10, 40, 5, 0, -100, 0, 0, 0, 0},
      {"an overdrawn clock with an increment", 10, 0, 5, 200, -100, 0, 0, 0, 0},
      {"40 moves in 30 s, 80 cs for the last 2 moves", 76, 40, 0, 0, 80, 0, 0, 30, 30},
      {"40 moves in 30 s, 30 cs for the last move", 78, 40, 0, 0, 30, 0, 0, 30, 10},
      {"40 moves in 30 s, 8 cs for the last move", 78, 40, 0, 0, 8, 0, 0, 30, 0},
      {"a clock under a second with an increment", 20, 0, 1, 100, 60, 0, 0, 0, 3},
      {"a 0:30 base time counts its seconds", 0, 40, 0, 0, 3000, 0, 0, 30, 62},
  };
  expect_xboard_targets(cases);
}

TEST(TimeTargetXboard, AtLeastThreeWhereTheClockHoldsItAndNoOverflow) {
  EXPECT_GE(calc_time_target_plies(0, 0, 0, 0, 100, 0, 0, 0, 0), 3);
  EXPECT_EQ(calc_time_target_plies(0, 0, 0, 0, 3, 0, 0, 0, 0), 0);  // inside the reply margin
  // The own clock minus the opponent's, INT_MAX - INT_MIN, does not fit an int, and a million
  // minutes is 6,000,000,000 centiseconds, also past INT_MAX. Such figures need wider arithmetic
  // or clamping on the way to a positive target.
  EXPECT_GT(calc_time_target_plies(0, 0, 1000000, 1000000, INT_MAX, INT_MIN, 1, 0, 0), 0);
  EXPECT_GT(calc_time_target_plies(0, 1000000, 1000000, 0, INT_MAX, 0, 1, 0, 0), 0);
}

// left and target are in centiseconds too; they go into time_left and time_target, since
// calc_extra_time takes no arguments.
struct ExtraCase {
  int type, left, target, inc, expected;  // inc in centiseconds
};

// Extra time is either nothing or a second helping of the target. Without an increment the clock
// must exceed ten targets: 2001 against 200 gets 200, 2000 gets none. With a positive increment,
// even of 1, six targets do: 1801 against 300 gets 300, 1800 gets none. That alone is not enough,
// as 1201 against 200 gets none. A negative increment gets none, nor do the fixed time and fixed
// depth modes.
TEST(ExtraTime, Rules) {
  const ExtraCase cases[] = {
      {TimeTargetSearch, 1499, 500, 0, 0},     {TimeTargetSearch, 1500, 100, 0, 100},
      {TimeTargetSearch, 2001, 200, 0, 200},   {TimeTargetSearch, 2000, 200, 0, 0},
      {TimeTargetSearch, 1201, 200, 200, 0},   {TimeTargetSearch, 1800, 300, 200, 0},
      {TimeTargetSearch, 1801, 300, 200, 300}, {TimeTargetSearch, 9000, 200, -100, 0},
      {TimeTargetSearch, 1801, 300, 1, 300},   {FixedTimeSearch, 9000, 200, 0, 0},
      {FixedDepthSearch, 9000, 200, 0, 0},
  };
  moves_to_go = -1;
  for (const ExtraCase& c : cases) {
    search_type = c.type;
    time_left = c.left;
    time_target = c.target;
    increment_cs = c.inc;
    EXPECT_EQ(calc_extra_time(), c.expected)
        << "type " << c.type << " left " << c.left << " target " << c.target << " inc " << c.inc;
  }
  // These globals outlive the test, so the mode and the increment go back to neutral values for
  // whichever test runs next.
  search_type = TimeTargetSearch;
  increment_cs = 0;
}

// Target and extra time together, for a clock state, with the globals that
// calc_extra_time reads set as the search driver sets them.
int planned_use(int target, int ownTime, int incCs, int movesToGo) {
  search_type = TimeTargetSearch;
  time_left = ownTime;
  time_target = target;
  increment_cs = incCs;
  moves_to_go = movesToGo;
  // Must come after the five assignments above, as they are its input. moves_to_go and
  // increment_cs are reset right afterwards, so that one clock state does not leak into the next.
  const int extra = calc_extra_time();
  moves_to_go = -1;
  increment_cs = 0;
  // The two parts are checked apart before they are added; otherwise a negative target could be
  // hidden by a larger extra time and the sum would still look fine.
  EXPECT_GE(target, 0);
  EXPECT_GE(extra, 0);
  return target + extra;
}

// Whatever the clock state, a move never plans to use the last
// ReplyMarginCs of its clock, and never more than half of it unless it is
// the last move before a time control; an empty clock plans nothing. A
// clock of 0 is one never sent (UnknownClock below).
void expect_within_clock(int use, int ownTime, int movesToGo, const std::string& what) {
  if (ownTime == 0) return;
  // Overdrawn clocks such as -50 end here too. As planned_use has checked both parts for being at
  // least 0, a sum of 0 means that neither the target nor the extra time asks for anything.
  if (ownTime <= ReplyMarginCs) {
    EXPECT_EQ(use, 0) << what;
    return;
  }
  EXPECT_LE(use, ownTime - ReplyMarginCs) << what;
  // The half is an integer division, so a clock of 99 allows 49. The last move before a control is
  // let off this limit because new time follows it, but the margin above still binds it.
  if (movesToGo != 1) {
    EXPECT_LE(use, ownTime / 2) << what;
  }
}

// Centiseconds, from an overdrawn clock through 0, the unknown one, to an hour. 1499, 1500 and
// 1501 lie round the smallest clock that gets extra time in the ExtraTime rows.
const int Clocks[] = {-50,  0,    1,    3,    5,    6,    9,    10,    20,    30,
                      47,   80,   99,   100,  150,  199,  200,  300,   450,   700,
                      1000, 1499, 1500, 1501, 2000, 3000, 6000, 12000, 60000, 360000};
const int Increments[] = {0, 1, 5, 10, 50, 100, 200, 500, 3000};

// Runs 30 clocks, 9 increments, 9 movestogo values and both ponder states, 4860 combinations,
// against the limits instead of exact figures. A movestogo of 0 means none, so it is held to half
// the clock like -1.
TEST(TimeTargetFastClocks, UciTargetsStayWithinTheClock) {
  for (int own : Clocks)
    for (int inc : Increments)
      for (int m : {-1, 0, 1, 2, 3, 5, 10, 20, 40})
        for (int ponder : {0, 1}) {
          const int target = calc_time_target_uci(m, inc, own, own, ponder, 0);
          const std::string what = "own " + std::to_string(own) + " inc " + std::to_string(inc) +
                                   " movestogo " + std::to_string(m) + " ponder " + std::to_string(ponder);
          // The same m goes to the target, to calc_extra_time through moves_to_go, and to the
          // check; only m = 1 lifts the limit of half the clock.
          expect_within_clock(planned_use(target, own, inc, m), own, m, what);
        }
}

TEST(TimeTargetFastClocks, XboardTargetsStayWithinTheClock) {
  struct Control {
    int moves, minutes, seconds;
  };
  // Covers a control with no base time, whole-game controls and repeating ones. In {1, 0, 10} each
  // move is the last of its period, so the half-clock limit never applies to it.
  const Control controls[] = {{0, 0, 0},   {0, 0, 5},  {0, 1, 0},  {0, 5, 0},
                              {40, 0, 30}, {40, 5, 0}, {10, 0, 2}, {1, 0, 10}};
  // plies goes up in threes to 81, so odd and even counts both occur, and 78 reaches move 40 of
  // the 40-move controls. The opponent's clock is tried as unknown, equal to ours and far ahead.
  for (const Control& c : controls)
    for (int own : Clocks)
      for (int inc : Increments)
        for (int plies = 0; plies < 82; plies += 3)
          for (int opp : {0, own, 2 * own + 4000}) {
            const int target =
                calc_time_target_plies(plies, c.moves, c.minutes, inc, own, opp, 1, 0, c.seconds);
            // Moves left in the current period, this one included. With 40 moves, 78 plies give 40
            // - 39 % 40 = 1, the last move, and 81 plies give 40 - 40 % 40 = 40, a new period. The
            // test on c.moves also keeps a control of 0 moves from dividing by zero.
            const int toGo = c.moves ? c.moves - (plies / 2) % c.moves : -1;
            const std::string what = "level " + std::to_string(c.moves) + " " + std::to_string(c.minutes) +
                                     ":" + std::to_string(c.seconds) + " inc " + std::to_string(inc) +
                                     " own " + std::to_string(own) + " opp " + std::to_string(opp) +
                                     " plies " + std::to_string(plies);
            // The extra time does not know the moves to the next control:
            // it keeps within half the clock.
            expect_within_clock(planned_use(target, own, inc, -1), own, toGo, what);
          }
}

// A GUI that sends no clock leaves the own clock at 0: no cap, the formulas'
// own targets and their floors (30 under UCI, 3 under xboard).
TEST(TimeTargetUnknownClock, FormulasWithTheirFloors) {
  // INT_MAX stands for no cap. A clock of 0 must not be read as used up here, or each target below
  // would come out as 0 instead of its floor.
  EXPECT_EQ(move_time_cap(0, -1), INT_MAX);
  EXPECT_EQ(calc_time_target_uci(-1, 0, 0, 0, 1, 0), 30);     // a bare "go"
  EXPECT_EQ(calc_time_target_uci(10, 0, 0, 0, 0, 0), 30);     // movestogo alone
  EXPECT_EQ(calc_time_target_uci(-1, 200, 0, 0, 0, 0), 30);   // an increment alone
  EXPECT_EQ(calc_time_target_uci(-1, 0, 0, 6000, 0, 0), 30);  // the opponent's clock plays no part
  const XboardCase cases[] = {
      {"level 40 5 0, no time", 0, 40, 5, 0, 0, 0, 0, 0, 3},
      {"level 40 5 0, no time, move 20", 38, 40, 5, 0, 0, 0, 1, 0, 3},
      {"whole game in 5 minutes, no time", 0, 0, 5, 0, 0, 30000, 0, 0, 3},
      {"pure increment, no time", 0, 0, 0, 500, 0, 0, 0, 0, 3},
      {"5 minutes + 2 s, no time", 0, 0, 5, 200, 0, 0, 0, 0, 3},
  };
  expect_xboard_targets(cases);
  // No extra time without a clock.
  EXPECT_EQ(planned_use(30, 0, 0, -1), 30);
}

// "st" and "movetime" with a clock that holds less than the time per move.
TEST(TimeTargetFastClocks, FixedTimeKeepsWithinAKnownClock) {
  EXPECT_EQ(fixed_time_target(500, 0), 500);  // no clock given
  EXPECT_EQ(fixed_time_target(500, 6000), 500);
  EXPECT_EQ(fixed_time_target(100, 100), 100 - ReplyMarginCs);
  EXPECT_EQ(fixed_time_target(100, 3), 0);
}

// The increment is stored twice, in whole seconds and in centiseconds, with fractions cut off in
// both: 2.5 gives 2 and 250, 0.125 gives 0 and 12. For an increment below one second only
// increment_cs shows that there is one. Negative increments become 0.
TEST(ClockCommands, LevelReadsMinutesOrMinutesAndSeconds) {
  struct Case {
    const char* args;
    int moves, minutes, seconds, inc, incCs;
  };
  const Case cases[] = {
      {"40 5 0", 40, 5, 0, 0, 0},     {"0 2 12", 0, 2, 0, 12, 1200},     {"40 0:30 0", 40, 0, 30, 0, 0},
      {"0 1:30 5", 0, 1, 30, 5, 500}, {"30 90:00 1", 30, 90, 0, 1, 100}, {"0 0:10 0.1", 0, 0, 10, 0, 10},
      {"0 0:05 0.05", 0, 0, 5, 0, 5}, {"0 1 2.5", 0, 1, 0, 2, 250},      {"0 1 0.125", 0, 1, 0, 0, 12},
      {"0 1 -0.5", 0, 1, 0, 0, 0},    {"0 1 -3", 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts each row in another mode, so that the last check of the loop proves parse_level
    // itself selects TimeTargetSearch.
    search_type = FixedDepthSearch;
    parse_level(c.args);
    EXPECT_EQ(moves_per_control, c.moves) << c.args;
    EXPECT_EQ(base_minutes, c.minutes) << c.args;
    EXPECT_EQ(base_seconds, c.seconds) << c.args;
    EXPECT_EQ(increment, c.inc) << c.args;
    EXPECT_EQ(increment_cs, c.incCs) << c.args;
    EXPECT_EQ(search_type, TimeTargetSearch) << c.args;
  }
}

// Later calls build on the globals left by earlier ones, so the order matters: "20" replaces only
// the move count and leaves 5 and 7 from the first command, and an empty argument leaves the count
// at 20.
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
  // Had parse_st left this clock in place, fixed_time_target would take 3 as the time at hand and
  // give 0 instead of 500.
  time_left = 3;  // the clock of an earlier game
  parse_st("5");
  EXPECT_EQ(fixed_time, 500);
  EXPECT_EQ(search_type, FixedTimeSearch);
  EXPECT_EQ(fixed_time_target(fixed_time, time_left), 500);
  // Seconds become centiseconds, so the limit has to hold after the multiplication by 100 as well.
  parse_st("99999999999");
  EXPECT_EQ(fixed_time, INT_MAX);
  parse_sd("8");
  EXPECT_EQ(depth_limit, 8);
  EXPECT_EQ(search_type, FixedDepthSearch);
  // A depth below one ply is raised to 1, and text without a number leaves the limit at 1.
  parse_sd("-3");
  EXPECT_EQ(depth_limit, 1);
  parse_sd("x");
  EXPECT_EQ(depth_limit, 1);
  search_type = TimeTargetSearch;
}

// A null result means that no number was found, and then the variable keeps its value, which is
// why v is set to 7 again before "abc". Leading blanks are skipped, and reading ends at the first
// character that is not a digit.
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
