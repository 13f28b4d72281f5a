// The search manager: the one object the front end talks to. It holds the
// limits and callbacks of the current search, owns the thread pool (thread 0
// being the caller's own thread, whose RootSearch runs the iteration loop),
// builds the late-move-reduction tables, and turns root results into the
// caller's Statistics record.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/spinlock.h"
#include "core/types.h"
#include "search/scoring.h"

class Board;
class Search;
class ThreadPool;
struct SearchNode;

enum SearchType { FixedDepth = 0, TimeTarget = 1, FixedTime = 2 };

// What the search takes from the engine's settings, named after the settings
// keys. The front end owns the settings: its settings callback fills this
// record at the start of every search. The defaults are the engine's.
struct SearchSettings {
  int null_depth_reduction[2] = {2, 3};  // first and second reduction, in plies
  int checks_in_qsearch = 1;
  uint64_t hash_table_size = 33554432;  // 0: no table is used
  int can_resign = 1;
  int resign_threshold = -500;
  int use_tablebases = 1;
  int multipv = 1;
  int ncpus = 1;   // threads of a new manager
  int tb_men = 0;  // men of the largest registered tablebases; 0 = none
};

// Our own last move of the game, as the time check's extra-time rule needs it.
struct OwnMove {
  int score = 0;
  bool fromBook = false;
};

// Late-move reductions by [remaining depth in plies][moves searched], both
// 0..63. Built by the manager's constructor; the node search only reads them.
extern int ReductionTable[64][64];
extern int QuietReductionTable[64][64];

// Time-check pacing shared by all search threads. timeCheckInterval is the
// number of nodes between two time checks; it survives from one search to the
// next and is recomputed from the measured node rate.
extern std::atomic<int> timeCheckInterval;
extern std::atomic<uint64_t> nodesSinceCheck;
extern std::atomic<int64_t> lastInfoTime;  // centiseconds of the last periodic UCI line

// The search clock: monotonic centiseconds. Changes of the wall clock neither
// end nor extend a search.
int64_t search_clock();
// The same clock in microseconds. Time limits are kept with it: a limit of a
// few centiseconds must not grow by a whole centisecond of rounding.
int64_t search_clock_us();

// Talk levels: what a search writes on standard output besides what it
// hands to the thinking-output callback.
constexpr int TalkQuiet = 0;     // nothing
constexpr int TalkThinking = 1;  // thinking lines and the end-of-search report
constexpr int TalkAnalysis = 2;  // nothing (analysis, and a search after a ponder hit)
constexpr int TalkTrace = 3;     // "# " trace lines

class SearchManager {
 public:
  using InputCallback = void (*)(char* line, int* terminate);
  using PostCallback = void (*)(const Statistics& stats);
  using TerminateCallback = int (*)(const Statistics& stats);
  // Fills the settings of the search that starts.
  using SettingsCallback = void (*)(SearchSettings& settings);
  // Our last move of this game; false when we have made none yet.
  using LastMoveCallback = bool (*)(OwnMove& move);
  // The input poll hands every character it reads to the front end's line
  // buffer: the completed line (without its newline), or null.
  using InputCharCallback = char* (*)(int c);
  // Writes text to the engine's output as one write.
  using OutputCallback = void (*)(const char* text);

  // Most root moves the caller may exclude.
  static constexpr int MaxExcluded = 10;
  // Most lines of a multi-line analysis.
  static constexpr int MaxMultiPv = 10;

  // A pool of settings.ncpus threads (clamped to 1..32).
  explicit SearchManager(const SearchSettings& settings = SearchSettings());
  virtual ~SearchManager();
  SearchManager(const SearchManager&) = delete;
  SearchManager& operator=(const SearchManager&) = delete;

  // Runs one search on the caller's thread; the move to play, NullMove when
  // the root is drawn or has no legal move. The second form does not search
  // the first excludeCount (at most 10) moves of exclude.
  Move findBestMove(const Board& board, SearchType type, int timeTarget, int extraTime, int depth,
                    int background, int uciMode, Statistics& stats, int talkLevel);
  Move findBestMove(const Board& board, SearchType type, int timeTarget, int extraTime, int depth,
                    int background, int uciMode, Statistics& stats, int talkLevel, const Move* exclude,
                    int excludeCount);

