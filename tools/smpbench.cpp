// smpbench: the parallel search's speed-up. A set of middlegame positions is
// searched to a fixed depth, each from empty tables, once per thread count;
// for each count the total time, the speed-up over the first count, the
// nodes and the number of splits are printed.
//
//   smpbench [depth [threads ...]]   (default depth 12, threads 1 2 4 8;
//                                     run next to the bitbase files)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/bench_positions.h"

namespace {

const char* const Positions[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r2q1rk1/pp2bppp/2n1pn2/2bp4/3P4/2N1PN2/PPQ1BPPP/R1B2RK1 w - - 0 9",
    "r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 2 8",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/3P4/P1NBPN2/1PQ2PPP/R4RK1 b - - 0 13",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 b - - 1 13",
    "r2qr1k1/1p1nbppp/p2pbn2/4p3/4P3/1NN1BP2/PPPQ2PP/2KR1B1R w - - 5 12",
};

struct Result {
  int threads;
  double seconds;
  unsigned long long nodes;
  unsigned long long splits;
  unsigned long long samples;
  unsigned long long busy;
};

}  // namespace

int main(int argc, char** argv) {
  int depth = argc > 1 ? std::atoi(argv[1]) : 12;
  if (depth < 1) depth = 1;
  if (depth > 64) depth = 64;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) {
    int n = std::atoi(argv[i]);
    if (n >= 1 && n <= 32) counts.push_back(n);
  }
  if (counts.empty()) counts = {1, 2, 4, 8};

  if (!bench_setup(argv[0])) return 1;

  std::vector<Result> results;
  for (int threads : counts) {
    SearchSettings settings;
    settings.ncpus = threads;
    SearchManager* manager = new SearchManager(settings);
    Result r = {threads, 0, 0, 0, 0, 0};
    std::printf("threads %d\n", threads);
    for (const char* fen : Positions) {
      BenchSearch run;
      if (!bench_search(*manager, fen, depth, run)) return 1;
      const Statistics& stats = run.stats;
      std::printf("  %-6s score %6d  %7.2f s  nodes %11llu  splits %6llu\n", run.text, stats.value,
                  run.seconds, (unsigned long long)stats.nodes, (unsigned long long)stats.splits);
      std::fflush(stdout);
      r.seconds += run.seconds;
      r.nodes += stats.nodes;
      r.splits += stats.splits;
      r.samples += stats.threadSamples;
      r.busy += stats.busyThreads;
    }
    delete manager;
    results.push_back(r);
  }
  // Busy threads: the average number of working threads at the time checks.
  std::printf("\nthreads   seconds  speed-up        nodes   splits  busy threads\n");
  for (const Result& r : results)
    std::printf("%7d %9.2f %9.2f %12llu %8llu %13.2f\n", r.threads, r.seconds,
                results[0].seconds / (r.seconds > 0 ? r.seconds : 1), r.nodes, r.splits,
                r.samples ? double(r.busy) / double(r.samples) : 0.0);
  return 0;
}
