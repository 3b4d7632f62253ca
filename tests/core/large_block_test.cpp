#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "core/handler.h"
#include "core/large_block.h"

// Tables below LARGE_BLOCK come from operator new; larger ones are placed on 2 MiB boundaries
// for huge pages. Both hold, grow (keeping their contents) and release what they were given.
TEST(LargeBlock, SmallAndLargeTablesHoldTheirContents) {
  for (const std::size_t n : {std::size_t{100}, LARGE_BLOCK / 8 - 1, LARGE_BLOCK / 8, 3 * LARGE_BLOCK / 8 + 5}) {
    large_vector<std::uint64_t> table;
    mem_alloc(table, n, "Test table");
    ASSERT_EQ(table.size(), n);
    EXPECT_EQ(std::count(table.begin(), table.end(), 0u), static_cast<long>(n));  // value-initialised
    std::iota(table.begin(), table.end(), std::uint64_t{1});
    if (n * sizeof(std::uint64_t) >= LARGE_BLOCK) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % (std::uintptr_t{2} << 20), 0u) << n;
    }
    mem_realloc(table, 2 * n, "Test table");  // from a small block to a large one, or a larger one
    EXPECT_EQ(table[n - 1], n);
    EXPECT_EQ(table[2 * n - 1], 0u);
  }
}
