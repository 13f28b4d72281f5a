// The search manager: limits, callbacks, the reduction tables, the result
// record and the input poll.
#include "search/manager.h"

#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/board.h"
#include "core/legal.h"
#include "core/notation.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

int ReductionTable[64][64];
int QuietReductionTable[64][64];

std::atomic<int> timeCheckInterval{10000};
std::atomic<uint64_t> nodesSinceCheck{0};
std::atomic<int64_t> lastInfoTime{0};

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Time checks of a timed search: the first after this many nodes (well
// under a millisecond), never more often than every MinCheckNodes.
constexpr int FirstCheckNodes = 1000;
constexpr uint64_t MinCheckNodes = 16;

// Reduction in quarter plies beyond the first ply, by depth in plies and the
// number of moves already searched.
int reduction(int d, int n) {
  int m = 0;
  if (d > 7) m = int(4.0 * std::log(double(d - 7))) / 4;
  const int thresholds[4] = {64 - d / 2, 32 - d / 2, 16 - d / 2, 8 - d / 2};
  int r = m;
  for (int i = 0; i < m && i < 4; ++i)
    if (n > thresholds[i]) ++r;
  return r;
}

void build_reduction_tables() {
  for (int d = 0; d < 64; ++d) {
    for (int n = 0; n < 64; ++n) {
      int r = reduction(d, n);
      ReductionTable[d][n] = -(4 + r);
      QuietReductionTable[d][n] = -r;
    }
  }
}

}  // namespace

int64_t search_clock_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t search_clock() { return search_clock_us() / 10000; }

SearchManager::OutputCallback SearchManager::outputCallback = nullptr;

namespace {

void write_output(const char* text) {
  if (SearchManager::outputCallback) {
    SearchManager::outputCallback(text);
  } else {
    fputs(text, stdout);
    fflush(stdout);
  }
}

}  // namespace

void search_print_line(const char* text) {
  // One buffer handed to the protocol output, which writes it with one write
  // under its lock: a line never mixes with another thread's output.
  char local[512];
  const size_t len = strlen(text);
  if (len + 2 <= sizeof local) {
    memcpy(local, text, len);
    local[len] = '\n';
    local[len + 1] = 0;
    write_output(local);
  } else {
    std::string line(text, len);
    line.push_back('\n');
    write_output(line.c_str());
  }
}

// ---------------------------------------------------------------------------

SearchManager::SearchManager(const SearchSettings& initial) : settings(initial) {
  pool = new ThreadPool(this, clamp(settings.ncpus, 1, ThreadPool::MaxThreads));
  ThreadRecord* main = pool->record(0);
  rootSearch = main->search;
  main->state.store(ThreadRecord::Working);
  main->splitNode = rootSearch->currentNode;
  build_reduction_tables();
  for (Move& m : excludeList) m = NullMove;
}

bool SearchManager::ready() const { return pool && pool->searchesReady(); }

SearchManager::~SearchManager() {
  delete pool;
  pool = nullptr;
  rootSearch = nullptr;
}

void SearchManager::readSettings() {
  // Reductions beyond 16 plies or below 0 only break the depth arithmetic;
  // a second reduction of 0 still turns the null move off.
  if (settingsCallback) settingsCallback(settings);
  nullReduction[0] = clamp(settings.null_depth_reduction[0], 0, 16);
  nullReduction[1] = clamp(settings.null_depth_reduction[1], 0, 16);
  checksInQsearch = clamp(settings.checks_in_qsearch, 0, 4);
  multiPv = clamp(settings.multipv, 1, MaxMultiPv);
  useHashTable = settings.hash_table_size != 0 && HashTable::isAllocated();
  useTablebases = settings.use_tablebases;
  tablebaseMen = settings.tb_men;
  canResign = settings.can_resign;
  resignThreshold = settings.resign_threshold;
  threadsConfigured.store(pool->threadCount());
}

namespace {

// The last iteration of a search of depth plies: iteration i searches i
// plies below the root moves.
int last_iteration(int depth) { return depth > 0 ? (depth - 1 < 63 ? depth - 1 : 63) : depth; }

}  // namespace

Move SearchManager::findBestMove(const Board& board, SearchType type, int target, int extra, int depth,
                                 int bg, int uci, Statistics& st, int talk) {
  return findBestMove(board, type, target, extra, depth, bg, uci, st, talk, nullptr, 0);
}

