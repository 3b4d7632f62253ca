/*
 * Serves table memory by size: below LARGE_BLOCK it comes from operator new, otherwise from 2
 * MiB-aligned posix_memalign blocks advised for huge pages. Release must receive the same size so
 * it picks the matching deallocator.
 */
#include "core/large_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;
}  // namespace

void* allocate_large_block(std::size_t bytes) {
  if (bytes < LARGE_BLOCK) return ::operator new(bytes);
  void* block = nullptr;
  // A failure throws bad_alloc, as operator new would.
  if (posix_memalign(&block, HUGE_PAGE, bytes) != 0) throw std::bad_alloc();
  // Advice only: a system without transparent huge pages keeps ordinary pages.
  madvise(block, (bytes + PAGE - 1) / PAGE * PAGE, MADV_HUGEPAGE);
  return block;
}

void release_large_block(void* block, std::size_t bytes) noexcept {
  if (bytes < LARGE_BLOCK) {
    ::operator delete(block);
    return;
  }
  std::free(block);
}