  void setRatingDiff(int diff);
  int drawScore(const Board& board) const;
  // Between searches: age 0, every thread's caches and the table emptied.
  void clearHashTables();
  // Between searches: changes the number of search threads (1 to 32).
  void setThreadCount(int n);
  // Stops the root search and every thread working for it.
  void terminateNow();
  // During a search, from the input-line handler: the search ends by a
  // depth of depth plies from now on (a ponder hit under a depth-only
  // control). True when it is past that depth already: the caller stops it.
  bool limitDepth(int depth);
  // Copies a root result into stats; the node's bestMove becomes its first
  // principal-variation move.
  void updateStats(SearchNode& node, int iteration, int score, int alpha, int beta);
  // Non-blocking poll of standard input; non-zero when a line asked to stop.
  int checkInput();
  // The time check's test of a timed search: non-zero once more than limit
  // centiseconds have passed since the start. Otherwise it brings the next
  // check near enough that the search stops within about a millisecond of
  // the limit: checks come every timeCheckInterval nodes, which the iteration
  // loop sets to about a seventh of a second.
  int pastLimit(int64_t limit);
  int wasTerminated() const;
  int getIterationDepth() const;

  ThreadPool* threadPool() const { return pool; }
  // False when a search thread could not get its evaluation caches.
  bool ready() const;

  // Fields, in this order. Those that the front end's input-line handler may
  // rewrite while a search runs (ponder hit, "rating") are atomics read at
  // the next time check, root result or draw score.
  InputCallback inputCallback = nullptr;
  PostCallback postCallback = nullptr;
  TerminateCallback terminateCallback = nullptr;
  SettingsCallback settingsCallback = nullptr;
  LastMoveCallback lastMoveCallback = nullptr;
  InputCharCallback inputCharCallback = nullptr;
  // Shared by every manager: search_print_line has none at hand. Null
  // writes to standard output.
  static OutputCallback outputCallback;
  int uciMode = 0;
  int hashAge = 1;
  int excludeMoves = 0;
  std::atomic<int> talkLevel{0};
  std::atomic<int> timeLimit{0};
  std::atomic<int> timeTarget{0};
  std::atomic<int> extraTimeUsed{0};
  std::atomic<int> extraTime{0};
  std::atomic<int> maxDepth{0};  // the last iteration; limitDepth may lower it
  std::atomic<int> background{0};
  std::atomic<int> searchType{FixedDepth};
  Statistics* stats = nullptr;
  int computerSide = White;
  std::atomic<int> ratingDiff{0};
  std::atomic<int> contempt{0};
  int64_t startTime = 0;    // search_clock() at the start of the search
  int64_t startTimeUs = 0;  // the same in microseconds
  Search* rootSearch = nullptr;
  ThreadPool* pool = nullptr;

  // The settings as the callback last gave them (or as set directly).
  SearchSettings settings;
  // Settings read once per search and clamped to ranges that keep the
  // search finite: they cannot change under a running search.
  int nullReduction[2] = {2, 3};
  int checksInQsearch = 1;
  int multiPv = 1;
  int useHashTable = 0;  // a table size is configured and a table exists
  int useTablebases = 0;
  int tablebaseMen = 0;
  int canResign = 1;
  int resignThreshold = -500;
  // One poll of standard input at a time: any search thread may poll.
  SpinLock inputLock;
  // Read by a stop request too, which may come from any thread.
  std::atomic<int> threadsConfigured{1};

 private:
  void readSettings();
  // The root moves excluded by the caller, then room for the first move of
  // every further analysis line.
  Move excludeList[MaxExcluded + MaxMultiPv];
};

// Writes one line (text plus newline) of the search's own output to standard
// output as one write, so lines of different threads never interleave.
void search_print_line(const char* text);
