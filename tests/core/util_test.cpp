/*
 * Checks that the index heap sorts write into the index array a permutation of positions ordered
 * by key, ascending or descending, with a fixed order for ties, unsigned keys, sizes zero and one,
 * and NaN keys, and that the exchange sort orders unsigned values in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/util.h"

namespace {
// The index vector is sized to the keys so the sort can fill every slot with a position into keys.
std::vector<int> descending(const std::vector<double>& keys) {
  std::vector<int> index(keys.size());
  hpsort_reverse_index_of_double_array(keys.size(), keys.data(), index.data());
  return index;
}
std::vector<int> ascending(const std::vector<double>& keys) {
  std::vector<int> index(keys.size());
  hpsort_index_of_double_array(keys.size(), keys.data(), index.data());
  return index;
}
}  // namespace

// The order of ties is visible in the reports; these cases pin it down.
TEST(IndexHeapSort, TieOrders) {
  EXPECT_EQ(descending({0.2, 0.5, 0.2, 0.1}), (std::vector<int>{1, 2, 0, 3}));
  // Four equal keys come out as 1, 2, 3, 0 rather than in input order, so these cases pin the
  // exact tie order.
  EXPECT_EQ(descending({1, 1, 1, 1}), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(ascending({1, 1, 1, 1}), (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(descending({0.4, 0.3, 0.3}), (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(descending({0.1, 0.3, 0.3, 0.2, 0.3, 0.05, 0.3}), (std::vector<int>{2, 6, 1, 4, 3, 0, 5}));
  EXPECT_EQ(ascending({0.1, 0.3, 0.3, 0.2, 0.3, 0.05, 0.3}), (std::vector<int>{5, 0, 3, 2, 4, 6, 1}));
  EXPECT_EQ(ascending({3, 1, 2}), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(ascending({1.0, 1.0, 2.0}), (std::vector<int>{1, 0, 2}));
}

TEST(IndexHeapSort, UnsignedKeysAndSmallSizes) {
  std::uint32_t keys1[] = {5, 5, 1, 5};
  int index[4];
  hpsort_index_of_int_array(4, keys1, index);
  EXPECT_EQ(std::vector<int>(index, index + 4), (std::vector<int>{2, 1, 3, 0}));
  // 4294967295 sorts last, so keys are compared as unsigned rather than as -1.
  std::uint32_t keys2[] = {4294967295U, 1, 2};
  hpsort_index_of_int_array(3, keys2, index);
  EXPECT_EQ(std::vector<int>(index, index + 3), (std::vector<int>{1, 2, 0}));
  double one = 7.0;
  int single = 99;
  hpsort_reverse_index_of_double_array(1, &one, &single);
  EXPECT_EQ(single, 0);
  int untouched = 42;
  // A count of zero must write nothing.
  hpsort_index_of_double_array(0, &one, &untouched);
  EXPECT_EQ(untouched, 42);
}

TEST(IndexHeapSort, SortsLargeArraysAndIgnoresNaNComparisons) {
  std::vector<double> keys;
  // 7919 shares no factor with 1000, so the keys are the distinct values 0.0 to 99.9 in scrambled
  // order.
  for (int i = 0; i < 1000; i++) keys.push_back((i * 7919) % 1000 / 10.0);
  auto index = descending(keys);
  for (size_t i = 1; i < index.size(); i++) ASSERT_GE(keys[index[i - 1]], keys[index[i]]);
  std::vector<double> with_nan = {0.5, std::nan(""), 0.2};
  // Only the permutation is checked, because the position of the NaN is not defined.
  auto order = ascending(with_nan);  // must stay a permutation
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));
}

TEST(ExchangeSort, SortsUnsigned) {
  std::uint32_t values[] = {7, 4294967295U, 0, 3, 3};
  sort_int_array(5, values);
  EXPECT_EQ(std::vector<std::uint32_t>(values, values + 5), (std::vector<std::uint32_t>{0, 3, 3, 7, 4294967295U}));
}
