// The root and the iteration loop that thread 0's RootSearch runs for the
// search manager: the two-ply pre-search that orders the root moves and finds
// an easy move, iterative deepening with aspiration windows and multi-PV
// lines, the root move loop with its progress lines, the thinking output,
// and the time check with its stop rules.
#include "search/search.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "core/movepick.h"
#include "core/notation.h"
#include "search/hash.h"
#include "search/manager.h"
#include "search/scoring.h"
#include "search/search_internal.h"
#include "search/tbprobe.h"

namespace {

// Half the width of an iteration's first window around the last score.
constexpr int AspirationMargin = 50;

// The node counter of a root move: the entry found searching backward from
// the cursor, the first entry when none matches.
int64_t* root_move_counter(RootMoveGenerator& moves, Move m) {
  int i = moves.cursor - 1;
  if (i >= moves.batchSize) i = moves.batchSize - 1;
  for (; i >= 0; --i)
    if (MovesEqual(moves.rootList[i].move, m)) return &moves.rootList[i].score;
  return &moves.rootList[0].score;
}

std::string score_text(int score) {
  std::ostringstream s;
  print_score(score, s);
  return s.str();
}

std::string move_text(Move m) {
  std::ostringstream s;
  print_move(m, s);
  return s.str();
}

// What the caller was last told about one line of an iteration, true as far
// as it goes, with the move that goes with it. A search cut off inside a line
// falls back on it instead of reporting the window it had not searched.
struct LineReport {
  bool valid = false;
  Move move = NullMove;
  int value = 0, displayValue = 0, depth = 0, bound = ExactScore;
  Move bestLine[sizeof(Statistics::bestLine) / sizeof(Move)];
  char bestLineText[sizeof(Statistics::bestLineText)];

