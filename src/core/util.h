// Index heap sorts (the order of ties is part of the printed output) and a small exchange sort.
#pragma once

#include <cstdint>

// index becomes a permutation of 0..n-1 with keys in descending order.
void hpsort_reverse_index_of_double_array(unsigned int n, const double* keys, int* index);
// Same, ascending order.
void hpsort_index_of_double_array(unsigned int n, const double* keys, int* index);
// Same, ascending order, keys compared as unsigned.
void hpsort_index_of_int_array(unsigned int n, const std::uint32_t* keys, int* index);
// Sorts the values themselves in ascending order (exchange sort, for short lists).
void sort_int_array(unsigned int n, std::uint32_t* values);
