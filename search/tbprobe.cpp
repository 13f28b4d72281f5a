// Tablebase probe without an access layer: nothing is registered, nothing is
// found.
#include "search/tbprobe.h"

int init_tb(const char* directories, uint64_t cacheSize) {
  (void)directories;
  (void)cacheSize;
  return 0;
}

int probe_tb(const Board& board, int* score, int ply) {
  (void)board;
  (void)score;
  (void)ply;
  return 0;
}
