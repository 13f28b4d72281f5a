// Time targets for xboard and UCI time controls.
//
// The clock fields are ints, but every computation runs in 64 bits: a GUI may
// send any clock value, and products such as 400 x increment must not wrap.
#include "frontend/timectl.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "frontend/globals.h"
#include "frontend/history.h"
#include "frontend/protocol.h"
#include "frontend/text.h"

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

namespace {

// A UCI clock without increment or moves to go below this is a fast sudden
// death: its targets leave SuddenDeathReserveCs for the costs outside the
// search of all the moves still to come.
constexpr int64_t FastSuddenDeathCs = 1000;
constexpr int64_t SuddenDeathReserveCs = 60;

}  // namespace

int move_time_cap(int ownTime, int movesToGo) {
  if (ownTime == 0) return INT_MAX;  // no clock known: nothing to keep
  const int64_t usable = int64_t(ownTime) - ReplyMarginCs;
  if (usable <= 0) return 0;
  return clamp_to_int(movesToGo == 1 ? usable : std::min<int64_t>(usable, ownTime / 2));
}

int calc_extra_time() {
  const int type = search_type;
  if (type == FixedDepthSearch || type == FixedTimeSearch) return 0;
  const int64_t left = time_left;
  const int64_t target = time_target;
  const int inc = increment_cs;
  int64_t extra = 0;
  if (left <= 1499)
    extra = 0;
  else if (target <= 100)
    extra = 100;
  else if (inc > 0)
    extra = left > 6 * target ? target : 0;
  else if (inc == 0)
    extra = left > 10 * target ? target : 0;
  const int64_t room = int64_t(move_time_cap(time_left, moves_to_go)) - target;
  return int(std::max<int64_t>(std::min(extra, room), 0));
}

int calc_time_target_uci(int movesToGo, int inc, int ownTime, int /*oppTime*/, int ponderAllowed,
                         int traceTarget) {
  const int64_t m = movesToGo;
  const int64_t c = inc;  // centiseconds: 100 x the increment in seconds
  const int64_t t = ownTime;
  // Sudden death on a fast clock: every move also costs time outside the
  // search (the reply's way, the GUI, a busy machine), and nothing pays it
  // back. The moves to come keep a reserve for that.
  const bool known = t != 0;  // a GUI that sends no clock leaves it at 0
  const bool fastSuddenDeath = known && m <= 0 && c <= 0 && t < FastSuddenDeathCs;
  const int64_t usable = std::max<int64_t>(t - (fastSuddenDeath ? SuddenDeathReserveCs : ReplyMarginCs), 0);
  int64_t x;
  if (m <= 0) {
    x = fastSuddenDeath ? usable / 40 : t / 40 + c;
    if (c > 0) {
      if (t < 4 * c) x /= 4;
      if (t < 2 * c) x /= 4;
      if (t < c) x = 0;
    }
  } else {
    x = (99 * t - 19800) / (100 * m);
    if (ponderAllowed && m > 5)
      x += x / 4;
    else if (m <= 4)
      x -= x / 4;
  }
  // At least 30 centiseconds, where a known clock allows that much for every
  // move still to come; then never more than the cap.
  const int64_t share = m > 0 ? usable / m : usable / 40 + std::max<int64_t>(c, 0);
  x = std::max(x, known ? std::min<int64_t>(30, share) : 30);
  x = std::min<int64_t>(x, move_time_cap(ownTime, movesToGo));
  const int result = clamp_to_int(x);
  if (traceTarget) out_printf("# time_target = %d\n", result);
  return result;
}

int fixed_time_target(int fixedTime, int ownTime) {
  if (ownTime <= 0) return fixedTime;
  const int usable = std::max(ownTime - ReplyMarginCs, 0);
  return std::min(fixedTime, usable);
}