  void save(const Statistics& st, Move m) {
    valid = true;
    move = m;
    value = st.value;
    displayValue = st.displayValue;
    depth = st.depth;
    bound = st.bound;
    memcpy(bestLine, st.bestLine, sizeof bestLine);
    memcpy(bestLineText, st.bestLineText, sizeof bestLineText);
  }
  // Only between root searches: no other thread reads the record then.
  void restore(Statistics& st, int line) const {
    st.value = value;
    st.displayValue = displayValue;
    st.depth = depth;
    st.bound = bound;
    st.multiPvIndex = line;
    memcpy(st.bestLine, bestLine, sizeof bestLine);
    memcpy(st.bestLineText, bestLineText, sizeof bestLineText);
  }
};

// Whether m is among the first count moves of exclude.
bool is_excluded(Move m, const Move* exclude, int count) {
  for (int k = 0; k < count; ++k)
    if (MovesEqual(exclude[k], m)) return true;
  return false;
}

// Lines per iteration: the multi-PV setting, but no more than the legal root
// moves that the caller did not exclude, and at least one.
int line_count(int multiPv, const RootMoveGenerator& moves, const Move* exclude, int callerCount) {
  int searchable = 0;
  for (int i = 0; i < moves.batchSize; ++i)
    if (!is_excluded(moves.rootList[i].move, exclude, callerCount)) ++searchable;
  if (searchable >= multiPv) return multiPv;
  return searchable > 0 ? searchable : 1;
}

// A root move's value by the tables: minus the score after it, just above
// the lowest value when the tables do not know that position.
int tablebase_move_value(const Board& board, Move m) {
  Board after(board);
  after.doMove(m);
  int childScore;
  return probe_tb(after, &childScore, 1) ? -childScore : -IllegalScore + 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Root

int Search::presearch(RootMoveGenerator& moves) {
  if (moves.batchSize == 0) return NoScore;

  // The root record takes the full window.
  SearchNode* root = &nodes[0];
  root->alpha = -MateScore;
  root->beta = MateScore;
  root->best = -MateScore;
  root->threatMove = root->bestMove = NullMove;
  root->movesTried = 0;
  root->cachedEval = NoScore;
  root->splitCount = 0;
  root->extFlags = 0;  // the children's razoring reads it
  const PositionState saved = board.state;
  inPresearch = 1;
  currentNode = root;
  int second = -MateScore;
  int scores[MaxMoves];
  int count = 0;

  // Each root move searched two plies deep.
  for (Move mv = moves.nextMove(); !IsNull(mv); mv = moves.nextMove()) {
    setRootNodeCounter(root_move_counter(moves, mv));
    root->lastMove = mv;
    board.doMove(mv);
    int s = -searchChild(-root->beta, -root->alpha, 1, 8, 0);
    board.undoMove(mv, saved);
    // A search stopped meanwhile gives no score: the moves searched to the
    // end stand, the others keep no score of their own.
    if (isTerminated()) break;
    if (s != NoScore && s > root->best) {
      root->bestMove = mv;
      second = root->best;
      root->best = s;
      root->alpha = s - 300 > -MateScore ? s - 300 : -MateScore;
    }
    if (count < MaxMoves) scores[count++] = s;
    root->movesTried++;
  }
  setRootNodeCounter(&spareNodeCounter);

  // Moves not searched to the end keep no score; the list is ordered by the scores.
  for (int i = count; i < moves.batchSize && i < MaxMoves; ++i) scores[i] = NoScore;
  moves.reorder(scores);

  // Stopped before the first move was searched to the end: the position's
  // own evaluation is all there is.
  if (isTerminated() && IsNull(root->bestMove)) root->best = evaluator.evaluate(board, -MateScore, MateScore);

  // A move far better than the rest is an easy move.
  if (!isTerminated() && root->best - second > 200) {
    easyMove = root->bestMove;
    if (manager->talkLevel.load() == TalkTrace)
      search_print_line(("# easy_move=" + move_text(easyMove)).c_str());
  }

  inPresearch = 0;
  return root->best;
}

int Search::searchRoot(RootMoveGenerator& moves, int alpha, int beta, int iter, int depth,
                       const Move* exclude, int excludeCount) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  SearchNode* child = &nodes[1];

  // The root node does not count for a root move.
  stat_add(st->nodes);
  nodesSinceCheck.fetch_add(1, std::memory_order_relaxed);
  const bool inCheck = board.getCheckStatus() != 0;
  const PositionState saved = board.state;

  // Last best move first; from iteration 4 on the others by subtree size.
  moves.reset(root->bestMove, iter);
  moves.exclude(exclude, excludeCount);

  // The root record for this window and depth.
  root->splitNode = root;
  root->pv[0] = NullMove;
  root->pvLength = root->cutoffs = root->futilityCount = root->extFlags = 0;
  root->movesTried = root->ply = root->splitCount = 0;
  root->alpha = alpha;
  root->beta = beta;
  root->best = alpha;
  root->cachedEval = NoScore;
  root->depth = depth;
  root->threatMove = NullMove;
  root->splitPoint = nullptr;
  root->generator = &moves;
  currentNode = root;  // the parent of the children searched below
  {
    // A stop request walks the split-point stack under this lock.
    SpinLockGuard guard(lock);
    splitTop = &splitPoints[0];
  }
  // Split as the node search does, also in check.
  const bool splitAllowed = split_allowed(mgr, board, depth);
  int bound = beta;
  bool first = true;
  int moveNumber = 0;

  // The root moves, the first with the full window and the others with a null window.
  while (root->cutoffs == 0 && !isTerminated()) {
    Move mv = moves.nextMove(root);
    if (IsNull(mv)) break;

    // Progress; excluded moves are announced too.
    ++moveNumber;
    st->movesLeft = st->totalMoves - moveNumber;
    root->lastMove = mv;
    if (mgr->uciMode && st->elapsedTime != 0) {
      char text[16];
      uci_image(mv, text);
      char line[256];
      int len = snprintf(line, sizeof line, "info currmove %s currmovenumber %d", text, moveNumber);
      if (st->elapsedTime > 29) {
        uint64_t nodeCount = stat_load(st->nodes);
        len += snprintf(line + len, sizeof line - len, " nps %llu nodes %llu",
                        (unsigned long long)(nodeCount * 100 / uint64_t(st->elapsedTime)),
                        (unsigned long long)nodeCount);
      }
      snprintf(line + len, sizeof line - len, " hashfull %d", HashTable::hashfull(stat_load(st->hashFilled)));
      search_print_line(line);
    }

    // Moves tried before (excluded by the caller) are skipped.
    if (MoveFlags(mv) & MoveTried) continue;

    // The first searched move is never reduced.
    root->extFlags = 0;
    const int gc = board.givesCheck(mv);
    const int e = extend(board, *root, *root, gc, 0, depth, first ? mv : NullMove, mv);
    if (e == FutilityPrune) {
      root->futilityCount++;
      continue;
    }

    // Make the move; its subtree's nodes count for it.
    setRootNodeCounter(root_move_counter(moves, mv));
    board.doMove(mv);
    if (gc != CheckUnknown) board.state.checkStatus = gc;
    int n = depth + e;
    root->movesTried++;

    // The child at ply 1.
    int score = -searchMoveChild(-bound, -root->best, 1, n);

    // Re-search a move that beat best with the full window.
    if (!isTerminated() && root->cutoffs == 0 && !first && score > root->best &&
        !(child->flags & NodeExact) && score < beta) {
      if (e < 0) {
        n = depth;
        root->extFlags = 0;
      }
      score = -searchMoveChild(-beta, -root->best, 1, n);
    }

    // Unmake the move; a cutoff or stop ends the loop.
    board.undoMove(mv, saved);
    setRootNodeCounter(&spareNodeCounter);
    if (isTerminated() || root->cutoffs != 0) break;

    // A better score; a fail high ends the loop.
    if (score > root->best && updateRootBest(board, *root, *root, mv, score)) break;

    // Share the remaining root moves with idle threads.
    if (splitAllowed && split(board, root, 0, depth)) break;

    // The next moves must beat best.
    bound = root->best + 1;
    first = false;
  }

  // Wait for the slaves of a root split; no move searched: mate, stalemate, or every move excluded.
  unsplit(root);
  if (root->movesTried > 0 || root->cutoffs != 0) return root->best;
  int best;
  if (moves.batchSize == 0) {
    if (inCheck) {
      st->state = Checkmate;
      best = -MateScore;
    } else {
      st->state = Stalemate;
      best = mgr->drawScore(board);
    }
  } else {
    // Every legal move excluded (or the search stopped before the first).
    best = evaluator.evaluate(board, alpha, beta);
  }
  root->best = best;
  return best;
}

int Search::updateRootBest(const Board& b, SearchNode& target, SearchNode& node, Move move, int score) {
  SearchManager* mgr = manager;
  const bool locked = target.splitCount != 0 && target.splitPoint != nullptr;
  if (locked) target.splitPoint->lock.lock();
  int result = 0;
  if (score > target.best) {
    target.bestMove = move;
    killers.setKiller(node.lastMove, 0);
    shared_store(target.best, score);
    target.pv[0] = move;
    const int iter = root_iteration(mgr);
    if (score < target.beta) {
      SearchNode::updatePV(target, *(&node + 1), move, 0);
      mgr->updateStats(target, iter, score, target.alpha, target.beta);
      showThinking(b, move, target.alpha >= score, 0);
    } else {
      target.pvLength = 1;
      shared_bump(target.cutoffs);
      mgr->updateStats(target, iter, score, target.alpha, target.beta);
      showThinking(b, move, 0, 1);
      if (mgr->uciMode) {
        std::ostringstream s;
        s << "info score ";
        print_score_uci(score, s);
        s << " lowerbound";
        search_print_line(s.str().c_str());
      }
      result = 1;
    }
  }
  if (locked) target.splitPoint->lock.unlock();
  return result;
}

void Search::showThinking(const Board& b, Move move, int failLow, int failHigh) {
  SearchManager* mgr = manager;
  if (isTerminated()) return;
  const Statistics& st = *mgr->stats;
  if (mgr->talkLevel.load() == TalkThinking) {
    char san[16] = "";
    if (!IsNull(move)) san_image(b, move, san);
    char moveText[24];
    if (failLow)
      snprintf(moveText, sizeof moveText, " --");
    else if (!IsNull(move))
      snprintf(moveText, sizeof moveText, "%s%s", san, failHigh ? "!" : "");
    else
      moveText[0] = 0;
    char line[160];
    snprintf(line, sizeof line, "%d\t%.2f\t%s\t%s\t%llu", st.depth, shared_load(st.elapsedTime) * 0.01,
             moveText, score_text(st.value).c_str(), (unsigned long long)stat_load(st.nodes));
    search_print_line(line);
  }
  if (!inPresearch && mgr->postCallback && !(mgr->background.load() && !mgr->uciMode)) mgr->postCallback(st);
}

void Search::setElapsedTime(int elapsed) {
  SearchManager* mgr = manager;
  if (mgr->threadsConfigured.load(std::memory_order_relaxed) <= 1) {
    shared_store(mgr->stats->elapsedTime, elapsed);
    return;
  }
  // While the root is split, the thinking output reads the record on the
  // thread that improved the root, under the root's split lock: the time
  // check writes under the same lock.
  Search* root = mgr->rootSearch;
  SpinLockGuard guard(root->lock);
  SplitPoint* sp = root->nodes[0].splitPoint;
  if (sp) sp->lock.lock();
  shared_store(mgr->stats->elapsedTime, elapsed);
  if (sp) sp->lock.unlock();
}

int Search::checkTime() {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  const int talk = mgr->talkLevel.load();

  // A stopped search stays stopped.
  if (isTerminated()) {
    if (talk == TalkTrace) search_print_line("# check time, already terminated");
    return TimeCheckStopped;
  }

  // Input lines may stop the search.
  if (mgr->inputCallback && mgr->checkInput()) {
    mgr->terminateNow();
    if (talk == TalkTrace) search_print_line("# terminating, command input received");
    return TimeCheckStop;
  }

  // Thread-usage sample; this thread's counts first.
  flushCounters();
  bump(st->threadSamples);
  stat_add(st->busyThreads, uint64_t(mgr->pool->activeCount()));

  // The clock.
  const int64_t now = search_clock();
  const int type = mgr->searchType.load();
  if (type == TimeTarget || type == FixedTime) {
    const int elapsed = int(now - mgr->startTime);
    setElapsedTime(elapsed);
    const int target = mgr->timeTarget.load();
    const int64_t limit = int64_t(target) + (mgr->extraTimeUsed.load() ? mgr->extraTime.load() : 0);
    if (mgr->pastLimit(limit)) {
      if (talk == TalkTrace) search_print_line("# terminating, time up");
      return TimeCheckStop;
    }
    if (type == FixedTime) return TimeCheckGoOn;

    // Extra time, once, when the score has dropped since our last move.
    if (mgr->extraTime.load() > 0 && elapsed > target / 3 && !mgr->extraTimeUsed.load() &&
        mgr->lastMoveCallback) {
      OwnMove previous;
      const bool made = mgr->lastMoveCallback(previous);
      const int value = shared_load(st->value);
      if (made && !previous.fromBook && value > -500 && value < 500 && previous.score - value > 33) {
        mgr->extraTimeUsed.store(1);
        if (talk == TalkTrace) search_print_line("# adding time");
      }
    }
  }

  // Periodic UCI progress line.
  if (mgr->uciMode && now - lastInfoTime.load() > 199) {
    char line[160];
    int len = snprintf(line, sizeof line, "info");
    const uint64_t nodeCount = stat_load(st->nodes);
    const int elapsed = shared_load(st->elapsedTime);
    if (elapsed > 30)
      len += snprintf(line + len, sizeof line - len, " nps %llu",
                      (unsigned long long)(nodeCount * 100 / uint64_t(elapsed)));
    snprintf(line + len, sizeof line - len, " nodes %llu hashfull %d", (unsigned long long)nodeCount,
             HashTable::hashfull(stat_load(st->hashFilled)));
    search_print_line(line);
    lastInfoTime.store(now);
  }
  return TimeCheckGoOn;
}

// ---------------------------------------------------------------------------
// Iterative deepening

// What the steps of the iteration loop share besides the root search's own
// fields.
struct Search::IterationState {
  IterationState(RootMoveGenerator& rootMoves, Move* excludeList, int caller, int talkLevel)
      : moves(rootMoves), exclude(excludeList), callerCount(caller), talk(talkLevel) {}

