// The settings record, its value parsers and the settings-file reader.
#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "frontend/datafiles.h"
#include "frontend/globals.h"
#include "frontend/text.h"

namespace {

// A settings line holds at most this many characters (plus its newline).
constexpr int MaxSettingsLine = 255;

void warn_integer(const char* key) {
  std::cerr << "warning: invalid value for option " << key << " (expected integer)" << std::endl;
}

void warn_bool(const char* key) {
  std::cerr << "warning: invalid value for option " << key << " (expected 'true' or 'false')" << std::endl;
}

// Stores a threshold read from a file in its stored units (v * 64 / 100,
// truncated toward zero); 64-bit so that large values cannot overflow.
void parse_threshold(const char* key, int& field, const char* value) {
  int v;
  if (!parse_decimal(value, v)) {
    warn_integer(key);
    return;
  }
  // 150 is stored as 96 (9600 / 100), and -33 as -21 (-2112 / 100, fraction dropped).
  field = int((long long)v * 64 / 100);
}

// Takes one number or two separated by a comma: "3" sets both entries to 3, "3,4" sets them to 3
// and 4. With a comma each half is parsed by itself, so a half that is rejected gets its own
// warning and leaves its entry alone while the other is still stored.
void parse_null_depth_reduction(const char* key, int* reductions, const char* value) {
  const char* comma = std::strchr(value, ',');
  if (comma == nullptr) {
    parse_int_option(key, reductions[0], value);
    reductions[1] = reductions[0];
    return;
  }
  std::string first(value, comma);
  parse_int_option(key, reductions[0], first.c_str());
  parse_int_option(key, reductions[1], comma + 1);
}

// Splits one settings line into key and value and applies it. The key runs
// from the first non-blank character to the first "=" (blanks inside it
// count); the value runs from after the "=" to the first white space.
void apply_line(Options& record, const char* line) {
  while (*line != '\0' && std::isspace((unsigned char)*line)) ++line;
  if (*line == '\0' || *line == '#') return;
  const char* eq = std::strchr(line, '=');
  // Without "=" the rest of the line is the key and the value stays empty: a Flag key then draws a
  // warning and keeps its setting, while a Text key is set to the empty string.
  std::string key = eq ? std::string(line, eq) : std::string(line);
  std::string value;
  if (eq) {
    // In "a = b" the value is empty, because a blank follows the "=" directly, and the key is "a "
    // with its blank, which matches no table row. Anything after the first white space that
    // follows the value is ignored.
    const char* v = eq + 1;
    const char* end = v;
    while (*end != '\0' && !std::isspace((unsigned char)*end)) ++end;
    value.assign(v, end);
  }
  if (!key.empty()) record.set_option(key.c_str(), value.c_str());
}

}  // namespace

void parse_int_option(const char* key, int& field, const char* value) {
  // Parsed into a local first, so that a rejected value leaves the field as it was; the Threads
  // case of set_option relies on this.
  int v;
  if (!parse_decimal(value, v)) {
    warn_integer(key);
    return;
  }
  field = v;
}

void parse_size_option(const char* key, uint64_t& field, const char* value) {
  std::string digits(value);
  int64_t multiplier = 1;
  // back() must not be called on an empty string.
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'k':
      case 'K':
        multiplier = 1024;
        break;
      case 'm':
      case 'M':
        multiplier = 1048576;
        break;
      case 'g':
      case 'G':
        multiplier = 1073741824;
        break;
      default:
        break;
    }
    // A multiplier other than 1 also tells that a suffix was seen, which has to go before the
    // number is parsed: "32M" becomes "32" and then 32 * 1048576 = 33554432.
    if (multiplier != 1) digits.pop_back();
  }
  int v;
  if (!parse_decimal(digits.c_str(), v)) {
    warn_integer(key);
    return;
  }
  // An int times at most 2^30 fits in 64 bits; negative sizes keep their
  // sign bits, as the callers expect.
  field = uint64_t(int64_t(v) * multiplier);
}

