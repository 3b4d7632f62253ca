// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/select.h"

std::unique_ptr<estimate_set> alloc_estimate_set() { return nullptr; }

void free_estimate_set(std::unique_ptr<estimate_set>& set) {}

std::unique_ptr<estimate_set> select_loci(genotype_data& data, option_data& option) { return nullptr; }

std::vector<int> filter_loci(genotype_data& data, option_data& option, int* count) { return {}; }

std::unique_ptr<estimate_set> select_window(int start, const std::vector<int>& filtered, genotype_data& data, option_data& option) { return nullptr; }

int save_non_zero_haplotype_set(estimate_set& set, option_data& option) { return 0; }