  RootMoveGenerator& moves;
  // The caller's moves, then the first moves of the lines searched so far
  // in this iteration.
  Move* exclude;
  const int callerCount;
  int excluded = 0;  // the moves of exclude that the next line leaves out
  int lineCount = 1;
  const int talk;      // the talk level at the start of the search
  bool tbHit = false;  // the root probe hit: no pre-search was made
  int startScore = NoScore;
  int current = NoScore;  // the score of the line searched last
  // The window of the line being searched, and its fail highs so far.
  int alpha = -MateScore;
  int beta = MateScore;
  int failHighs = 0;
  // The last true report of each line; the move to play and the record the
  // caller gets are the first line's.
  LineReport lines[SearchManager::MaxMultiPv];
};

Move Search::iterate(Move* exclude, int excludeCount) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  const int talk = mgr->talkLevel.load();

  // The iteration number is read by the pre-search's extensions
  // too: it must not carry over from the last search.
  easyMoveUsed = 0;
  iteration = 0;
  currentNode = root;
  root->bestMove = NullMove;

  // Nothing to search in a drawn position.
  if (board.isDrawByRule()) {
    st->state = DrawnAtRoot;
    st->value = mgr->drawScore(board);
    return NullMove;
  }

  // The root moves.
  RootMoveGenerator moves(&board, &killers, NullMove, talk == TalkTrace);
  terminate.store(0);
  st->rootMoves += uint64_t(moves.batchSize);
  st->totalMoves = moves.batchSize;
  nodesSinceCheck.store(0);
  lastInfoTime.store(0);

