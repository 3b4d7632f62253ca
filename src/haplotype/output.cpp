// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/output.h"

// Returns 0 and writes nothing; every routine in this file ignores all its arguments.
int print_haplotype_frequency(const estimate_set& set, const std::vector<double>& second, const genotype_data& data) { return 0; }

int print_haplotype_frequency_with_parameters(const estimate_set& set, const estimate_set& compared, const std::vector<double>& noLD, const genotype_data& data) { return 0; }

int print_diplotype_profile(const estimate_set& set, const genotype_data& data) { return 0; }

int print_allele_table(const estimate_set& set, const genotype_data& data, const std::vector<double>& input) { return 0; }

// degrees_of_freedom is a long long, the type that degrees_of_freedom in select.cpp computes and
// fill_loci stores in ld_df.
int print_p_value_of_LRC(long long degrees_of_freedom, double LRC) { return 0; }
