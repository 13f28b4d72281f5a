// The per-thread search: the Search object with its per-ply SearchNode
// records, the alpha-beta node search with its pruning, reductions and
// extensions, the quiescence search, and the root functions that thread 0's
// RootSearch runs for the search manager.
//
// Depths inside the search are quarter plies (4 per ply). Scores are from the
// side to move's view. Every node record lives in the thread's Search object,
// so the node path allocates nothing; a node's move generator lives in the
// node search's own frame.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/board.h"
#include "core/killers.h"
#include "core/movegen.h"
#include "core/types.h"
#include "search/eval.h"
#include "search/node.h"
#include "search/scoring.h"
#include "search/threads.h"

class MoveGenerator;
class RootMoveGenerator;
class SearchManager;
class ThreadRecord;

class Search {
 public:
  static constexpr int SplitPointCount = 3;

  Search(SearchManager* mgr, ThreadRecord* rec);
  virtual ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // Empties this thread's evaluation caches and the shared position cache;
  // the root search also clears its killers and history.
  virtual void clearHashTables();
  // This thread's evaluation caches only (never the killers and history):
  // for the pool's workers, after the shared cache was emptied once.
  void clearOwnCaches();

  // --- Node search
  int searchNode();
  int searchChild(int alpha, int beta, int ply, int depth, int flags);
  int qsearchChild(int alpha, int beta, int ply, int depth);
  // Depth change for searching move from node, or FutilityPrune.
  int extend(const Board& board, SearchNode& node, SearchNode& shared, int givesCheck, int ply, int depth,
             Move hashMove, Move move);
  static constexpr int FutilityPrune = -10000;

  // --- Quiescence search
  int qsearch(int ply, int depth);
  int quiesce(int ply, int depth);
  int quiesceEvasions(int ply, int depth);
  void updatePV(const Board& board, Move move, int ply);

  // --- Root (thread 0's RootSearch)
  Move iterate(Move* exclude, int excludeCount);
  int presearch(RootMoveGenerator& moves);
  int searchRoot(RootMoveGenerator& moves, int alpha, int beta, int iteration, int depth, const Move* exclude,
                 int excludeCount);
  int updateRootBest(const Board& board, SearchNode& target, SearchNode& node, Move move, int score);
  void showThinking(const Board& board, Move move, int failLow, int failHigh);
  // The periodic check: TimeCheckGoOn, or TimeCheckStop when the search must
  // end (time up, an input line), or TimeCheckStopped when this thread's own
  // search was stopped already: a slave whose share was cut off at its split
  // point just returns, and must not end the search of the others.
  static constexpr int TimeCheckGoOn = 0;
  static constexpr int TimeCheckStop = 1;
  static constexpr int TimeCheckStopped = 2;
  int checkTime();
  // The time check's elapsed time into the caller's record.
  void setElapsedTime(int elapsed);

  // --- Parallel search
  // Tries to share the rest of node's moves with idle threads; the number of
  // slaves (0: the caller goes on alone).
  int split(const Board& board, SearchNode* node, int ply, int depth);
  // The shared move loop of master and slaves at a split node.
  void searchSplit(ThreadRecord* record);
  // Records a better result at node N; 1 on a cutoff.
  int updateBest(const Board& board, SearchNode& N, SearchNode& own, Move move, int score, int ply,
                 int depth);
  // Stops this search and every search that works for it.
  void stop();
  // Stops the slaves of node's split and of every later split of ours.
  void stopSlaves(SearchNode* node);
  // Stops every slave registered at sp except `except`: after a cutoff at the
  // split node their moves are wasted work.
  void stopSplitSlaves(SplitPoint* sp, const Search* except);
  // Waits for node's slaves and releases its split point.
  void unsplit(SearchNode* node);
  // Slave set-up: this search takes over the master's board and the split
  // node's window and depth, and will search node's moves at ply.
  void copyFromMaster(const Board& b, Search* from, SearchNode* node, ThreadRecord* record, int ply,
                      int depth);
  // Runs the shared move loop of node on this search with its own record.
  void slaveSearch(SearchNode* node);
  // Sleeps while node's split point has slaves; the first non-zero wait
  // result, else 0.
  int waitForSlaves(SearchNode* node);
  // Copy the thread and master links, the board, the current node and the
  // split top into savedState and back.
  void saveState();
  void restoreState();