// The match is exact, including case: "True" or "1" draws the warning and the field keeps its
// value.
void parse_bool_option(const char* key, int& field, const char* value) {
  if (std::strcmp(value, "true") == 0) {
    field = 1;
  } else if (std::strcmp(value, "false") == 0) {
    field = 0;
  } else {
    warn_bool(key);
  }
}

namespace {

// Drops the type of a field so that all table rows can share one accessor signature. The row's
// OptionType is then the only record of that type, and set_option casts back by it, so the two
// must agree. For an array the address is that of its first element, which the Reductions case
// uses as an int pointer.
template <typename T>
void* at(T& field) {
  return &field;
}

constexpr uint64_t MiB = 1048576;

}  // namespace

// UCI options first, in the order "uci" lists them.
const OptionDef option_table[] = {
    {"search.hash_table_size", OptionType::Size, [](Options& o) { return at(o.search.hash_table_size); },
     "Hash", "spin", 32, 4, 1000, MiB, false, UciEffect::ResizeHash, true},
    {nullptr, OptionType::Flag, nullptr, "Ponder", "check", 0, 0, 0, 0, false, UciEffect::Ponder, false},
    {"search.tablebase_location", OptionType::Text,
     [](Options& o) { return at(o.search.tablebase_location); }, "NalimovPath", "string", 0, 0, 0, 0, false,
     UciEffect::EnableTablebases, false},
    {"search.tb_cache_size", OptionType::Size, [](Options& o) { return at(o.search.tb_cache_size); },
     "NalimovCache", "spin", 1, 1, 32, MiB, false, UciEffect::None, false},
    {nullptr, OptionType::Int, [](Options& o) { return at(o.search.multipv); }, "MultiPV", "spin", 1, 1,
     MaxMultiPvLines, 0, false, UciEffect::ResetMultiPv, false},
    {"book.book_enabled", OptionType::Flag, [](Options& o) { return at(o.book.book_enabled); }, "OwnBook",
     "check", 1, 0, 0, 0, false, UciEffect::None, false},
    {"search.ncpus", OptionType::Threads, [](Options& o) { return at(o.search.ncpus); }, "Threads", "spin", 1,
     MinThreads, MaxThreads, 0, true, UciEffect::SetThreads, false},
#define FILE_OPTION(key, type, field)                                                                   \
  {                                                                                                     \
    key, OptionType::type, [](Options& o) { return at(o.field); }, nullptr, nullptr, 0, 0, 0, 0, false, \
        UciEffect::None, false                                                                          \
  }
    FILE_OPTION("log.enabled", Flag, log.enabled),
    FILE_OPTION("log.append", Flag, log.append),
    FILE_OPTION("log.pathName", Text, log.pathName),
    FILE_OPTION("store_games", Flag, store_games),
    FILE_OPTION("game_pathname", Text, game_pathname),
    FILE_OPTION("book.selectivity", Int, book.selectivity),
    FILE_OPTION("book.random", Int, book.random),
    FILE_OPTION("learning.score_learning", Flag, learning.score_learning),
    FILE_OPTION("learning.score_learning.horizon", Int, learning.score_learning_horizon),
    FILE_OPTION("learning.score_learning.threshold", Threshold, learning.score_learning_threshold),
    FILE_OPTION("learning.score_learning.minDepth", Int, learning.score_learning_minDepth),
    FILE_OPTION("learning.result_learning", Flag, learning.result_learning),
    FILE_OPTION("learning.position_learning", Flag, learning.position_learning),
    FILE_OPTION("learning.position_learning.threshold", Threshold, learning.position_learning_threshold),
    FILE_OPTION("learning.position_learning.minDepth", Int, learning.position_learning_minDepth),
    FILE_OPTION("search.null_depth_reduction", Reductions, search.null_depth_reduction),
    FILE_OPTION("search.checks_in_qsearch", Int, search.checks_in_qsearch),
    FILE_OPTION("search.history_pruning", Flag, search.history_pruning),
    {"search.can_resign", OptionType::Flag, [](Options& o) { return at(o.search.can_resign); }, nullptr,
     nullptr, 0, 0, 0, 0, false, UciEffect::None, true},
    FILE_OPTION("search.resign_threshold", Int, search.resign_threshold),
    FILE_OPTION("search.use_tablebases", Flag, search.use_tablebases),
#undef FILE_OPTION
};
// Counts every row, including those without a settings key, so code that walks the table by this
// size must expect null keys.
const int option_table_size = int(sizeof option_table / sizeof option_table[0]);

