// A thin layer over C library file handles and the POSIX memory-mapping
// calls, used by the opening book. It keeps no state: the file handle itself
// serves as the map handle. Failures are reported through perror.
#pragma once

#include <cstdint>
#include <cstdio>

class MappedFile {
 public:
  using MapHandle = FILE*;

  // fopen with "r" (readOnly) or "r+"; null on failure, without a message
  // (the caller knows what the file is for).
  FILE* open(const char* path, bool readOnly);
  void close(FILE* file);

  MapHandle createMap(FILE* file, int readOnly) {
    (void)readOnly;
    return file;
  }
  void closeMap(MapHandle handle) { (void)handle; }

  // Maps length bytes at offset (a multiple of the system page size), shared,
  // readable and, unless readOnly, writable. Null (after "memory map failed")
  // on failure.
  void* map(MapHandle handle, uint64_t offset, uint64_t length, bool readOnly);
  void unmap(void* address, uint64_t length);
  // Writes the mapped range back to the file before returning.
  void sync(void* address, uint64_t length);

  // Opens path for update, creating it when missing, with a 12-byte header
  // (version 11, all other bytes 0) followed by size zero bytes.
  FILE* create(const char* path, uint64_t size);

  // Size of the file in bytes, or -1 when it cannot be told.
  int64_t fileSize(FILE* file);
  // The granularity of mapping offsets (the system's memory page size).
  static uint64_t pageGranularity();
};
