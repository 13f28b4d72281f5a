// The front end's growable array and the game move history built on it.
#pragma once

#include <limits>
#include <new>
#include <string>

#include "core/board.h"
#include "core/types.h"

// An array that starts with room for 200 elements and grows by half when it
// is nearly full. Every slot holds a constructed T; slots at and beyond
// count are leftovers and never read through the array. Indexes are not
// checked: callers keep them below count.
template <typename T>
class GrowArray {
 public:
  static constexpr int InitialCapacity = 200;

  GrowArray() : capacity(InitialCapacity), count(0), items(new T[InitialCapacity]) {}
  virtual ~GrowArray() { delete[] items; }

  // The array owns its block; copies would free it twice.
  GrowArray(const GrowArray&) = delete;
  GrowArray& operator=(const GrowArray&) = delete;

  void add(const T& element) {
    makeRoom();
    items[count++] = element;
  }

  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }

  int capacity;  // slots allocated
  int count;     // slots in use, 0 .. count - 1; at most capacity - 1
  T* items;

 protected:
  // Growth is decided before an element is stored: the array grows once
  // count reaches capacity - 1, to capacity + capacity / 2 (200, 300, 450...).
  void makeRoom() {
    if (count >= capacity - 1) grow();
  }

  // Moves the elements into a block half as large again.
  void grow() {
    // The count is an int: past that size there is no room to grow into.
    if (capacity < InitialCapacity || capacity > std::numeric_limits<int>::max() / 3 * 2)
      throw std::bad_alloc();
    int newCapacity = capacity + capacity / 2;
    T* block = new T[newCapacity];
    for (int i = 0; i < count; ++i) block[i] = items[i];
    delete[] items;
    items = block;
    capacity = newCapacity;
  }
};

// One PGN tag pair, such as Event or WhiteElo.
struct PgnTag {
  PgnTag() = default;
  PgnTag(const char* t, const char* v) : tag(t), value(v) {}
  std::string tag;
  std::string value;
};

// One half-move of the game. An empty san marks an entry whose text was not
// produced: the ponder search's expected reply, or a move of a UCI
// "position" command.
struct GameHistoryEntry {
  Move move = NullMove;
  uint64_t hash = 0;            // hash code of the position after the move
  PositionState stateBefore{};  // the board's state before the move, for take-backs
  std::string san;
};

// The moves of the current game, in the order played.
class GameHistory : public GrowArray<GameHistoryEntry> {
 public:
  ~GameHistory() override {}

  // Called after the move was made on the board: records it with the
  // board's new hash code and the state from before it.
  void append(const Board& board, const PositionState& stateBefore, Move move, const std::string& san);

  void removeLast() {
    if (count > 0) --count;
    saved = 0;
  }

  // 0 when empty; otherwise count / 2 + 1 with flag 0, (count - 1) / 2 with it set.
  int moveNumber(int flag) const;

  // Set when the game as it stands went to the game file; any change of the
  // moves clears it. A game that is ended, then saved again (by "new" or at
  // exit) without a change is not written twice.
  int saved = 0;
};