Move SearchManager::findBestMove(const Board& board, SearchType type, int target, int extra, int depth,
                                 int bg, int uci, Statistics& st, int talk, const Move* exclude,
                                 int excludeCount) {
  // The time limits and the kind of search.
  timeLimit.store(target);
  timeTarget.store(target);
  extraTimeUsed.store(0);
  extraTime.store(extra);
  excludeMoves = 0;
  searchType.store(type);

  maxDepth = type != FixedDepth ? 64 : last_iteration(depth);

  // How the search reports, and to which record.
  background.store(bg);
  uciMode = uci;
  stats = &st;
  talkLevel.store(talk);
  computerSide = board.side;
  st.clear();

  // The caller's excluded moves, at most 10; the lines of a
  // multi-line analysis are appended behind them in our own list.
  int n = exclude ? excludeCount : 0;
  if (n < 0) n = 0;
  if (n > MaxExcluded) n = MaxExcluded;
  for (int i = 0; i < n; ++i) excludeList[i] = exclude[i];
  for (int i = n; i < MaxExcluded + MaxMultiPv; ++i) excludeList[i] = NullMove;
  excludeMoves = n != 0;

  // Age cycles 3, 2, 1; never 0 during a search.
  hashAge = (hashAge + 1) % 3 + 1;
  readSettings();

  // The root position and the start of the clock.
  rootSearch->setRootBoard(board);
  startTimeUs = search_clock_us();
  startTime = startTimeUs / 10000;
  // The interval left by the last search may span more time than this
  // search has: check soon, and pace the checks from this search's speed.
  if (type != FixedDepth && timeCheckInterval.load() > FirstCheckNodes)
    timeCheckInterval.store(FirstCheckNodes);

  Move best = rootSearch->iterate(excludeList, n);
  stats = nullptr;
  return best;
}

void SearchManager::setRatingDiff(int d) {
  // Ratings come from protocol text: keep the products finite.
  const long long x = d < -1000000 ? -1000000 : d > 1000000 ? 1000000 : d;
  long long c = 0;
  if (x < -100) {
    c = (100 * x + 10000) / 300;
    if (c < -100) c = -100;
    if (x < -400) c += (100 * x + 40000) / 1000;
  } else if (x > 100) {
    c = (100 * x - 10000) / 300;
    if (c > 100) c = 100;
    if (x > 400) c += (100 * x - 40000) / 1000;
  }
  contempt.store(0);
  ratingDiff.store(d);
  contempt.store(int(c));
}

int SearchManager::drawScore(const Board& board) const {
  if (ratingDiff.load(std::memory_order_relaxed) == 0) return 0;
  const int c = contempt.load(std::memory_order_relaxed);
  return board.side == computerSide ? c : -c;
}

void SearchManager::clearHashTables() {
  hashAge = 0;
  pool->clearHashTables();
  if (HashTable::isAllocated()) HashTable::clear();
}

void SearchManager::setThreadCount(int n) { pool->resize(n, this); }

void SearchManager::terminateNow() {
  if (talkLevel.load() == TalkTrace) search_print_line("# terminating search (controller)");
  rootSearch->stop();
}

bool SearchManager::limitDepth(int depth) {
  const int last = last_iteration(depth);
  // Both sides use sequentially consistent accesses: either the iteration
  // loop sees the new limit before it starts another iteration, or this
  // sees that iteration and the caller stops it.
  maxDepth.store(last);
  searchType.store(FixedDepth);
  return __atomic_load_n(&rootSearch->iteration, __ATOMIC_SEQ_CST) > last;
}

int SearchManager::pastLimit(int64_t limit) {
  const int64_t elapsedUs = search_clock_us() - startTimeUs;
  const int64_t leftUs = limit * 10000 - elapsedUs;
  if (leftUs < 0) return 1;
  const uint64_t nodes = stat_load(stats->nodes);
  if (elapsedUs >= 1000 && nodes > 0) {
    // Nodes per millisecond so far; the next check within a quarter of the
    // time left, and at least once a millisecond.
    const uint64_t perMs = nodes * 1000 / uint64_t(elapsedUs);
    const uint64_t windowMs = uint64_t(leftUs / 4000 > 1 ? leftUs / 4000 : 1);
    uint64_t interval = perMs * windowMs;
    if (interval < MinCheckNodes) interval = MinCheckNodes;
    if (interval < uint64_t(timeCheckInterval.load())) timeCheckInterval.store(int(interval));
  }
  return 0;
}

int SearchManager::wasTerminated() const { return rootSearch->terminate.load(); }

