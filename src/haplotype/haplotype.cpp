// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/haplotype.h"

int estimate_haplotype(genotype_data& data, estimate_set& set, option_data& option) { return 0; }

int count_nonzero_haplotype(int count, const std::vector<double>& frequency, const std::vector<int>& order) { return 0; }

int estimated_allele_frequency(const estimate_set& set, int count, const std::vector<int>& order, const std::vector<double>& frequency, std::vector<double>& allele_frequency) { return 0; }
