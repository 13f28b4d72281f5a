/*
 * Resets a search record and prints its node rate and scores, in pawns for people or centipawns
 * for UCI.
 */
#include "search/scoring.h"

const int SearchStateEndsGame[7] = {0, 0, 0, 1, 1, 1, 1};

void Statistics::clear() {
  state = Normal;
  value = 0;
  multiPvIndex = 0;
  for (Move& m : bestLine) m = NullMove;
  bestLineText[0] = '\0';
  elapsedTime = 0;
  depth = 0;
  rootMoves = nodes = 0;
  totalMoves = movesLeft = 0;
  tbProbes = tbHits = 0;
  hashInserts = hashReplaced = hashNotStored = hashFilled = 0;
  splits = threadSamples = busyThreads = 0;
  endOfGame = 0;
  bound = ExactScore;
}

// Thousands of nodes per second, switching to millions from 1000k on.
void Statistics::printNPS(std::ostream& out) const {
  // Precision and fixed notation stay set on the caller's stream after return.
  out.precision(2);
  out.setf(std::ios::fixed, std::ios::floatfield);
  if (elapsedTime <= 0) {
    // No time has passed: there is no rate to show.
    out << 0.0 << "k";
    return;
  }
  // Nodes per centisecond times 100 is nodes per second, times 0.001 thousands: 50000 nodes in 200
  // centiseconds print 25.00k.
  double x = double(float(stat_load(nodes))) * 100 / double(float(elapsedTime)) * 0.001;
  if (x >= 1000)
    out << x * 0.001 << "M";
  else
    out << x << "k";
}

void print_score(int score, std::ostream& out) {
  if (score < -MateDisplayThreshold) {
    out << "-Mate" << (score + MateScore + 1) / 2;
  } else if (score > MateDisplayThreshold) {
    // Plies become moves, rounded up: 9997 is mate in 3 plies, (10001 - 9997) / 2 = 2.
    out << "+Mate" << (MateScore + 1 - score) / 2;
  } else {
    if (score >= 0) out << '+';
    out.precision(2);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out << score * 0.01;
  }
}

void print_score_uci(int score, std::ostream& out) {
  // Being mated gives a negative count: for -9998, -3 / 2 truncates to -1.
  if (score < -MateDisplayThreshold)
    out << "mate " << (-MateScore - 1 - score) / 2;
  else if (score > MateDisplayThreshold)
    out << "mate " << (MateScore + 1 - score) / 2;
  else
    out << "cp " << score;
}