  // The starting score; the record and the iteration counters start from it.
  IterationState it(moves, exclude, mgr->excludeMoves ? excludeCount : 0, talk);
  it.startScore = startingScore(it);
  st->value = st->displayValue = it.startScore;
  root->mateThreats = 0;
  lastChangeIteration = 0;
  failLowCount = 0;
  iteration = 0;
  root->pv[0] = NullMove;
  root->bestMove = NullMove;
  it.current = it.startScore;
  it.lineCount = line_count(mgr->multiPv, moves, exclude, it.callerCount);

  // The iterations, until the depth limit or a stop.
  if (mgr->maxDepth >= 0 && !isTerminated()) {
    do {
      searchIteration(it);
      // Read by limitDepth on the polling thread (see there).
      __atomic_store_n(&iteration, iteration + 1, __ATOMIC_SEQ_CST);
    } while (iteration <= mgr->maxDepth.load() && !isTerminated());
  }

  // End of the search: the result, whether it ends the game, the report.
  flushCounters();
  recordFinalResult(it);
  st->endOfGame = SearchStateEndsGame[st->state];
  if (resignationRule()) {
    st->state = Resigns;
    st->endOfGame = SearchStateEndsGame[st->state];
  }
  if (talk == TalkThinking) reportEndOfSearch();
  return root->bestMove;
}

