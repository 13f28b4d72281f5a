// The EPD test runner.
#include "frontend/epdtest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/board.h"
#include "core/notation.h"
#include "frontend/epd_internal.h"
#include "frontend/globals.h"
#include "frontend/options.h"
#include "frontend/pgn.h"
#include "frontend/protocol.h"
#include "frontend/timectl.h"
#include "frontend/text.h"
#include "search/manager.h"

int read_line(std::istream& in, std::string& line, size_t max) {
  line.clear();
  if (in.peek() == EOF) return in.bad() ? -1 : 0;
  bool tooLong = false;
  int c;
  while ((c = in.get()) != EOF && c != '\n') {
    if (line.size() < max)
      line += char(c);
    else
      tooLong = true;
  }
  if (in.bad()) return -1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return tooLong ? 2 : 1;
}

bool is_blank_line(const std::string& line) {
  for (char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string score_text(int score) {
  std::ostringstream out;
  print_score(score, out);
  return out.str();
}

namespace {

// Guards the bookkeeping of test_post and test_terminate, which several
// search threads may run.
std::mutex epd_lock;

// Longest move text of a "bm" or "am" operand; a longer word is cut and its
// rest read as the next move.
constexpr size_t MaxSolutionText = 10;
// Searches per position: each one excludes the moves found before it.
constexpr int MaxMovesPerPosition = SearchManager::MaxExcluded + 1;
// A solution scored above this (9800: a mate within 199 plies) counts as
// found at every depth, however little time the iteration took.
constexpr int SolvedByMateScore = MateScore - 200;

std::string san_text(const Board& board, Move move) {
  char text[16];
  san_image(board, move, text);
  return text;
}

bool is_solution(Move move) {
  for (int i = 0; i < epd_solution_count; ++i)
    if (MovesEqual(move, epd_solutions[i])) return true;
  return false;
}

// Whether an iteration's move counts as solving the position.
bool passes(Move move) { return epd_avoid ? !MovesEqual(move, epd_solutions[0]) : is_solution(move); }

// The bookkeeping that the thinking output and the termination test share.
void note_result(const Statistics& s) {
  const Move move = s.bestLine[0];
  // Without a best move (no iteration finished yet) there is nothing to judge.
  if (IsNull(move)) return;
  const uint64_t nodes = stat_load(s.nodes);
  // The termination test sees the same result at every time check until the
  // next iteration; it is one iteration.
  const bool repeated = epd_iteration_count > 0 &&
                        MovesEqual(epd_iterations[epd_iteration_count - 1].move, move) &&
                        epd_iterations[epd_iteration_count - 1].depth == s.depth - 1 &&
                        epd_iterations[epd_iteration_count - 1].value == s.value;
  if (!repeated && epd_iteration_count < EpdMaxIterations)
    epd_iterations[epd_iteration_count++] = EpdIteration{move, s.value, s.elapsedTime, s.depth - 1, nodes};

  if (epd_avoid) {
    if (MovesEqual(move, epd_solutions[0])) {
      epd_solved_time = -1;
    } else if (epd_solved_time == -1) {
      epd_solved_time = s.elapsedTime;
      epd_solved_nodes = nodes;
    }
    return;
  }
  if (!is_solution(move)) {
    epd_correct_iterations = 0;
    epd_solved_time = -1;
    return;
  }
  if (s.depth > epd_last_depth) {
    if (s.elapsedTime >= 200 || s.value > SolvedByMateScore) ++epd_correct_iterations;
    epd_last_depth = s.depth;
  }
  if (epd_correct_iterations >= epd_early_exit_count) epd_stop = 1;
  if (epd_solved_time == -1) {
    epd_solved_time = s.elapsedTime;
    epd_solved_nodes = nodes;
  }
}

// Node counts of the summary: thousands, or millions above a million.
std::string summary_node_text(uint64_t nodes) {
  char text[48];
  if (nodes > 1000000)
    std::snprintf(text, sizeof text, "%.2fM", double(nodes) / 1000000.0);
  else
    std::snprintf(text, sizeof text, "%.2fK", double(nodes) / 1000.0);
  return text;
}

// Reads the solution moves of the record into epd_solutions; false when one
// of them is not a legal move of the position.
bool read_solutions(const Board& board, const std::string& opcode, const std::string& operand) {
  bool valid = true;
  size_t i = 0;
  while (i < operand.size()) {
    if (std::isspace(static_cast<unsigned char>(operand[i]))) {
      ++i;
      continue;
    }
    std::string text;
    while (i < operand.size() && !std::isspace(static_cast<unsigned char>(operand[i])) && operand[i] != '+' &&
           text.size() < MaxSolutionText)
      text += operand[i++];
    if (i < operand.size() && operand[i] == '+') ++i;
    if (text.empty()) continue;
    const Move move = text_to_legal_move(board, text.c_str());
    if (IsNull(move))
      valid = false;
    else if (epd_solution_count < EpdMaxSolutions)
      epd_solutions[epd_solution_count++] = move;
    epd_avoid = opcode == "am" ? 1 : 0;
  }
  return valid;
}

void report_record(const char* what, const std::string& id, int lineNumber) {
  std::cerr << what << id << " (line " << lineNumber << ")" << std::endl;
}

// Where the search came to the solution it kept: the first iteration of the
// last unbroken run of solving iterations.
void add_solution_sums() {
  int i = epd_iteration_count - 1;
  while (i >= 0 && passes(epd_iterations[i].move)) --i;
  if (i < 0) return;  // solved from the first iteration on: counts as 0
  if (i + 1 < epd_iteration_count) {
    const EpdIteration& it = epd_iterations[i + 1];
    epd_sum_time += uint64_t(it.time < 0 ? 0 : it.time);
    epd_sum_nodes += it.nodes;
    epd_sum_depth += it.depth;
  } else {
    // The list filled up before the solving iterations came.
    epd_sum_time += uint64_t(epd_solved_time);
    epd_sum_nodes += epd_solved_nodes;
    epd_sum_depth += epd_iterations[epd_iteration_count - 1].depth;
  }
}

void print_summary() {
  std::string text = "\nsolution times:\n         ";
  for (int d = 0; d < 10; ++d) text += std::to_string(d) + "      ";
  text += "\n";
  char cell[32];
  text += "\n   0 |       ";
  for (int n = 1; n <= epd_solution_times.count; ++n) {
    if (n % 10 == 0) {
      std::snprintf(cell, sizeof cell, "\n% 4d |", n / 10);
      text += cell;
    }
    const int t = epd_solution_times[n - 1];
    if (t >= 0) {
      std::snprintf(cell, sizeof cell, "%6.2f ", t / 100.0);
      text += cell;
    } else {
      text += "  ***  ";
    }
  }
  text += "\n\n";
  out_text(text.c_str());

  out_printf("correct : %d/%d\n", epd_correct, epd_tested);
  if (epd_correct > 0) {
    const char* avg = epd_correct > 1 ? "avg. " : "";
    out_printf("%snodes to solution : %s\n", avg,
               summary_node_text(epd_sum_nodes / uint64_t(epd_correct)).c_str());
    out_printf("%sdepth to solution : %.2f\n", avg, double(epd_sum_depth) / epd_correct);
    out_printf("%stime to solution  : %.2f sec.\n", avg,
               double(epd_sum_time) / (double(epd_correct) * 100.0));
  }
}

}  // namespace

std::string epd_node_text(uint64_t nodes) {
  char text[48];
  if (nodes > 999999)
    std::snprintf(text, sizeof text, "%.2fM", double(nodes) / 1000000.0);
  else if (nodes >= 1000)
    std::snprintf(text, sizeof text, "%.2fK", double(nodes) / 1000.0);
  else
    std::snprintf(text, sizeof text, "%llu", (unsigned long long)nodes);
  return text;
}

void test_post(const Statistics& stats) {
  std::lock_guard<std::mutex> guard(epd_lock);
  note_result(stats);
}

int test_terminate(const Statistics& stats) {
  std::lock_guard<std::mutex> guard(epd_lock);
  note_result(stats);
  return epd_stop;
}

Move test_search(const Board& board, int depthLimit, int time, const Move* exclude, int excludeCount) {
  epd_solved_time = -1;
  Move move = NullMove;
  if (search_manager) {
    ++searching;
    move = search_manager->findBestMove(board, SearchType(int(search_type)), time, 0, depthLimit, 0, 0,
                                        current_stats, verbose ? 1 : 0, exclude, excludeCount);
    --searching;
  }
  char head[32];
  if (excludeCount == 0)
    std::snprintf(head, sizeof head, "result:");
  else
    std::snprintf(head, sizeof head, "result(%d):", excludeCount + 1);
  if (IsNull(move)) {
    // No move to judge: say why instead of printing an empty move.
    const char* why = current_stats.state == DrawnAtRoot ? "drawn position, no search made"
                      : current_stats.state == Checkmate ? "checkmate, no legal move"
                      : current_stats.state == Stalemate ? "stalemate, no legal move"
                                                         : "no move left to search";
    out_printf("%s\tnone\t(%s)", head, why);
  } else if (IsNull(current_stats.bestLine[0])) {
    // Stopped before its first iteration: the move is a guess with no score.
    out_printf("%s\t%s\tscore: none\t", head, san_text(board, move).c_str());
  } else {
    out_printf("%s\t%s\tscore: %s\t", head, san_text(board, move).c_str(),
               score_text(current_stats.displayValue).c_str());
  }
  // The suite's positions are no game: nothing of them stays in the history.
  if (game_moves) game_moves->count = 0;
  return move;
}

int do_test(const char* fileName) {
  delayed_init();
  epd_tested = 0;
  epd_correct = 0;
  epd_sum_time = 0;
  epd_sum_nodes = 0;
  epd_sum_depth = 0;
  epd_solution_times.count = 0;
  const int bookEnabled = options.book.book_enabled;
  options.book.book_enabled = 0;
  Board board;

  std::ifstream in(fileName);
  if (!in.is_open()) {
    out_text("Failed to open EPD file.\n");
    options.book.book_enabled = bookEnabled;
    return 0;
  }

  int moves = epd_moves_per_position;
  if (moves > MaxMovesPerPosition) moves = MaxMovesPerPosition;
  int status = 1;
  int lineNumber = 0;
  std::string line;
  for (;;) {
    const int got = read_line(in, line, MaxEpdLine);
    if (got == 0) break;
    ++lineNumber;
    if (got < 0) {
      out_text("Error reading EPD file.\n");
      options.book.book_enabled = bookEnabled;
      return 0;
    }
    if (got == 2) {
      report_record("error in EPD record : line too long", "", lineNumber);
      continue;
    }
    if (is_blank_line(line)) continue;

    // Blanks before the position are no part of it.
    std::istringstream text(line.substr(line.find_first_not_of(" \t\v\f")));
    EpdRecord record;
    if (!read_epd_record(text, board, record)) break;
    std::string id, comment;
    if (!record.error.empty()) {
      record.getValue("id", id);
      std::cerr << "error in EPD record " << id << ": " << record.error << " (line " << lineNumber << ")"
                << std::endl;
      continue;
    }

    // The solution moves, the id and the comment.
    epd_solution_count = 0;
    bool valid = true;
    std::string opcode, operand;
    for (int i = 0; record.getData(i, opcode, operand); ++i) {
      if (opcode == "bm" || opcode == "am") {
        if (!read_solutions(board, opcode, operand)) valid = false;
      } else if (opcode == "id") {
        id = operand;
      } else if (opcode == "c0") {
        comment = operand;
      }
    }
    if (!valid) {
      report_record("illegal or invalid solution move(s) for EPD record ", id, lineNumber);
      continue;
    }
    if (epd_solution_count == 0) {
      report_record("no solution move(s) for EPD record ", id, lineNumber);
      continue;
    }

    // The position.
    epd_solved_time = -1;
    test_mode = 1;
    std::string head = id + " ";
    if (!comment.empty()) head += comment + " ";
    if (epd_avoid) {
      head += "am " + san_text(board, epd_solutions[0]);
    } else {
      head += "bm";
      for (int i = 0; i < epd_solution_count; ++i) head += " " + san_text(board, epd_solutions[i]);
    }
    out_printf("%s\n", head.c_str());
    search_type = FixedTimeSearch;

    Move found[MaxMovesPerPosition];
    for (int k = 0; k < moves; ++k) {
      // Each search is judged on its own iterations: an early exit that the
      // one before reached must not end this one before it has begun.
      epd_iteration_count = 0;
      epd_last_depth = -1;
      epd_correct_iterations = 0;
      epd_stop = 0;
      if (search_manager) search_manager->clearHashTables();
      const Move move = test_search(board, depth_limit, fixed_time, found, k);
      if (IsNull(move)) {
        out_text("\n");
        break;
      }
      found[k] = move;
      epd_solution_times.add(epd_solved_time);
      ++epd_tested;
      const bool solved = epd_solved_time >= 0;
      if (solved) {
        out_printf("\t++ solved in %.2f sec. (%s nodes)\n", epd_solved_time / 100.0,
                   epd_node_text(epd_solved_nodes).c_str());
        ++epd_correct;
      } else {
        out_printf("\t** not solved in %.2f secs. (%s nodes)\n", current_stats.elapsedTime / 100.0,
                   epd_node_text(stat_load(current_stats.nodes)).c_str());
      }
      out_printf("%s\n", current_stats.bestLineText);
      if (solved && epd_iteration_count > 0) add_solution_sums();
      // A command that came in meanwhile ("quit", "new", a move...) stopped
      // the search; it ends the run, and the command loop runs it.
      if (num_pending > 0) break;
    }
    if (num_pending > 0) {
      status = 2;
      break;
    }
  }

  in.close();
  print_summary();
  options.book.book_enabled = bookEnabled;
  return status;
}

namespace {

// Standard output of a run sent to a file, and back to where it was.
class OutputRedirect {
 public:
  // Creates (truncates) the file; false with the system's reason when it
  // cannot be written.
  bool open(const std::string& path, std::string& reason) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      reason = std::strerror(errno);
      return false;
    }
    std::cout.flush();
    std::fflush(stdout);
    saved = ::dup(STDOUT_FILENO);
    if (saved < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
      reason = std::strerror(errno);
      if (saved >= 0) ::close(saved);
      ::close(fd);
      fd = saved = -1;
      return false;
    }
    return true;
  }

  // Puts standard output back; false with the reason when the file did not
  // take everything written to it.
  bool close(std::string& reason) {
    if (fd < 0) return true;
    std::cout.flush();
    std::fflush(stdout);
    // A write that failed (a full disk) leaves an error on the streams; it
    // concerns the file, not the console they write to again now.
    const bool streamFailed = std::ferror(stdout) != 0 || std::cout.fail();
    bool ok = true;
    if (::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS) {
      reason = std::strerror(errno);
      ok = false;
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    if (::close(fd) != 0 && ok) {
      reason = std::strerror(errno);
      ok = false;
    }
    fd = saved = -1;
    std::clearerr(stdout);
    std::cout.clear();
    if (streamFailed && ok) {
      reason = "write error";
      ok = false;
    }
    return ok;
  }

 private:
  int fd = -1;
  int saved = -1;
};

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool readable_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  std::ifstream probe(path);
  return probe.is_open();
}

}  // namespace