  // Copies a position in as the root of the next search and clears the killers.
  void setRootBoard(const Board& b);

  // Draw score of the board from its side to move's view.
  int drawScore(const Board& b) const;

  bool isTerminated() const { return terminate.load(std::memory_order_relaxed) != 0; }

  // Adds this thread's batched counts to the shared counters.
  void flushCounters();
  // Points the node count at another root move's counter, after the counts
  // so far have gone to the old one.
  void setRootNodeCounter(int64_t* counter);

  // Fields, in this order.
  SpinLock lock;
  SplitPoint splitPoints[SplitPointCount];
  SplitPoint* splitTop;
  struct SavedState {
    ThreadRecord* thread = nullptr;
    Search* master = nullptr;
    Board board;
    SearchNode node;
    SearchNode* currentNode = nullptr;
    SplitPoint* splitTop = nullptr;
  } savedState;
  SearchManager* manager;
  Board startBoard;
  Board board;
  KillerHistory killers;
  std::atomic<int> terminate{0};
  int64_t* rootNodeCounter;  // node count of the root move being searched
  SearchNode* currentNode;
  SearchNode nodes[MaxPly];
  Evaluator evaluator;
  Search* master;
  ThreadRecord* thread;
  int iteration = 0;
  uint8_t inPresearch = 0;
  int multiPvLine = 0;
  int lastChangeIteration = 0;
  Move easyMove = NullMove;
  uint8_t easyMoveUsed = 0;
  int failLowCount = 0;

 protected:
  // Where the node count goes while no root move is being searched.
  int64_t spareNodeCounter = 0;
  // Nodes counted by this thread since its last flush; added to the shared
  // counters once NodeBatch of them have gathered, when the root move
  // changes, and at the end of every share and search.
  static constexpr uint32_t NodeBatch = 256;
  uint32_t pendingNodes = 0;
  // This thread's table and capture-generation counts, added with the nodes.
  Statistics localStats;

 private:
  void countNode();
  // Fills the next record with the window and an empty line and makes it
  // current: the set-up every child search starts from.
  SearchNode* enterChild(int alpha, int beta, int ply, int flags);
  // The child search of a move with newDepth quarter plies left.
  int searchMoveChild(int alpha, int beta, int ply, int newDepth);

  // The steps of the iteration loop, in their order.
  struct IterationState;
  // The tablebase's score when the root probe hits, else the pre-search's.
  int startingScore(IterationState& it);
  // One iteration: each multi-PV line in turn, each leaving out the first
  // moves of the lines before it.
  void searchIteration(IterationState& it);
  // One line: window, root searches until the score is inside it, the
  // line's end and its rules.
  void searchLine(IterationState& it);
  // A line of several goes on from its own last result.
  void resumeLine(IterationState& it);
  // The window around the last score; the full window without one.
  void aspirationWindow(IterationState& it) const;
  void traceLineStart() const;
  // The result record after every root search: the manager's statistics and
  // the line's last true report.
  void recordResult(IterationState& it, int score);
  // The tests after every root search: single legal move, mate or stalemate,
  // time and the caller's test; a stop calls terminateNow.
  void terminationTests(const IterationState& it);
  void updateTimeCheckInterval(int talk);
  // After a fail high or low the wider window; false when the line is done.
  bool widenWindow(IterationState& it, int score);
  void endLine(IterationState& it);
  // Tablebase hit, easy move, low score and high score, in this order.
  void lineEndRules(const IterationState& it, int score);
  // Cuts the time target to a third for an easy move.
  void easyMoveRule(int talk);
  void terminateSearch(int talk, const char* trace);
  // The result record at the end: the first line's result, a legal move
  // when no root search gave one.
  void recordFinalResult(IterationState& it);
  Move fallbackMove(const IterationState& it) const;
  bool resignationRule() const;
  void reportEndOfSearch() const;
};

// Thread 0's search: the iteration loop and the root run on it.
class RootSearch : public Search {
 public:
  RootSearch(SearchManager* mgr, ThreadRecord* rec) : Search(mgr, rec) {}
  ~RootSearch() override;
  void clearHashTables() override;
};