int calc_time_target_plies(int plies, int movesPerControl, int baseMinutes, int inc, int ownTime, int oppTime,
                           int ponderAllowed, int traceTarget, int baseSeconds) {
  const int64_t a = movesPerControl;
  // The increment in centiseconds; the classic formula counts it in whole
  // seconds (c below), and every term is written so that it gives the same
  // value as that formula for a whole number of seconds.
  const int64_t ci = inc;
  const int64_t c = ci / 100;
  int64_t d = ownTime;
  const int64_t e = oppTime;
  const int64_t n = plies;
  // The base time in seconds; with whole minutes every term below equals the
  // classic formula written with minutes (3000 x minutes = 50 x seconds ...).
  const int64_t base = int64_t(baseMinutes) * 60 + baseSeconds;
  const int64_t minutes = base / 60;
  // Moves to the next time control; -1 for a whole-game control.
  const int64_t k = a != 0 ? a - ((n / 2) % a) : -1;
  int64_t h;

  if (base == 0 && ci > 0) {
    // Pure increment.
    if (d > 4 * ci)
      h = 3 * ci / 2;
    else if (2 * d > 5 * ci)
      h = 5 * ci / 4;
    else if (4 * d > 5 * ci)
      h = 4 * ci / 5;
    else
      h = std::min<int64_t>(3 * ci / 5, d / 2);
  } else if (ci > 0) {
    // Base time and increment.
    h = d / 40;
    if (ponderAllowed) h += h / 4;
    const int64_t half = 50 * base + 3000 * (c / 4);
    if (d > half) h += (d - half) / 50;
    h += std::max<int64_t>(d - 100 * base, 0) / 12;
    if (traceTarget) out_printf("# zero inc time = %lld\n", (long long)h);
    if (d < ci) {
      h = 0;
    } else {
      const int64_t r = base > 0 ? d / base : 0;  // percent of the base time left
      if (r <= 25)
        h += 3 * ci / 4;
      else
        h += (3 * ci * r) / 500 + 9 * ci / 10;
    }
    if (traceTarget) out_printf("# time after inc adj = %lld\n", (long long)h);
    if (4 * h < abs64(d - e) && d > 3000) {
      const int64_t limit = c < minutes / 2 ? ci + h / 4 : ci + h / 6;
      if (e > d + 4 * h) {
        h -= std::min(limit, (e - d - 4 * h) / 20);
        if (h < ci) h = 9 * ci / 10;
      } else if (d > e + 4 * h) {
        h += std::min(limit, (d - e - 4 * h) / 10);
      }
    }
    if (traceTarget) out_printf("# after opp time adjust: %lld\n", (long long)h);
  } else {
    // No increment: keep a reserve.
    if (d > 500) d -= 500;
    if (a != 0) {
      const int64_t period = 100 * a * base / 60;
      if (k == 1 && d >= period) {
        // On the last move before the control the clock may already hold the
        // time of the next period.
        if (traceTarget) out_printf("# applying xboard fix\n");
        d -= period;
      }
      h = d / k;
      if (traceTarget) out_printf("{debug) base time limit: %lld\n", (long long)h);
      if (ponderAllowed) {
        h = 5 * h / 4;
        if (traceTarget) out_printf("{debug) after ponder adjust: %lld\n", (long long)h);
      }
      if (k >= 1 && k <= 4) {
        const int64_t sane = std::min(h, 3 * d / (4 * k));
        if (traceTarget && sane != h) out_printf("# after sanity adjust=%lld\n", (long long)sane);
        h = sane;
      }
    } else {
      h = d / 40;
      if (ponderAllowed) h += h / 4;
      if (d > 50 * base) h += (d - 50 * base) / 50;
      const int64_t x = std::min<int64_t>(400 * base / 60 + 400 * (ci / 400), 9000);
      if (d + x < e && d > 3000)
        h -= std::min(h / 4, (e - d - x) / 10);
      else if (d > e + x)
        h += std::min(h / 4, (d - e - x) / 10);
    }
  }

  if (h > d) {
    if (traceTarget) out_printf("# warning : time_target > time_left\n");
    h = ci != 0 ? ci / 2 : d / 4;
  }
  h = std::max<int64_t>(h, 3);
  // Whatever the formula gives, the clock must hold it with room to spare.
  const int64_t cap = move_time_cap(ownTime, int(std::min<int64_t>(k, 2)));
  if (h > cap) {
    if (traceTarget) out_printf("# clock cap: %lld\n", (long long)cap);
    h = cap;
  }
  return clamp_to_int(h);
}

int calc_time_target(int movesPerControl, int baseMinutes, int inc, int ownTime, int oppTime,
                     int ponderAllowed, int traceTarget, int baseSeconds) {
  const int plies = game_moves ? game_moves->count : 0;
  return calc_time_target_plies(plies, movesPerControl, baseMinutes, inc, ownTime, oppTime, ponderAllowed,
                                traceTarget, baseSeconds);
}

void parse_level(const char* args) {
  search_type = TimeTargetSearch;
  int moves = moves_per_control;
  const char* p = parse_clamped_int(args, moves);
  if (!p) return;
  moves_per_control = std::max(moves, 0);

  int minutes = 0;
  const char* q = parse_clamped_int(p, minutes);
  if (!q) return;
  int seconds = 0;
  if (*q == ':') {
    // "mm:ss" base time.
    const char* s = parse_clamped_int(q + 1, seconds);
    if (s)
      q = s;
    else
      ++q;
  }
  minutes = std::max(minutes, 0);
  seconds = std::max(seconds, 0);
  // Keep minutes and seconds within what the 64-bit arithmetic can carry.
  minutes = std::min(minutes, 1000000);
  minutes += std::min(seconds / 60, 1000000);
  base_minutes = minutes;
  base_seconds = seconds % 60;

  int inc = 0;
  const char* r = parse_clamped_int(q, inc);
  if (!r) return;
  // Hundredths of a second from a fraction ("0.1", "0.05"); finer digits
  // are dropped.
  int hundredths = 0;
  if (*r == '.') {
    for (int i = 0, scale = 10; i < 2 && isdigit((unsigned char)r[1 + i]); ++i, scale /= 10)
      hundredths += (r[1 + i] - '0') * scale;
  }
  if (inc < 0 || (inc == 0 && std::strchr(q, '-') != nullptr && std::strchr(q, '-') < r)) {
    // A negative increment counts as none.
    inc = 0;
    hundredths = 0;
  }
  inc = std::min(inc, 1000000);
  increment = inc;
  increment_cs = inc * 100 + hundredths;
}

void parse_st(const char* args) {
  int seconds = 0;
  if (!parse_clamped_int(args, seconds)) return;
  fixed_time = clamp_to_int(std::max<int64_t>(int64_t(seconds) * 100, 1));
  search_type = FixedTimeSearch;
  // A clock left from another control must not cut the time per move; a
  // "time" command after this one gives the clock that counts.
  time_left = 0;
}

void parse_sd(const char* args) {
  int depth = 0;
  if (!parse_clamped_int(args, depth)) return;
  depth_limit = std::max(depth, 1);
  search_type = FixedDepthSearch;
}