int Search::startingScore(IterationState& it) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  easyMove = NullMove;
  if (mgr->useTablebases && men_on_board(board) <= mgr->tablebaseMen) {
    bump(st->tbProbes);
    int score;
    if (probe_tb(board, &score, 0)) {
      bump(st->tbHits);
      if (it.talk == TalkTrace) search_print_line(("# tb hit, score=" + score_text(score)).c_str());
      it.tbHit = true;
      return score;
    }
  }
  return presearch(it.moves);
}

void Search::searchIteration(IterationState& it) {
  // Every stop goes through terminateNow, so a line that stops the search
  // also ends the iteration.
  it.excluded = it.callerCount;
  for (multiPvLine = 0; multiPvLine < it.lineCount && !isTerminated(); multiPvLine++) searchLine(it);
}

void Search::searchLine(IterationState& it) {
  if (manager->multiPv > 1) resumeLine(it);
  aspirationWindow(it);
  if (it.talk == TalkTrace && manager->background.load()) traceLineStart();

  // The root is searched again, with a wider window, until the score falls
  // inside the window or the search stops.
  it.failHighs = 0;
  int score;
  do {
    score = searchRoot(it.moves, it.alpha, it.beta, iteration, 4 * iteration, it.exclude, it.excluded);
    recordResult(it, score);
    terminationTests(it);
  } while (!isTerminated() && widenWindow(it, score));
  it.current = score;

  endLine(it);
  lineEndRules(it, score);
}

