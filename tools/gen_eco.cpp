// gen_eco [ECO_PGN [OUTPUT]]: writes the ECO table (frontend/eco_table.cpp)
// from a PGN file of ECO opening lines, by default the eco.pgn of
// pgn-extract (/usr/share/pgn-extract/eco.pgn, Debian package pgn-extract).
//
// Each line is replayed on our own board, so the table's hash codes always
// match our hash-code tables; run it again whenever those change. The output
// goes to OUTPUT, or to standard output.
//
// The table keeps 794 of the lines:
//   - every ECO code with its first line (the most general position of the
//     code), so that all 500 codes from A00 to E99 occur;
//   - A00, the catch-all of irregular first moves, its first 12 lines;
//   - a second line for the codes that the data divides most finely (most
//     lines first, ties in code order), until the table has 794 rows.
// Lines whose position another kept line already reaches are passed over, so
// that every hash occurs once, unless a code has no other line. The name is
// the Opening tag, followed by ", " and the Variation tag when there is one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/attacks.h"
#include "core/board.h"
#include "core/notation.h"
#include "frontend/pgn.h"

namespace {

constexpr int RowTarget = 794;
constexpr int A00Rows = 12;
constexpr int RowsPerCode = 2;  // for every code but A00

const char* const DefaultInput = "/usr/share/pgn-extract/eco.pgn";

struct Line {
  int index = 0;  // position in the file
  std::string code, opening, variation;
  std::vector<std::string> moves;
  uint64_t hash = 0;
};

// Reads the file's games with the engine's own PGN reader.
std::vector<Line> read_lines(std::istream& in) {
  std::vector<Line> lines;
  PgnGameReader reader(in);
  PgnGame game;
  while (reader.next(game)) {
    Line line;
    if (!game.error.empty()) {
      std::cerr << "gen_eco: game " << lines.size() + 1 << ": " << game.error << std::endl;
      continue;
    }
    find_pgn_tag(game.tags, "ECO", line.code);
    find_pgn_tag(game.tags, "Opening", line.opening);
    find_pgn_tag(game.tags, "Variation", line.variation);
    line.moves = game.moves;
    line.index = int(lines.size());
    lines.push_back(line);
  }
  return lines;
}

// Plays the line's moves from the initial position; false when a move is not
// legal there.
bool replay(Line& line) {
  Board board;
  for (const std::string& token : line.moves) {
    const Move move = text_to_legal_move(board, token.c_str());
    if (IsNull(move)) {
      std::cerr << "gen_eco: " << line.code << " \"" << line.opening << "\": move " << token
                << " is not legal" << std::endl;
      return false;
    }
    board.doMove(move);
  }
  if (line.moves.empty()) return false;
  line.hash = board.hashCode();
  return true;
}

std::string c_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string name_of(const Line& line) {
  return line.variation.empty() ? line.opening : line.opening + ", " + line.variation;
}

}  // namespace

int main(int argc, char** argv) {
  const char* inputPath = argc > 1 ? argv[1] : DefaultInput;
  std::ifstream in(inputPath);
  if (!in) {
    std::cerr << "gen_eco: cannot open " << inputPath << std::endl;
    return 1;
  }
  init_bit_scan();
  init_attack_tables();

  std::vector<Line> all = read_lines(in);
  std::vector<Line> lines;
  for (Line& line : all)
    if (!line.code.empty() && replay(line)) lines.push_back(line);

  // Lines by code, in file order; codes in ECO order.
  std::map<std::string, std::vector<const Line*>> byCode;
  for (const Line& line : lines) byCode[line.code].push_back(&line);

  std::set<int> kept;         // indexes into lines
  std::set<uint64_t> hashes;  // positions already reached by a kept line
  std::map<std::string, int> perCode;
  auto keep = [&](const Line* line) {
    kept.insert(int(line - lines.data()));
    hashes.insert(line->hash);
    ++perCode[line->code];
  };
  // The next line of the code that reaches a new position, or null.
  auto next_new = [&](const std::string& code) -> const Line* {
    for (const Line* line : byCode[code])
      if (!kept.count(int(line - lines.data())) && !hashes.count(line->hash)) return line;
    return nullptr;
  };

  for (auto& entry : byCode) {
    const Line* line = next_new(entry.first);
    keep(line ? line : entry.second.front());
  }
  while (perCode["A00"] < A00Rows) {
    const Line* line = next_new("A00");
    if (!line) break;
    keep(line);
  }
  std::vector<std::string> codes;
  for (auto& entry : byCode)
    if (entry.first != "A00") codes.push_back(entry.first);
  std::stable_sort(codes.begin(), codes.end(), [&](const std::string& a, const std::string& b) {
    return byCode[a].size() > byCode[b].size();
  });
  for (const std::string& code : codes) {
    if (int(kept.size()) >= RowTarget) break;
    if (perCode[code] >= RowsPerCode) continue;
    if (const Line* line = next_new(code)) keep(line);
  }

  std::vector<const Line*> rows;
  for (int i : kept) rows.push_back(&lines[size_t(i)]);
  std::stable_sort(rows.begin(), rows.end(), [](const Line* a, const Line* b) { return a->code < b->code; });

  std::ostringstream out;
  out << "// ECO opening positions keyed by our hash codes, in ECO-code order.\n"
         "//\n"
         "// Generated by tools/gen_eco.cpp; do not edit. Generate it again whenever the\n"
         "// hash-code tables change:\n"
         "//   gen_eco /usr/share/pgn-extract/eco.pgn frontend/eco_table.cpp\n"
         "//\n"
         "// Source: eco.pgn of pgn-extract (Debian package pgn-extract), licensed\n"
         "// GPL-3.0-or-later, Copyright 1994-2018 David J. Barnes; its original\n"
         "// compilation is credited to Ewart Shaw, Franz Hemmer and others.\n"
         "// https://www.cs.kent.ac.uk/~djb/pgn-extract/\n"
         "#include \"frontend/eco.h\"\n"
         "\n"
         "const EcoRecord eco_table[] = {\n";
  for (const Line* row : rows) {
    char hash[24];
    std::snprintf(hash, sizeof hash, "0x%016llxULL", (unsigned long long)row->hash);
    out << "    {\"" << row->code << "\", " << hash << ", " << c_string(name_of(*row)) << "},\n";
  }
  out << "    {nullptr, 0, nullptr},\n"
         "};\n"
         "\n"
         "const int eco_table_rows = "
      << rows.size() << ";\n";

  if (argc > 2) {
    std::ofstream file(argv[2], std::ios::out | std::ios::trunc);
    file << out.str();
    file.close();
    if (!file) {
      std::cerr << "gen_eco: cannot write " << argv[2] << std::endl;
      return 1;
    }
  } else {
    std::cout << out.str();
  }
  std::cerr << "gen_eco: " << rows.size() << " rows from " << lines.size() << " of " << all.size()
            << " lines, " << byCode.size() << " codes" << std::endl;
  return 0;
}
