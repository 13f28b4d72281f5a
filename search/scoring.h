// Scores, search states and the Statistics record a search fills for its
// caller, with the printers that show scores and node rates.
#pragma once

#include <cstdint>
#include <ostream>

#include "core/types.h"

// Scores are ints in centipawns from the side to move's view. The side to
// move mating in n plies from the root scores MateScore - n.
using Score = int;
constexpr Score MateScore = 10000;
constexpr Score IllegalScore = 10001;  // the previous move left a king capturable
constexpr Score NoScore = -10001;

// Scores beyond this are mates: shown as mates, and held relative to the
// storing node in the transposition table.
constexpr Score MateDisplayThreshold = 9743;

// Named bounds in the mate range, from the side to move's view.
// The mover mates with its next move: the best score a node at ply can
// reach is MateInOneScore - ply (9999 at the root).
constexpr Score MateInOneScore = MateScore - 1;
// The highest lower edge of a window widened after a fail high (9936): a
// mate within the ply stack (64 plies) still falls inside it.
constexpr Score MaxFailHighAlpha = MateScore - 64;
// Scores beyond +-MateFoundBound (9799) are forced mates, within 200 plies:
// the null move saw a mate threat, analysis has nothing more to find, and
// the resign threshold applies only to scores above -MateFoundBound.
constexpr Score MateFoundBound = MateScore - 201;
// Scores below MatedSoonBound (-9991) mean being mated within 8 plies: the
// engine resigns then rather than play the mate out.
constexpr Score MatedSoonBound = 9 - MateScore;
// The null move, razoring and futility pruning are tried only while alpha
// lies in [MinPruningAlpha, MaxPruningAlpha] (-10254, 9744): not once the
// window has entered the range of mates shown as such. The lower edge lies
// below every score.
constexpr Score MaxPruningAlpha = MateDisplayThreshold + 1;
constexpr Score MinPruningAlpha = -MateScore - 254;

enum SearchState {
  Normal = 0,
  Draw = 2,  // known to the game log; the search never produces it
  Checkmate = 3,
  Stalemate = 4,
  DrawnAtRoot = 5,
  Resigns = 6
};

// endOfGame by SearchState 0..6.
extern const int SearchStateEndsGame[7];

// What a reported score says about the true one. A root search that fails
// high or low, or that is cut off before all root moves were searched, knows
// only one side of it.
enum ScoreBound { ExactScore = 0, LowerBound = 1, UpperBound = 2 };

// One search's result and counters. A plain record: copying copies every
// field. The counters are bumped by every search thread without a lock, so
// they go through stat_add (a relaxed atomic add: exact counts are not
// needed, but a 64-bit counter must not tear on a 32-bit target).
struct Statistics {
  int state;
  int value;
  int displayValue;  // survives clear
  int multiPvIndex;
  Move bestLine[64];       // ends at the first NullMove
  char bestLineText[256];  // NUL-terminated
  int elapsedTime;         // centiseconds
  int depth;               // whole plies
  uint64_t rootMoves;      // 0: no search was made
  uint64_t nodes;
  int totalMoves;
  int movesLeft;
  uint64_t tbProbes;
  uint64_t tbHits;
  uint64_t hashInserts;
  uint64_t hashReplaced;
  uint64_t hashNotStored;
  uint64_t hashFilled;
  uint64_t splits;
  uint64_t threadSamples;
  uint64_t busyThreads;
  int endOfGame;
  int bound;  // ScoreBound of value (and of displayValue when it moved with it)

  Statistics() : displayValue(0) { clear(); }

  void clear();
  void printNPS(std::ostream& out) const;
};

// Lock-free updates and reads of a counter shared by the search threads.
inline void stat_add(uint64_t& counter, uint64_t n = 1) { __atomic_fetch_add(&counter, n, __ATOMIC_RELAXED); }
inline uint64_t stat_load(const uint64_t& counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }

void print_score(int score, std::ostream& out);
void print_score_uci(int score, std::ostream& out);