void Search::resumeLine(IterationState& it) {
  // Each line goes on from its own last result: its move first, the window
  // around its score, its line in the record (a fail low reports it). Until
  // it has one, the line shows nothing of the line before it.
  const LineReport& report = it.lines[multiPvLine];
  Statistics* st = manager->stats;
  if (report.valid) {
    nodes[0].bestMove = report.move;
    it.current = report.value;
    report.restore(*st, multiPvLine);
  } else if (multiPvLine > 0) {
    st->bestLine[0] = NullMove;
    st->bestLineText[0] = 0;
  }
}

void Search::aspirationWindow(IterationState& it) const {
  it.alpha = -MateScore;
  it.beta = MateScore;
  if (it.current == NoScore) return;
  it.alpha = it.current - AspirationMargin > -MateScore ? it.current - AspirationMargin : -MateScore;
  it.beta = it.current + AspirationMargin < MateScore ? it.current + AspirationMargin : MateScore;
}

void Search::traceLineStart() const {
  std::ostringstream s;
  s << "# " << iteration << ". move=";
  print_move(nodes[0].bestMove, s);
  s << " score=" << nodes[0].best << " terminate=" << terminate.load();
  search_print_line(s.str().c_str());
}

void Search::recordResult(IterationState& it, int score) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  LineReport& report = it.lines[multiPvLine];
  const bool cutOff = isTerminated();
  mgr->updateStats(*root, iteration, score, it.alpha, it.beta);
  if (!cutOff) {
    report.save(*st, root->bestMove);
  } else if (!IsNull(root->pv[0])) {
    // Cut off after a root move of this search was searched to the
    // end: the moves not searched may still be better.
    if (st->bound == ExactScore) st->bound = LowerBound;
    report.save(*st, root->bestMove);
  } else if (report.valid) {
    // Cut off before any result: the score is the window's edge,
    // nothing searched. Back to what was last found.
    report.restore(*st, multiPvLine);
  }
}

