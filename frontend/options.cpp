// The settings record, its value parsers and the settings-file reader.
#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "frontend/globals.h"
#include "frontend/text.h"

namespace {

// A settings line holds at most this many characters (plus its newline).
constexpr int MaxSettingsLine = 255;

void warn_integer(const char* key) {
  std::cerr << "warning: invalid value for option " << key << " (expected integer)" << std::endl;
}

void warn_bool(const char* key) {
  std::cerr << "warning: invalid value for option " << key << " (expected 'true' or 'false')"
            << std::endl;
}

// Stores a threshold read from a file in its stored units (v * 64 / 100,
// truncated toward zero); 64-bit so that large values cannot overflow.
void parse_threshold(const char* key, int& field, const char* value) {
  int v;
  if (!parse_decimal(value, v)) {
    warn_integer(key);
    return;
  }
  field = int((long long)v * 64 / 100);
}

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
  std::string key = eq ? std::string(line, eq) : std::string(line);
  std::string value;
  if (eq) {
    const char* v = eq + 1;
    const char* end = v;
    while (*end != '\0' && !std::isspace((unsigned char)*end)) ++end;
    value.assign(v, end);
  }
  if (!key.empty()) record.set_option(key.c_str(), value.c_str());
}

}  // namespace

void parse_int_option(const char* key, int& field, const char* value) {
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
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'k': case 'K': multiplier = 1024; break;
      case 'm': case 'M': multiplier = 1048576; break;
      case 'g': case 'G': multiplier = 1073741824; break;
      default: break;
    }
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

void parse_bool_option(const char* key, int& field, const char* value) {
  if (std::strcmp(value, "true") == 0) {
    field = 1;
  } else if (std::strcmp(value, "false") == 0) {
    field = 0;
  } else {
    warn_bool(key);
  }
}

void Options::set_option(const char* key, const char* value) {
  auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
  if (is("log.enabled")) {
    parse_bool_option(key, log.enabled, value);
  } else if (is("log.append")) {
    parse_bool_option(key, log.append, value);
  } else if (is("log.pathName")) {
    log.pathName = value;
  } else if (is("store_games")) {
    parse_bool_option(key, store_games, value);
  } else if (is("game_pathname")) {
    game_pathname = value;
  } else if (is("book.book_enabled")) {
    parse_bool_option(key, book.book_enabled, value);
  } else if (is("book.selectivity")) {
    parse_int_option(key, book.selectivity, value);
  } else if (is("book.random")) {
    parse_int_option(key, book.random, value);
  } else if (is("learning.score_learning")) {
    parse_bool_option(key, learning.score_learning, value);
  } else if (is("learning.score_learning.horizon")) {
    parse_int_option(key, learning.score_learning_horizon, value);
  } else if (is("learning.score_learning.threshold")) {
    parse_threshold(key, learning.score_learning_threshold, value);
  } else if (is("learning.score_learning.minDepth")) {
    parse_int_option(key, learning.score_learning_minDepth, value);
  } else if (is("learning.result_learning")) {
    parse_bool_option(key, learning.result_learning, value);
  } else if (is("learning.position_learning")) {
    parse_bool_option(key, learning.position_learning, value);
  } else if (is("learning.position_learning.threshold")) {
    parse_threshold(key, learning.position_learning_threshold, value);
  } else if (is("learning.position_learning.minDepth")) {
    parse_int_option(key, learning.position_learning_minDepth, value);
  } else if (is("search.null_depth_reduction")) {
    parse_null_depth_reduction(key, search.null_depth_reduction, value);
  } else if (is("search.checks_in_qsearch")) {
    parse_int_option(key, search.checks_in_qsearch, value);
  } else if (is("search.history_pruning")) {
    parse_bool_option(key, search.history_pruning, value);
  } else if (is("search.can_resign")) {
    parse_bool_option(key, search.can_resign, value);
  } else if (is("search.resign_threshold")) {
    parse_int_option(key, search.resign_threshold, value);
  } else if (is("search.hash_table_size")) {
    parse_size_option(key, search.hash_table_size, value);
  } else if (is("search.use_tablebases")) {
    parse_bool_option(key, search.use_tablebases, value);
  } else if (is("search.tb_cache_size")) {
    parse_size_option(key, search.tb_cache_size, value);
  } else if (is("search.tablebase_location")) {
    search.tablebase_location = value;
  } else if (is("search.ncpus")) {
    // The thread pool holds at most MaxThreads threads and needs one.
    int n = search.ncpus;
    parse_int_option(key, n, value);
    search.ncpus = clamp_thread_count(n);
  } else {
    std::cerr << "warning: unrecognized option name: " << key << std::endl;
  }
}

int Options::read_file(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[MaxSettingsLine + 2];  // the line, its newline and the terminator
  int lineNumber = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++lineNumber;
    size_t len = std::strlen(line);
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
      continue;
    }
    apply_line(*this, line);
  }
  std::fclose(file);
  return 0;
}

void init_options(const char* programPath) {
  program_path = programPath ? programPath : "";
  options.read_file(derive_path_from_program("morvek.rc").c_str());
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    std::string homeFile(home);
    // A HOME without a final "/" still names a directory.
    if (homeFile.back() != '/') homeFile += '/';
    homeFile += "morvek.rc";
    options.read_file(homeFile.c_str());
  }
  learn_file_name = derive_path_from_program("morvek.lrn");
}