// An exact, case-sensitive search from the top. Rows with a null key are passed over, which does
// more than protect strcmp: the "Ponder" row has no field accessor, and callers invoke def->field
// without testing it, so they must never be handed that row.
const OptionDef* find_option_key(const char* key) {
  for (const OptionDef& def : option_table) {
    if (def.key && std::strcmp(def.key, key) == 0) return &def;
  }
  return nullptr;
}

void Options::set_option(const char* key, const char* value) {
  const OptionDef* def = find_option_key(key);
  if (!def) {
    std::cerr << "warning: unrecognized option name: " << key << std::endl;
    return;
  }
  void* field = def->field(*this);
  // The type chooses both the parser and the cast of the untyped pointer; a new OptionType needs a
  // case here, or its settings would be accepted and silently ignored.
  switch (def->type) {
    case OptionType::Flag:
      parse_bool_option(key, *static_cast<int*>(field), value);
      break;
    case OptionType::Int:
      parse_int_option(key, *static_cast<int*>(field), value);
      break;
    case OptionType::Size:
      parse_size_option(key, *static_cast<uint64_t*>(field), value);
      break;
    case OptionType::Threshold:
      parse_threshold(key, *static_cast<int*>(field), value);
      break;
    case OptionType::Text:
      *static_cast<std::string*>(field) = value;
      break;
    case OptionType::Reductions:
      parse_null_depth_reduction(key, static_cast<int*>(field), value);
      break;
    case OptionType::Threads: {
      // The thread pool holds at most MaxThreads threads and needs one.
      int& threads = *static_cast<int*>(field);
      // Starts from the current count, so a value that does not parse leaves the count unchanged
      // apart from the clamp.
      int n = threads;
      parse_int_option(key, n, value);
      threads = clamp_thread_count(n);
      break;
    }
  }
}

// Returns -1 when the file cannot be opened and 0 otherwise, whatever its lines contain; bad lines
// only cause warnings. Lines apply in file order, so the last valid setting of a key wins.
int Options::read_file(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[MaxSettingsLine + 2];  // the line, its newline and the terminator
  int lineNumber = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++lineNumber;
    size_t len = std::strlen(line);
    // fgets stores at most 256 characters here, so a line of 255 still arrives with its newline. A
    // shorter text without one is the file's last line and is applied like the others; 256
    // characters without a newline mean the line is too long.
    if (len > 0 && line[len - 1] == '\n') {
      line[--len] = '\0';
    } else if (len > MaxSettingsLine) {
      // No newline within the buffer: skip the rest of the line and go on,
      // so that one bad line costs only itself.
      int c;
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
      std::cerr << "warning: line " << lineNumber << " of settings file " << path
                << " is too long and was skipped" << std::endl;
      // Skips apply_line, so that a cut-off value is never stored.
      continue;
    }
    apply_line(*this, line);
  }
  std::fclose(file);
  return 0;
}

// Reads up to two settings files into the same record. The one in HOME comes second, so its
// settings override those of the first, and keys it does not name keep their values.
void init_options(const char* programPath) {
  program_path = programPath ? programPath : "";
  const std::string first = find_data_file("morvek.rc");
  // The result is ignored on purpose of the flow: a file that cannot be opened changes nothing,
  // and the settings stay as they are.
  options.read_file(first.c_str());
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    std::string homeFile(home);
    // A HOME without a final "/" still names a directory.
    if (homeFile.back() != '/') homeFile += '/';
    homeFile += "morvek.rc";
    // The program's directory may be HOME itself: one file is read once.
    std::error_code ec;
    // With an error code the call does not throw and returns false on failure. A missing file
    // therefore leads to read_file, which returns -1 and changes nothing.
    if (!std::filesystem::equivalent(first, homeFile, ec)) options.read_file(homeFile.c_str());
  }
  learn_file_name = derive_path_from_program("morvek.lrn");
}