int SearchManager::getIterationDepth() const { return rootSearch->iteration; }

void SearchManager::updateStats(SearchNode& node, int iteration, int score, int alpha, int beta) {
  Statistics* st = stats;
  // Elapsed time and value are also touched by the time check of whichever
  // thread reaches it, outside the root's split lock.
  __atomic_store_n(&st->elapsedTime, int(search_clock() - startTime), __ATOMIC_RELAXED);
  if (score > alpha) st->displayValue = score;
  st->multiPvIndex = rootSearch->multiPvLine;
  __atomic_store_n(&st->value, score, __ATOMIC_RELAXED);
  st->depth = iteration;
  // A score at an edge of the window is a bound, unless the edge is the end
  // of the score range: a mated root scores -MateScore exactly.
  st->bound = score <= alpha && alpha > -MateScore ? UpperBound
              : score >= beta && beta < MateScore  ? LowerBound
                                                   : ExactScore;

  // The principal variation, as moves and as text, from the root position.
  if (IsNull(node.pv[0]) || node.pvLength == 0) return;
  node.bestMove = node.pv[0];
  Board b(rootSearch->startBoard);
  st->bestLineText[0] = 0;
  st->bestLine[0] = NullMove;

  // The line as text, up to 255 characters, ending at a draw.
  constexpr size_t TextLimit = 255;
  constexpr int LineLimit = 63;  // bestLine ends with NullMove
  size_t len = 0;
  int kept = 0;
  bool drawn = false;
  char text[16];
  for (int i = 0; i < node.pvLength && i < MaxPly && kept < LineLimit; ++i) {
    Move m = node.pv[i];
    if (IsNull(m) || !is_valid_move(b, m)) break;
    if (uciMode)
      uci_image(m, text);
    else
      san_image(b, m, text);
    size_t t = strlen(text);
    if (len + t + 1 > TextLimit) break;
    st->bestLine[kept++] = m;
    memcpy(st->bestLineText + len, text, t);
    len += t;
    st->bestLineText[len++] = ' ';
    b.doMove(m);
    int reps = 0;
    if (b.isDraw(&reps, 0)) {
      drawn = true;
      break;
    }
  }

  // A one-move line gets the expected reply from the table.
  if (node.pvLength == 1 && kept == 1 && !drawn && useHashTable) {
    int reps = b.repetitionCount();
    if (reps < 0 || reps > 2) reps = 0;
    HashEntry entry;
    if (HashTable::probe(b.hashCode() ^ RepetitionCodes[reps], 0, 0, 0, iteration, entry) != HashMiss) {
      Move reply = entry.bestMove(b);
      if (!IsNull(reply)) {
        if (uciMode)
          uci_image(reply, text);
        else
          san_image(b, reply, text);
        size_t t = strlen(text);
        if (len + t <= TextLimit) {
          memcpy(st->bestLineText + len, text, t);
          len += t;
          st->bestLine[kept++] = reply;
        }
      }
    }
  }

  st->bestLineText[len] = 0;
  st->bestLine[kept] = NullMove;
}

int SearchManager::checkInput() {
  // One poll at a time; the handler runs under the lock.
  SpinLockGuard guard(inputLock);

  // Never block.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(STDIN_FILENO, &readable);
  timeval zero = {0, 0};
  if (select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &zero) <= 0) return 0;
  if (!FD_ISSET(STDIN_FILENO, &readable)) return 0;

  // Read what is there, at most 255 bytes.
  char buf[256];
  memset(buf, 0, sizeof buf);
  ssize_t n = read(STDIN_FILENO, buf, 255);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) {
    // End of input: the front end has gone. The search stops and the
    // program ends through its normal shutdown, as after "quit".
    if (talkLevel.load() == TalkTrace) search_print_line("# end of input");
    char quit[] = "quit";
    int flag = 0;
    if (inputCallback) inputCallback(quit, &flag);
    return 1;
  }
  if (talkLevel.load() == TalkTrace) {
    char line[48];
    snprintf(line, sizeof line, "# read %d bytes", int(n));
    search_print_line(line);
  }

  // Complete lines are handed on; the rest waits in the front
  // end's line buffer.
  int result = 0;
  for (ssize_t i = 0; i < n && buf[i] != 0; ++i) {
    char* line = inputCharCallback ? inputCharCallback((unsigned char)buf[i]) : nullptr;
    if (line && inputCallback) {
      int flag = 0;
      inputCallback(line, &flag);
      result |= flag;
    }
  }
  return result;
}
