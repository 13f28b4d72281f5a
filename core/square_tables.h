// For constant tables by square: MORVEK_SQ64(F) expands to F(0), F(1), ...,
// F(63), so a table of 64 entries is written as {MORVEK_SQ64(f)} with a
// constexpr function f and stays constant-initialised. Include it in .cpp
// files only, and #undef both names after the tables.
#pragma once

#define MORVEK_ROW8(F, r)                                                                           \
  F(r * 8 + 0), F(r * 8 + 1), F(r * 8 + 2), F(r * 8 + 3), F(r * 8 + 4), F(r * 8 + 5), F(r * 8 + 6), \
      F(r * 8 + 7)
#define MORVEK_SQ64(F)                                                                           \
  MORVEK_ROW8(F, 0), MORVEK_ROW8(F, 1), MORVEK_ROW8(F, 2), MORVEK_ROW8(F, 3), MORVEK_ROW8(F, 4), \
      MORVEK_ROW8(F, 5), MORVEK_ROW8(F, 6), MORVEK_ROW8(F, 7)