void run_test(const char* line, Board& board) {
  // The words after "test".
  const char* cursor = line + 4;
  if (*line == '\0' || std::strncmp(line, "test", 4) != 0 || (*cursor != '\0' && *cursor != ' ')) {
    out_text("invalid command\n");
    return;
  }
  std::vector<char> buffer(std::strlen(line) + 1);
  char* word = buffer.data();
  std::vector<std::string> words;
  while (next_word(&cursor, word)) words.push_back(word);
  int seconds = 0;
  if (words.size() < 2 || !parse_clamped_int(words[1].c_str(), seconds) || seconds < 0) {
    out_text("invalid command\n");
    return;
  }
  const std::string fileName = words[0];
  if (seconds > INT_MAX / 100) seconds = INT_MAX / 100;

  int talk = 0;
  int earlyExit = 64;
  int movesPerPosition = 1;
  std::string outputName;
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "-v") {
      ++talk;
    } else if (w == "-x" || w == "-N") {
      // A missing or unreadable number leaves the default.
      int n = 0;
      if (i + 1 < words.size() && parse_clamped_int(words[i + 1].c_str(), n)) {
        ++i;
        if (w == "-x")
          earlyExit = n;
        else
          movesPerPosition = n < 1 ? 1 : n > MaxMovesPerPosition ? MaxMovesPerPosition : n;
      }
    } else {
      outputName = w;
      break;
    }
  }

  // The suite must be readable before anything changes, and an output
  // file is created only for a run that can start.
  if (!readable_file(fileName)) {
    out_text("Failed to open EPD file.\ntest complete\n");
    return;
  }
  OutputRedirect redirect;
  if (!outputName.empty()) {
    std::string reason;
    if (same_file(outputName, fileName)) {
      out_printf("cannot write test output to %s: it is the EPD file\ntest complete\n", outputName.c_str());
      return;
    }
    if (!redirect.open(outputName, reason)) {
      out_printf("cannot create test output file %s: %s\ntest complete\n", outputName.c_str(),
                 reason.c_str());
      return;
    }
  }

  // Everything the run changes, to be put back afterwards.
  const int savedVerbose = verbose;
  const int savedSearchType = search_type;
  const int savedFixedTime = fixed_time;
  const int savedTestMode = test_mode;

  fixed_time = seconds * 100;
  epd_moves_per_position = movesPerPosition;
  epd_early_exit_count = earlyExit;
  verbose = talk;

  // A new game with book and learning off, and the run's own search callbacks.
  // The run ends analysis mode, as it does when it arrives during the
  // analysis search: "new" would otherwise start analysing.
  analyze_mode = 0;
  do_command("new", board);
  const Options savedOptions = options;
  SearchManager::PostCallback savedPost = nullptr;
  SearchManager::TerminateCallback savedTerminate = nullptr;
  if (search_manager) {
    savedPost = search_manager->postCallback;
    savedTerminate = search_manager->terminateCallback;
    search_manager->postCallback = test_post;
    search_manager->terminateCallback = test_terminate;
  }
  options.book.book_enabled = 0;
  options.learning.position_learning = 0;
  options.learning.score_learning = 0;
  options.learning.result_learning = 0;

  // However the run ends (read fault, a command cutting it short), the
  // summary covers what was done and "test complete" follows.
  do_test(fileName.c_str());

  // The output file, the options and the callbacks as they were before.
  std::string reason;
  const bool written = redirect.close(reason);
  options = savedOptions;
  if (search_manager) {
    search_manager->postCallback = savedPost;
    search_manager->terminateCallback = savedTerminate;
  }
  verbose = savedVerbose;
  search_type = savedSearchType;
  fixed_time = savedFixedTime;
  test_mode = savedTestMode;

  if (!written) out_printf("error writing test output file %s: %s\n", outputName.c_str(), reason.c_str());
  out_text("test complete\n");
}
