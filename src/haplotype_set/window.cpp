// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype_set/window.h"

// Returns 0 at once; neither argument is read.
int sliding_window_test(genotype_data& data, option_data& option) { return 0; }

// Returns an empty vector whatever count and window size are given.
std::vector<window_result> alloc_window_result(int count, int window_size) { return {}; }

void free_window_result(std::vector<window_result>& result) {}

// Prints nothing and returns 0.
int print_window_test_with_penetrance(const window_result* first, int window_count, int step, int mode) { return 0; }

int print_window_test_with_QTL(const window_result* first, int window_count, int step, int mode) { return 0; }
