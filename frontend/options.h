// The settings record and the reader of the settings files "morvek.rc".
//
// The record is filled in layers, each overriding the one before: defaults,
// "morvek.rc" next to the program, "morvek.rc" in $HOME, the command line,
// then protocol commands. The search reads only the copy it takes at its
// start; the record is written on the main thread between searches and, by
// the few option commands that may arrive during a search, by the input-line
// handler (frontend/globals.h says which and why that is safe).
#pragma once

#include <cstdint>
#include <string>

// Threads the engine searches with, whatever the source of the setting.
constexpr int MinThreads = 1;
constexpr int MaxThreads = 32;

// Every field is named after its settings key: `search.ncpus` is the field
// `ncpus` of the group `search`. Keys with a third word keep it in the field
// name (`learning.score_learning.minDepth` -> `score_learning_minDepth`).
// Flags are ints holding 0 or 1; sizes are byte counts.
struct Options {
  struct Book {
    int selectivity = 0;
    int random = 0;
    int book_enabled = 1;
  } book;

  struct Search {
    int null_depth_reduction[2] = {2, 3};  // first and second reduction, in plies
    int checks_in_qsearch = 1;
    int history_pruning = 1;              // accepted and kept, not consulted
    uint64_t hash_table_size = 33554432;  // 32 MiB
    int can_resign = 1;
    int resign_threshold = -500;
    int use_tablebases = 1;
    uint64_t tb_cache_size = 1048576;  // 1 MiB
    int multipv = 1;                   // no settings key: UCI MultiPV only
    std::string tablebase_location;    // empty: "TB" next to the program
    int ncpus = 1;
  } search;

  // The two thresholds hold stored units: a file value v is kept as v * 64 / 100.
  struct Learning {
    int position_learning = 1;
    int position_learning_threshold = 33;
    int position_learning_minDepth = 7;
    int score_learning = 1;
    int score_learning_horizon = 5;
    int score_learning_threshold = 33;
    int score_learning_minDepth = 7;
    int result_learning = 1;
  } learning;

  struct Log {
    int enabled = 1;
    int append = 0;
    std::string pathName;  // empty: "morvek.log" next to the program
  } log;

  int store_games = 1;
  std::string game_pathname;  // empty: "games.pgn" next to the program

  // Reads one settings file into the record: 0 when it was opened, -1 when
  // it could not be. Bad lines draw a warning and are skipped.
  int read_file(const char* path);

  // Applies one key and value; an unknown key or a bad value draws a warning
  // on the error stream and changes nothing.
  void set_option(const char* key, const char* value);
};

// ---------------------------------------------------------------------------
// The option table: every setting that the settings file, UCI "setoption" or
// xboard "option" changes, with its key, its type, the field it sets and how
// the protocols offer it. The UCI "option name" list is written in table
// order.

enum class OptionType {
  Flag,  // int 0/1
  Int,
  Size,        // uint64_t byte count
  Threshold,   // int in stored units (file value * 64 / 100)
  Text,        // std::string
  Reductions,  // int[2]: "N" or "N,M"
  Threads,     // int, clamped to MinThreads..MaxThreads
};

// What setting a UCI option does beside storing its value.
enum class UciEffect { None, ResizeHash, Ponder, EnableTablebases, ResetMultiPv, SetThreads };

struct OptionDef {
  const char* key;  // settings-file key; null: no key (set by a protocol only)
  OptionType type;
  void* (*field)(Options& record);  // the field it sets; null: no field of the record
  const char* uciName;              // null: not a UCI option
  const char* uciType;              // "spin", "check" or "string"
  int uciDefault, uciMin, uciMax;   // spin: the range (a check's default is uciDefault 0/1)
  uint64_t uciUnit;                 // bytes per unit of a spin that sets a Size
  bool uciRefuseOutOfRange;         // true: a spin value outside the range is ignored, not clamped
  UciEffect uciEffect;
  bool xboard;  // accepted by xboard "option KEY=VALUE"
};

extern const OptionDef option_table[];
extern const int option_table_size;

// The entry with this settings key, or null.
const OptionDef* find_option_key(const char* key);

// Stores the program path, reads "morvek.rc" next to the program and then in
// $HOME, and sets learn_file_name.
void init_options(const char* programPath);

// Value parsers shared with the command line and the protocol commands. Each
// leaves the field unchanged and warns (naming the key) when the value does
// not convert.
//   int:  decimal, leading blanks and a sign allowed, stops at the first
//         non-digit ("12abc" is 12); values outside the int range fail.
//   size: an int with an optional last-character suffix K, M or G (either
//         case), multiplied in 64 bits.
//   bool: exactly "true" or "false".
void parse_int_option(const char* key, int& field, const char* value);
void parse_size_option(const char* key, uint64_t& field, const char* value);
void parse_bool_option(const char* key, int& field, const char* value);

// Clamps a thread count to MinThreads..MaxThreads.
inline int clamp_thread_count(long long n) {
  return n < MinThreads ? MinThreads : n > MaxThreads ? MaxThreads : int(n);
}
