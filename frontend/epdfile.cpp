// The "eval" command: reads the first valid FEN position of a file and
// prints its static evaluation, with the tablebase score and the bitbase
// score beside it when the tablebases hold the position. The file is read
// line by line like an EPD suite (frontend/epd_internal.h); a line that is
// no FEN is reported and skipped.
#include "frontend/epdfile.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/board.h"
#include "frontend/epd_internal.h"
#include "frontend/options.h"
#include "frontend/protocol.h"
#include "search/eval.h"
#include "search/tbprobe.h"

void evaluate_file(const char* line) {
  const std::string fileName = std::strlen(line) > 5 ? line + 5 : "";
  std::ifstream in;
  struct stat st;
  if (!fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) in.open(fileName);
  if (!in.is_open()) {
    out_text("File not found, or bad format.\n");
    return;
  }
  // The first valid position of the file; lines before it that are not FEN
  // are reported and skipped.
  Board board;
  bool found = false;
  int lineNumber = 0;
  std::string text;
  int got;
  while ((got = read_line(in, text, MaxEpdLine)) > 0) {
    ++lineNumber;
    if (is_blank_line(text)) continue;
    std::istringstream fen(text.substr(text.find_first_not_of(" \t\v\f")));
    Board candidate;
    if (got == 1 && (fen >> candidate) && !fen.bad()) {
      board = candidate;
      found = true;
      break;
    }
    std::cerr << "bad FEN in line " << lineNumber << " of " << fileName << std::endl;
  }
  if (!found) {
    out_text("File not found, or bad format.\n");
    return;
  }

  std::string report;
  int score = 0;
  if (options.search.use_tablebases && probe_tb(board, &score, 0)) {
    report += "score = " + score_text(score) + " (from tablebases)\n";
    const int kpk = board.kpkScore();
    if (kpk != NoScore) report += "bitbase score=" + score_text(kpk) + "\n";
  }
  if (board.isStaticDraw()) report += "position evaluates to draw (statically)\n";
  Evaluator evaluator;
  report += "score = " + score_text(evaluator.evaluateFull(board)) + "\n";
  out_text(report.c_str());
}