void Search::terminationTests(const IterationState& it) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  if (it.moves.batchSize == 1 && iteration >= 2 &&
      !(mgr->canResign && st->displayValue <= mgr->resignThreshold))
    terminateSearch(it.talk, "# single legal move, terminating");

  // Mate or stalemate at the root skips the other tests.
  if (!isTerminated() && (st->state == Checkmate || st->state == Stalemate)) {
    char line[96];
    snprintf(line, sizeof line, "# terminating due to checkmate or statemate, state=%d", st->state);
    terminateSearch(it.talk, line);
    return;
  }

  updateTimeCheckInterval(it.talk);
  if (isTerminated()) return;
  const int timeCheck = checkTime();
  if (timeCheck == TimeCheckStop)
    terminateSearch(it.talk, "# time up");
  else if (timeCheck == TimeCheckGoOn && mgr->terminateCallback && mgr->terminateCallback(*st))
    terminateSearch(it.talk, "# terminating due to program or user input");
}

void Search::updateTimeCheckInterval(int talk) {
  // From the speed measured once the search has run a second: about one
  // check per 0.139 seconds, per 0.056 while pondering.
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  if (st->elapsedTime <= 100) return;
  const uint64_t f = mgr->background.load() ? 200 : 500;
  uint64_t interval = stat_load(st->nodes) * f / (uint64_t(st->elapsedTime) * 36);
  if (interval < 1) interval = 1;
  if (interval > 100000000) interval = 100000000;
  timeCheckInterval.store(int(interval));
  if (talk == TalkTrace) {
    int limit = mgr->timeTarget.load() + (mgr->extraTimeUsed.load() ? mgr->extraTime.load() : 0);
    char line[128];
    snprintf(line, sizeof line, "# time check interval=%d elapsed_time=%d target=%d", int(interval),
             st->elapsedTime, limit);
    search_print_line(line);
  }
}

bool Search::widenWindow(IterationState& it, int score) {
  if (score >= it.beta) it.failHighs++;
  if (score <= it.alpha && iteration > 3) failLowCount++;
  if (it.alpha < score && score < it.beta) return false;
  if (score >= it.beta) {
    // A score at or above the full window's top cannot be bettered
    // by another search; repeating it would never end.
    if (it.beta >= MateScore) return false;
    it.alpha = score < MaxFailHighAlpha ? score : MaxFailHighAlpha;
    it.beta = MateScore;
  } else if (it.alpha <= -MateScore) {
    return false;
  } else if (it.failHighs == 0) {
    // A fail low is reported, then searched below the old window.
    if (multiPvLine == 0 || !IsNull(manager->stats->bestLine[0]))
      showThinking(board, nodes[0].bestMove, 1, 0);
    it.beta = it.alpha;
    it.alpha = -MateScore;
  } else {
    // A fail low after a fail high: the full window.
    it.alpha = -MateScore;
    it.beta = MateScore;
  }
  return true;
}

void Search::endLine(IterationState& it) {
  // The next lines of the iteration leave this line's first move out.
  SearchNode* root = &nodes[0];
  if (!MovesEqual(root->bestMove, easyMove)) lastChangeIteration = iteration;
  const int capacity = SearchManager::MaxExcluded + SearchManager::MaxMultiPv;
  if (manager->multiPv > 1 && !IsNull(root->pv[0]) && it.excluded < capacity)
    it.exclude[it.excluded++] = root->pv[0];
}

void Search::lineEndRules(const IterationState& it, int score) {
  const SearchNode* root = &nodes[0];
  if (it.tbHit && men_on_board(board) <= 5 && iteration >= 3 && root->pvLength > 0 && !IsNull(root->pv[0])) {
    terminateSearch(it.talk, "# terminating, tablebase hit");
    return;
  }
  easyMoveRule(it.talk);
  // Mated, or mating, within twice the iteration in plies: a deeper
  // search finds nothing better.
  if (score < 2 * iteration - MateScore)
    terminateSearch(it.talk, "# terminating, low score");
  else if (iteration >= 2 && score >= MateInOneScore - 2 * iteration)
    terminateSearch(it.talk, "# terminating, high score");
}

