// Set-up and the fixed-depth search of one position shared by bench and
// smpbench.
#pragma once

#include <chrono>
#include <cstdio>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "search/bitbase.h"
#include "search/eval.h"
#include "search/hash.h"
#include "search/manager.h"

// Tables, evaluation, bitbase and transposition table from the current
// options; false (with a message for a missing bitbase) if one cannot be had.
inline bool bench_setup(const char* argv0) {
  program_path = argv0;
  init_bit_scan();
  init_attack_tables();
  if (!Evaluator::init()) return false;
  if (!kpk_load(derive_path_from_program(""))) {
    std::fprintf(stderr, "Error: required bitbase files not found.\n");
    return false;
  }
  HashTable::init(options.search.hash_table_size);
  return true;
}

struct BenchSearch {
  Move move = NullMove;
  Statistics stats;
  double seconds = 0;
  char text[8] = {};  // the move in coordinates, "none" for no move
};

// Searches fen to depth from empty tables; false for a bad position.
inline bool bench_search(SearchManager& manager, const char* fen, int depth, BenchSearch& out) {
  Board board;
  if (!read_fen(board, fen)) {
    std::fprintf(stderr, "bad position %s\n", fen);
    return false;
  }
  manager.clearHashTables();
  auto start = std::chrono::steady_clock::now();
  out.move = manager.findBestMove(board, FixedDepth, 0, 0, depth, 0, 0, out.stats, TalkQuiet);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (IsNull(out.move))
    std::snprintf(out.text, sizeof out.text, "none");
  else
    uci_image(out.move, out.text);
  return true;
}
