/*
 * Gives out stdio streams and maps ranges of them into memory, taking the descriptor from the
 * stream for each system call. A caller opens or creates a stream, maps ranges of it, then syncs
 * and unmaps them with the address and length it used for mapping. A mapping outlives the closing
 * of its stream, so unmapping remains the caller's duty.
 */
#include "frontend/mappedfile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>

FILE* MappedFile::open(const char* path, bool readOnly) { return std::fopen(path, readOnly ? "r" : "r+"); }

void MappedFile::close(FILE* file) {
  if (file) std::fclose(file);
}

void* MappedFile::map(MapHandle handle, uint64_t offset, uint64_t length, bool readOnly) {
  // Offsets and lengths that the platform cannot express are failures, not
  // silently truncated mappings of the wrong bytes.
  if (!handle || length == 0 || length > std::numeric_limits<size_t>::max() ||
      offset > uint64_t(std::numeric_limits<off_t>::max())) {
    // No system call has failed here, so errno is set by hand; perror would otherwise print a
    // stale reason.
    errno = EINVAL;
    std::perror("memory map failed");
    return nullptr;
  }
  const int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  // MAP_SHARED carries stores through to the file, which sync relies on.
  void* address = ::mmap(nullptr, size_t(length), prot, MAP_SHARED, fileno(handle), off_t(offset));
  if (address == MAP_FAILED) {
    std::perror("memory map failed");
    return nullptr;
  }
  return address;
}

void MappedFile::unmap(void* address, uint64_t length) {
  if (address) ::munmap(address, size_t(length));
}

void MappedFile::sync(void* address, uint64_t length) {
  if (address && ::msync(address, size_t(length), MS_SYNC) != 0) std::perror("book sync failed");
}

FILE* MappedFile::create(const char* path, uint64_t size) {
  FILE* file = std::fopen(path, "r+");
  if (!file) {
    file = std::fopen(path, "w+");
    if (!file) {
      std::string text = std::string("could not open file ") + path;
      std::perror(text.c_str());
      return nullptr;
    }
    std::cout << "creating " << path << std::endl;
  }
  unsigned char header[12] = {11};
  std::fwrite(header, 1, sizeof header, file);
  static const char zeros[8192] = {};
  uint64_t left = size;
  while (left > 0) {
    // A size of 10000 is written as one block of 8192 bytes and one of 1808.
    const size_t block = left < sizeof zeros ? size_t(left) : sizeof zeros;
    const size_t written = std::fwrite(zeros, 1, block, file);
    if (written != block) {
      std::perror("error writing file");
      break;
    }
    left -= block;
  }
  std::fclose(file);
  // The fclose before this flushed the buffered bytes, so the new stream sees the file at its
  // written length.
  return std::fopen(path, "r+");
}

int64_t MappedFile::fileSize(FILE* file) {
  struct stat st;
  if (!file || ::fstat(fileno(file), &st) != 0) return -1;
  return int64_t(st.st_size);
}

uint64_t MappedFile::pageGranularity() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? uint64_t(size) : 4096;
}
