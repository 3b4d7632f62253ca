// Index heap sorts. Heap sort is not stable: the order in which equal keys come out is part of
// the printed reports, so the sift-down below must stay exactly as it is.
#include "core/util.h"

namespace {
// before(x, y): x must come out before y. For an ascending sort the heap keeps the largest key
// at the root, so the root ordering is "key(x) > key(y)".
template <class Greater>
void heap_sort_index(unsigned int n, int* index, Greater greater) {
  for (unsigned int k = 0; k < n; k++) index[k] = static_cast<int>(k);
  if (n < 2) return;
  int* ra = index - 1;  // positions 1..n
  unsigned int l = (n >> 1) + 1;
  unsigned int ir = n;
  for (;;) {
    int t;
    if (l > 1) {
      t = ra[--l];
    } else {
      t = ra[ir];
      ra[ir] = ra[1];
      if (--ir == 1) {
        ra[1] = t;
        break;
      }
    }
    unsigned int i = l;
    unsigned int j = l + l;
    while (j <= ir) {
      if (j < ir && greater(ra[j + 1], ra[j])) j++;
      if (greater(ra[j], t)) {
        ra[i] = ra[j];
        i = j;
        j <<= 1;
      } else {
        j = ir + 1;
      }
    }
    ra[i] = t;
  }
}
}  // namespace

void hpsort_index_of_double_array(unsigned int n, const double* keys, int* index) {
  heap_sort_index(n, index, [keys](int x, int y) { return keys[x] > keys[y]; });
}

void hpsort_reverse_index_of_double_array(unsigned int n, const double* keys, int* index) {
  heap_sort_index(n, index, [keys](int x, int y) { return keys[y] > keys[x]; });
}

void hpsort_index_of_int_array(unsigned int n, const std::uint32_t* keys, int* index) {
  heap_sort_index(n, index, [keys](int x, int y) { return keys[x] > keys[y]; });
}

void sort_int_array(unsigned int n, std::uint32_t* values) {
  for (unsigned int i = 0; i < n; i++) {
    for (unsigned int j = i; j < n; j++) {
      if (values[i] > values[j]) {
        std::uint32_t t = values[i];
        values[i] = values[j];
        values[j] = t;
      }
    }
  }
}
