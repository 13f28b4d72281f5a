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

// Legal root moves that a line may start with: those the caller did not
// exclude.
int searchable_root_moves(const RootMoveGenerator& moves, const Move* exclude, int count) {
  int n = 0;
  for (int i = 0; i < moves.batchSize; ++i) {
    bool excluded = false;
    for (int k = 0; k < count && !excluded; ++k) excluded = MovesEqual(exclude[k], moves.rootList[i].move);
    if (!excluded) ++n;
  }
  return n;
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
    if (manager->talkLevel.load() == 3) search_print_line(("# easy_move=" + move_text(easyMove)).c_str());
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
  if (mgr->talkLevel.load() == 1) {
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
    if (talk == 3) search_print_line("# check time, already terminated");
    return 1;
  }

  // Input lines may stop the search.
  if (mgr->inputCallback && mgr->checkInput()) {
    mgr->terminateNow();
    if (talk == 3) search_print_line("# terminating, command input received");
    return 1;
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
      if (talk == 3) search_print_line("# terminating, time up");
      return 1;
    }
    if (type == FixedTime) return 0;

    // Extra time, once, when the score has dropped since our last move.
    if (mgr->extraTime.load() > 0 && elapsed > target / 3 && !mgr->extraTimeUsed.load() &&
        mgr->lastMoveCallback) {
      OwnMove previous;
      const bool made = mgr->lastMoveCallback(previous);
      const int value = shared_load(st->value);
      if (made && !previous.fromBook && value > -500 && value < 500 && previous.score - value > 33) {
        mgr->extraTimeUsed.store(1);
        if (talk == 3) search_print_line("# adding time");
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
  return 0;
}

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
  RootMoveGenerator moves(&board, &killers, NullMove, talk == 3);
  terminate.store(0);
  st->rootMoves += uint64_t(moves.batchSize);
  st->totalMoves = moves.batchSize;
  nodesSinceCheck.store(0);
  lastInfoTime.store(0);

  // The starting score: from the tablebase, or the pre-search.
  bool tbHit = false;
  int startScore = NoScore;
  easyMove = NullMove;
  if (mgr->useTablebases && men_on_board(board) <= mgr->tablebaseMen) {
    bump(st->tbProbes);
    int score;
    if (probe_tb(board, &score, 0)) {
      bump(st->tbHits);
      if (talk == 3) search_print_line(("# tb hit, score=" + score_text(score)).c_str());
      startScore = score;
      tbHit = true;
    }
  }
  if (!tbHit) startScore = presearch(moves);

  // The record starts from the starting score; the iteration counters start again.
  st->value = st->displayValue = startScore;
  root->mateThreats = 0;
  lastChangeIteration = 0;
  failLowCount = 0;
  iteration = 0;
  root->pv[0] = NullMove;
  root->bestMove = NullMove;

  // The iterations, each searching every line from the last score.
  int current = startScore;
  const int callerCount = mgr->excludeMoves ? excludeCount : 0;
  const int excludeCapacity = SearchManager::MaxExcluded + SearchManager::MaxMultiPv;
  // No more lines than root moves to start them with.
  int lineCount = mgr->multiPv;
  const int searchable = searchable_root_moves(moves, exclude, callerCount);
  if (searchable < lineCount) lineCount = searchable > 0 ? searchable : 1;
  // The last true report of each line; the move to play and the record the
  // caller gets are the first line's.
  LineReport lines[SearchManager::MaxMultiPv];
  if (mgr->maxDepth >= 0 && !isTerminated()) {
    for (;;) {
      // One iteration: lineCount lines, each excluding the first
      // moves of the lines before it.
      multiPvLine = 0;
      int excluded = callerCount;
      bool stopIteration = false;
      while (multiPvLine < lineCount && !isTerminated() && !stopIteration) {
        LineReport& report = lines[multiPvLine];
        if (mgr->multiPv > 1) {
          // Each line goes on from its own last result: its move first, the
          // window around its score, its line in the record (a fail low
          // reports it). Until it has one, the line shows nothing of the
          // line before it.
          if (report.valid) {
            root->bestMove = report.move;
            current = report.value;
            report.restore(*st, multiPvLine);
          } else if (multiPvLine > 0) {
            st->bestLine[0] = NullMove;
            st->bestLineText[0] = 0;
          }
        }
        // Aspiration window around the last score.
        int alpha = -MateScore, beta = MateScore;
        if (current != NoScore) {
          alpha = current - 50 > -MateScore ? current - 50 : -MateScore;
          beta = current + 50 < MateScore ? current + 50 : MateScore;
        }
        // Trace of the line's start.
        if (talk == 3 && mgr->background.load()) {
          std::ostringstream s;
          s << "# " << iteration << ". move=";
          print_move(root->bestMove, s);
          s << " score=" << root->best << " terminate=" << terminate.load();
          search_print_line(s.str().c_str());
        }
        // Search the line, widening the window until the score falls inside it.
        int failHighs = 0;
        int score;
        for (;;) {
          // Search the root and record the result, or fall back on the line's last true report.
          score = searchRoot(moves, alpha, beta, iteration, 4 * iteration, exclude, excluded);
          const bool cutOff = isTerminated();
          mgr->updateStats(*root, iteration, score, alpha, beta);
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

          // Termination tests.
          if (moves.batchSize == 1 && iteration >= 2 &&
              !(mgr->canResign && st->displayValue <= mgr->resignThreshold)) {
            if (talk == 3) search_print_line("# single legal move, terminating");
            mgr->terminateNow();
          }
          if (!isTerminated() && (st->state == Checkmate || st->state == Stalemate)) {
            if (talk == 3) {
              char line[96];
              snprintf(line, sizeof line, "# terminating due to checkmate or statemate, state=%d", st->state);
              search_print_line(line);
            }
            mgr->terminateNow();
          } else {
            if (st->elapsedTime > 100) {
              const uint64_t f = mgr->background.load() ? 200 : 500;
              uint64_t interval = stat_load(st->nodes) * f / (uint64_t(st->elapsedTime) * 36);
              if (interval < 1) interval = 1;
              if (interval > 100000000) interval = 100000000;
              timeCheckInterval.store(int(interval));
              if (talk == 3) {
                int limit = mgr->timeTarget.load() + (mgr->extraTimeUsed.load() ? mgr->extraTime.load() : 0);
                char line[128];
                snprintf(line, sizeof line, "# time check interval=%d elapsed_time=%d target=%d",
                         int(interval), st->elapsedTime, limit);
                search_print_line(line);
              }
            }
            if (!isTerminated()) {
              if (checkTime()) {
                if (talk == 3) search_print_line("# time up");
                mgr->terminateNow();
              } else if (mgr->terminateCallback && mgr->terminateCallback(*st)) {
                if (talk == 3) search_print_line("# terminating due to program or user input");
                mgr->terminateNow();
              }
            }
          }

          // Widen the window after a fail high or low.
          if (isTerminated()) break;
          if (score >= beta) failHighs++;
          if (score <= alpha && iteration > 3) failLowCount++;
          if (alpha < score && score < beta) break;
          if (score >= beta) {
            // A score at or above the full window's top cannot be bettered
            // by another search; repeating it would never end.
            if (beta >= MateScore) break;
            alpha = score < MaxFailHighAlpha ? score : MaxFailHighAlpha;
            beta = MateScore;
          } else if (alpha <= -MateScore) {
            break;
          } else if (failHighs == 0) {
            if (multiPvLine == 0 || !IsNull(st->bestLine[0])) showThinking(board, root->bestMove, 1, 0);
            beta = alpha;
            alpha = -MateScore;
            failHighs = 0;
          } else {
            alpha = -MateScore;
            beta = MateScore;
          }
        }
        current = score;

        // End of the line.
        if (!MovesEqual(root->bestMove, easyMove)) lastChangeIteration = iteration;
        if (mgr->multiPv > 1 && !IsNull(root->pv[0]) && excluded < excludeCapacity)
          exclude[excluded++] = root->pv[0];

        // Line-end rules.
        if (tbHit && men_on_board(board) <= 5 && iteration >= 3 && root->pvLength > 0 &&
            !IsNull(root->pv[0])) {
          if (talk == 3) search_print_line("# terminating, tablebase hit");
          mgr->terminateNow();
          stopIteration = true;
        }
        if (!stopIteration && !mgr->background.load() && !easyMoveUsed && lastChangeIteration <= 3 &&
            !IsNull(easyMove) && MovesEqual(root->bestMove, easyMove) && failLowCount == 0 &&
            st->elapsedTime > mgr->timeTarget.load() / 3) {
          easyMoveUsed = 1;
          if (talk == 3) search_print_line("# easy move, adjusting time lower");
          mgr->timeTarget.store(mgr->timeTarget.load() / 3);
        }
        if (!stopIteration && score < 2 * iteration - MateScore) {
          if (talk == 3) search_print_line("# terminating, low score");
          mgr->terminateNow();
          stopIteration = true;
        } else if (!stopIteration && iteration >= 2 && score >= MateInOneScore - 2 * iteration) {
          if (talk == 3) search_print_line("# terminating, high score");
          mgr->terminateNow();
          stopIteration = true;
        }
        multiPvLine++;
      }

      // Next iteration, until the depth limit or a stop.
      iteration++;
      if (iteration > mgr->maxDepth || isTerminated()) break;
    }
  }

  // End of the search.
  flushCounters();
  // The record and the move are the first line's, also when a later line
  // was searched last.
  multiPvLine = 0;
  if (lines[0].valid) {
    lines[0].restore(*st, 0);
    if (!IsNull(lines[0].move)) root->bestMove = lines[0].move;
  }
  // A search stopped before any root result still plays a legal move: the
  // pre-search's best.
  // After a tablebase hit there was no pre-search: the tables choose the
  // move, so that a won ending stopped at once is not thrown away.
  if (IsNull(root->bestMove) && st->state == Normal && mgr->maxDepth >= 0) {
    int bestTbScore = -IllegalScore;
    for (int i = 0; i < moves.batchSize && (tbHit || IsNull(root->bestMove)); ++i) {
      Move candidate = moves.rootList[i].move;
      bool excluded = false;
      for (int k = 0; k < callerCount; ++k) excluded = excluded || MovesEqual(exclude[k], candidate);
      if (excluded) continue;
      ClearFlags(candidate);
      if (tbHit) {
        Board after(board);
        after.doMove(candidate);
        int childScore;
        const int value = probe_tb(after, &childScore, 1) ? -childScore : -IllegalScore + 1;
        if (value > bestTbScore) {
          bestTbScore = value;
          root->bestMove = candidate;
        }
      } else {
        root->bestMove = candidate;
      }
    }
  }
  // Nothing searched to the end: the record shows the move played with the
  // starting score, as the pre-search (or the tables) found it.
  if (IsNull(st->bestLine[0]) && !IsNull(root->bestMove) && st->state == Normal && startScore != NoScore) {
    root->pv[0] = root->bestMove;
    root->pvLength = 1;
    mgr->updateStats(*root, 0, startScore, -MateScore, MateScore);
  }
  st->endOfGame = SearchStateEndsGame[st->state];
  if (!mgr->uciMode && !st->endOfGame && mgr->canResign && st->depth >= 2) {
    const int v = st->displayValue;
    if ((v < MatedSoonBound && v != -MateScore) || (v >= -MateFoundBound && v <= mgr->resignThreshold)) {
      st->state = Resigns;
      st->endOfGame = SearchStateEndsGame[st->state];
    }
  }
  if (talk == 1) {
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
  return root->bestMove;
}
