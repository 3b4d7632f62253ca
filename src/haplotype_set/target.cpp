// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype_set/target.h"

std::unique_ptr<haplotype_set> alloc_haplotype_set() { return nullptr; }

void free_haplotype_set(std::unique_ptr<haplotype_set>& set) {}

int set_target_haplotype(const genotype_data& data, const estimate_set& set, haplotype_set& haplotypes, const option_data& option) { return 0; }
