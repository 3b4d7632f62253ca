// Allocation of large tables (the genotype record, the tables of a big EM) on transparent huge
// pages where the system offers them.
//
// A table of a hundred MiB is touched page by page as it is filled; with 4 KiB pages each first
// touch is a fault, and on virtual machines a fault costs microseconds: zero-filling 100 MiB took
// 0.3 s here, against 0.015 s on 2 MiB pages. Blocks from LARGE_BLOCK bytes up are therefore
// aligned to 2 MiB and marked for huge pages (madvise); smaller ones come from operator new. Where
// huge pages are off or unknown the advice is ignored and the block is an ordinary one.
#pragma once

#include <cstddef>
#include <vector>

// Blocks of at least this many bytes are placed on huge pages.
constexpr std::size_t LARGE_BLOCK = std::size_t{4} << 20;

// Allocates `bytes` bytes (throws std::bad_alloc); release with release_large_block and the same size.
void* allocate_large_block(std::size_t bytes);
void release_large_block(void* block, std::size_t bytes) noexcept;

template <class T>
struct large_block_allocator {
  using value_type = T;
  large_block_allocator() noexcept = default;
  template <class U>
  large_block_allocator(const large_block_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large_block(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { release_large_block(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const large_block_allocator<U>&) const noexcept {
    return true;
  }
};

// A table that may grow to many MiB.
template <class T>
using large_vector = std::vector<T, large_block_allocator<T>>;
