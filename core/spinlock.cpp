// The spin lock's contended path.
#include "core/spinlock.h"

#include <sched.h>

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace

void SpinLock::lockSlow() {
  int spins = 0;
  for (;;) {
    // Wait with plain loads so the cache line is not bounced by exchanges.
    while (word.load(std::memory_order_relaxed) != 0) {
      if (++spins < 256)
        cpu_relax();
      else
        sched_yield();
    }
    if (word.exchange(1, std::memory_order_acquire) == 0) return;
  }
}
