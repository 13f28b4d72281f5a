// The time targets computed from the clock state (frontend/globals.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "frontend/globals.h"

// SearchType values (the search manager's kinds of limit).
constexpr int FixedDepthSearch = 0;
constexpr int TimeTargetSearch = 1;
constexpr int FixedTimeSearch = 2;

// Fast clocks. No target plans to use the last ReplyMarginCs of the own
// clock: the reply still has to reach the GUI after the search has stopped,
// and on a busy machine that can take a tenth of a second and more. It is a
// fixed amount, not a share: with a small increment the clock settles where
// the targets drop to nothing, and that must stay above the margin.
// One move, its extra time included, plans to use at most move_time_cap of
// the clock: all that is left above the margin on the last move before a
// time control (movesToGo 1), else half the clock, and never the margin. A
// clock at or below the margin leaves 0: the search stops at its first time
// check. A clock of 0 is one the GUI never sent (a fallen flag shows as a
// negative clock): there is no cap, and the targets are the formulas' own,
// never below their floors.
constexpr int ReplyMarginCs = 20;
int move_time_cap(int ownTime, int movesToGo);

// Time target for an xboard control; reads the number of plies played from the
// game history. inc is the increment in centiseconds, baseSeconds the seconds
// part of a "mm:ss" base time.
int calc_time_target(int movesPerControl, int baseMinutes, int inc, int ownTime, int oppTime,
                     int ponderAllowed, int traceTarget, int baseSeconds = 0);

// The same with the plies played given explicitly.
int calc_time_target_plies(int plies, int movesPerControl, int baseMinutes, int inc, int ownTime, int oppTime,
                           int ponderAllowed, int traceTarget, int baseSeconds = 0);

// Time target for a UCI "go"; inc in centiseconds. The opponent's time plays
// no part.
int calc_time_target_uci(int movesToGo, int inc, int ownTime, int oppTime, int ponderAllowed,
                         int traceTarget);

// The time of a FixedTime search ("st", "movetime"), cut to what the own
// clock allows when a clock is known (ownTime above 0).
int fixed_time_target(int fixedTime, int ownTime);

// Extra time a timed search may add once when its score drops; reads
// search_type, time_left, time_target and increment_cs. Target and extra
// time together stay within move_time_cap.
int calc_extra_time();

// The xboard clock commands. "level": moves, base time as minutes or "mm:ss",
// and increment in seconds, also with a fraction ("0.1"; a missing number
// leaves its field unchanged); the search type becomes TimeTarget. "st":
// whole seconds per move, kept in centiseconds; FixedTime; the own clock is
// forgotten until the next "time". "sd": depth in plies (at least 1);
// FixedDepth.
void parse_level(const char* args);
void parse_st(const char* args);
void parse_sd(const char* args);
