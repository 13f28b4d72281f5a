// evalbench: evaluations per second over a fixed set of positions.
//
// The set is the standard test positions plus the positions of fixed-seed
// random games from them. Two figures are printed:
//   cold  every pass starts with all evaluation caches cleared, so each
//         position is evaluated in full (pawn and king caches still help
//         within a pass, as they do in a search);
//   warm  the same positions again with the caches full.
// Usage: evalbench [passes]   (default 20)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/movegen.h"
#include "search/bitbase.h"
#include "search/eval.h"

namespace {

const char* const base_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 9",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1N1PN2/1P1BBPPP/R2Q1RK1 w - - 0 12",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 50",
};

std::vector<Board> build_positions() {
  std::vector<Board> out;
  std::mt19937 rng(7u);
  for (const char* fen : base_positions) {
    for (int game = 0; game < 20; ++game) {
      Board b;
      if (!read_fen(b, fen)) {
        std::cerr << "bad position: " << fen << std::endl;
        std::exit(1);
      }
      for (int ply = 0; ply < 60; ++ply) {
        Move moves[MaxMoves];
        const int n = generate_all(b, moves, 0);
        Move legal[MaxMoves];
        int count = 0;
        for (int i = 0; i < n; ++i) {
          const PositionState saved = b.state;
          b.doMove(moves[i]);
          if (b.isLegalAfterMove(moves[i])) legal[count++] = moves[i];
          b.undoMove(moves[i], saved);
        }
        if (count == 0) break;
        b.doMove(legal[rng() % count]);
        out.push_back(b);
      }
    }
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 20;
  init_bit_scan();
  init_attack_tables();
  if (!Evaluator::init()) return 1;
  // The KPK knowledge of the king/pawn endgame terms probes the bitbase.
  if (!kpk_load_files(MORVEK_BINARY_DIR "/kpk-w.bit", MORVEK_BINARY_DIR "/kpk-b.bit")) {
    std::cerr << "Error: required bitbase files not found." << std::endl;
    return 1;
  }
  const std::vector<Board> positions = build_positions();
  Evaluator ev;
  if (!ev.valid()) return 1;

  int64_t checksum = 0;
  double cold = 0;
  for (int pass = 0; pass < passes; ++pass) {
    ev.clearHashTables();
    const auto start = std::chrono::steady_clock::now();
    for (const Board& b : positions) checksum += ev.evaluateFull(b);
    cold += seconds_since(start);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    for (const Board& b : positions) checksum += ev.evaluateFull(b);
  }
  const double warm = seconds_since(start);

  const double evals = double(positions.size()) * passes;
  std::printf("positions %zu, passes %d, checksum %lld\n", positions.size(), passes,
              static_cast<long long>(checksum));
  std::printf("cold: %.0f evaluations per second\n", evals / cold);
  std::printf("warm: %.0f evaluations per second\n", evals / warm);
  Evaluator::cleanup();
  return 0;
}
