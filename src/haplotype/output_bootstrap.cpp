// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/output.h"

int print_haplotype_frequency_by_bootstrap(const estimate_set& replicate, const std::vector<double>& estimate, const std::vector<double>& standard_error, const genotype_data& data) { return 0; }