void Search::easyMoveRule(int talk) {
  // The easy move has been best since iteration 3 at the latest, without a
  // fail low, and a third of the time is gone: the next time check ends a
  // timed search.
  SearchManager* mgr = manager;
  const bool easy = !mgr->background.load() && !easyMoveUsed && lastChangeIteration <= 3 &&
                    !IsNull(easyMove) && MovesEqual(nodes[0].bestMove, easyMove) && failLowCount == 0 &&
                    mgr->stats->elapsedTime > mgr->timeTarget.load() / 3;
  if (!easy) return;
  easyMoveUsed = 1;
  if (talk == TalkTrace) search_print_line("# easy move, adjusting time lower");
  mgr->timeTarget.store(mgr->timeTarget.load() / 3);
}

void Search::terminateSearch(int talk, const char* trace) {
  if (talk == TalkTrace) search_print_line(trace);
  manager->terminateNow();
}

void Search::recordFinalResult(IterationState& it) {
  SearchManager* mgr = manager;
  Statistics* st = mgr->stats;
  SearchNode* root = &nodes[0];
  // The record and the move are the first line's, also when a later line
  // was searched last.
  multiPvLine = 0;
  if (it.lines[0].valid) {
    it.lines[0].restore(*st, 0);
    if (!IsNull(it.lines[0].move)) root->bestMove = it.lines[0].move;
  }
  // A search stopped before any root result still plays a legal move.
  if (IsNull(root->bestMove) && st->state == Normal && mgr->maxDepth >= 0) root->bestMove = fallbackMove(it);
  // Nothing searched to the end: the record shows the move played with the
  // starting score, as the pre-search (or the tables) found it.
  if (IsNull(st->bestLine[0]) && !IsNull(root->bestMove) && st->state == Normal && it.startScore != NoScore) {
    root->pv[0] = root->bestMove;
    root->pvLength = 1;
    mgr->updateStats(*root, 0, it.startScore, -MateScore, MateScore);
  }
}

Move Search::fallbackMove(const IterationState& it) const {
  // The pre-search's best: the first root move the caller did not exclude.
  // After a tablebase hit there was no pre-search: the tables choose the
  // move, so that a won ending stopped at once is not thrown away.
  Move chosen = NullMove;
  int bestValue = -IllegalScore;
  for (int i = 0; i < it.moves.batchSize; ++i) {
    Move candidate = it.moves.rootList[i].move;
    if (is_excluded(candidate, it.exclude, it.callerCount)) continue;
    ClearFlags(candidate);
    if (!it.tbHit) return candidate;
    const int value = tablebase_move_value(board, candidate);
    if (value > bestValue) {
      bestValue = value;
      chosen = candidate;
    }
  }
  return chosen;
}

bool Search::resignationRule() const {
  // Not under UCI, not when the game is over anyway, and not before two
  // plies were searched. Mated in fewer than 9 plies resigns (mated already
  // does not), a lost score resigns while no mate is in sight.
  const SearchManager* mgr = manager;
  const Statistics* st = mgr->stats;
  if (mgr->uciMode || st->endOfGame || !mgr->canResign || st->depth < 2) return false;
  const int v = st->displayValue;
  return (v < MatedSoonBound && v != -MateScore) || (v >= -MateFoundBound && v <= mgr->resignThreshold);
}

void Search::reportEndOfSearch() const {
  const Statistics* st = manager->stats;
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(2);
  if (st->elapsedTime != 0) {
    st->printNPS(s);
    s << " nodes/second.\n";
  }
  s << stat_load(st->tbProbes) << " tablebase probes, " << stat_load(st->tbHits) << " tablebase hits\n";
  const uint64_t samples = stat_load(st->threadSamples);
  const float usage = samples ? float(stat_load(st->busyThreads)) / float(samples) : 0.0f;
  s << stat_load(st->splits) << " splits,"
    << " average thread usage=" << usage;
  search_print_line(s.str().c_str());
}
