// Memory of the large tables that are probed at random (transposition table,
// position cache, evaluation caches).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

// Huge pages: with small pages nearly every random probe would also miss the
// address translation cache.
constexpr size_t TablePageSize = size_t(2) << 20;

// Zero-filled block of `bytes` aligned to TablePageSize and, where the system
// offers it, asked to be backed by huge pages; nullptr when the memory is not
// available. Released with std::free.
inline void* allocate_table(size_t bytes) {
  void* p = nullptr;
  if (posix_memalign(&p, TablePageSize, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: small pages work as well
#endif
  std::memset(p, 0, bytes);
  return p;
}
