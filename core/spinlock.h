// The spin lock that guards the records threads share: split points, search
// objects, the thread pool. It lives in core because the move picker takes a
// split point's lock to hand out a shared node's moves.
#pragma once

#include <atomic>

// A word taken by atomic exchange until the old value was 0, released by
// storing 0. Never taken recursively. Held only for a few instructions, so it
// spins; after a while it pauses the processor and then yields, so that more
// threads than cores do not starve the machine.
class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    if (word.exchange(1, std::memory_order_acquire) == 0) return;
    lockSlow();
  }
  void unlock() { word.store(0, std::memory_order_release); }
  bool isLocked() const { return word.load(std::memory_order_relaxed) != 0; }

 private:
  void lockSlow();
  std::atomic<int> word{0};
};

// Holds a spin lock for the life of a scope.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(SpinLock& l) : lock(l) { lock.lock(); }
  ~SpinLockGuard() { lock.unlock(); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  SpinLock& lock;
};
