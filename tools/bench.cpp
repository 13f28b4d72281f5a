// bench: a fixed set of positions searched to a fixed depth with one thread,
// each from empty tables. The total node count is the search's signature: it
// changes only when the search (or the evaluation or move ordering it
// depends on) changes. The last two lines are "nodes N" and "nps N".
//
//   bench [depth]     (default depth 10 plies; run next to the bitbase files)
#include <cstdio>
#include <cstdlib>

#include "tools/bench_positions.h"

namespace {

const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/pp2bppp/2n1pn2/2bp4/3P4/2N1PN2/PPQ1BPPP/R1B2RK1 w - - 0 9",
    "r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/3P4/P1NBPN2/1PQ2PPP/R4RK1 b - - 0 13",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/1p2k3/p1p1p3/P1P1P1p1/1P1K2P1/8/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

}  // namespace

int main(int argc, char** argv) {
  int depth = argc > 1 ? std::atoi(argv[1]) : 10;
  if (depth < 1) depth = 1;
  if (depth > 64) depth = 64;

  if (!bench_setup(argv[0])) return 1;
  // Default settings, one thread: a settings file must not change the signature.
  SearchManager* manager = new SearchManager(SearchSettings());

  uint64_t totalNodes = 0;
  double totalSeconds = 0;
  int index = 0;
  for (const char* fen : Positions) {
    BenchSearch run;
    if (!bench_search(*manager, fen, depth, run)) return 1;
    totalSeconds += run.seconds;
    std::printf("position %2d  best %-6s score %6d  nodes %llu\n", ++index, run.text, run.stats.value,
                (unsigned long long)run.stats.nodes);
    totalNodes += run.stats.nodes;
  }
  delete manager;
  std::printf("nodes %llu\n", (unsigned long long)totalNodes);
  std::printf("nps %llu\n", (unsigned long long)(totalSeconds > 0 ? totalNodes / totalSeconds : 0));
  return 0;
}
