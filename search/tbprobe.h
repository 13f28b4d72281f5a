// Endgame tablebase probe. Until a tablebase access layer is built in, no
// table is ever registered: init_tb answers 0 (so tb_men stays 0) and every
// probe finds nothing.
#pragma once

#include <cstdint>
#include <string>

class Board;

// Registers the tables found in a list of directories (separated by ",", ";"
// or ":") and sets up a block cache of cacheSize bytes. Returns the largest
// number of men of the registered tables, 0 when none was found.
int init_tb(const char* directories, uint64_t cacheSize);
inline int init_tb(const std::string& directories, uint64_t cacheSize) {
  return init_tb(directories.c_str(), cacheSize);
}

// Looks the position up: 1 with a search score stored through score (a win is
// at most 9998 - ply, a loss at least ply - 10000), 0 when no table answers.
int probe_tb(const Board& board, int* score, int ply);
