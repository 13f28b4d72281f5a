// perft DEPTH [FEN]: counts the leaf nodes of the legal move tree from the
// position (the initial position when no FEN is given) with the engine's move
// generators. The count alone is the last line of standard output; the time
// and nodes per second go to the error stream.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/attacks.h"
#include "core/board.h"
#include "tools/perft_count.h"

namespace {

// Deep enough for any count that finishes; keeps the recursion bounded.
constexpr int MaxPerftDepth = 20;

int usage() {
  std::cerr << "usage: perft DEPTH [FEN]   (DEPTH 0.." << MaxPerftDepth << ")" << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  char* end = nullptr;
  const long depth = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || depth < 0 || depth > MaxPerftDepth) return usage();

  init_bit_scan();
  init_attack_tables();

  Board board;
  if (argc > 2) {
    // The FEN may come as one argument or as its separate fields.
    std::string fen = argv[2];
    for (int i = 3; i < argc; ++i) fen += std::string(" ") + argv[i];
    if (!read_fen(board, fen.c_str())) {
      std::cerr << "perft: invalid FEN: " << fen << std::endl;
      return 1;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  const uint64_t nodes = perft_count(board, int(depth));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  char line[128];
  std::snprintf(line, sizeof line, "perft %ld: %.3f s, %.0f nodes per second", depth, seconds,
                seconds > 0 ? double(nodes) / seconds : 0.0);
  std::cerr << line << std::endl;
  std::cout << nodes << std::endl;
  return 0;
}
