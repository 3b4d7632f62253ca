// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/output.h"

// Returns 0 with no output; odds_ratio_ci is never read, so nothing here depends on its length.
int print_contingency_table_for_penetrance(const estimate_set& set, double odds_ratio, const double* odds_ratio_ci, double level, int confidence) { return 0; }

// parameter_ci points to rows of two doubles; neither it nor level nor confidence is read.
int print_penetrances(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) { return 0; }

int print_diplotype_profile_with_penetrance(const estimate_set& set, const genotype_data& data) { return 0; }

// order is an int pointer that is never read or indexed here.
int print_test_of_haplotype_set_with_penetrance(const estimate_set& set, const genotype_data& data, const haplotype_set& haplotypes, const int* order, double level, int confidence) { return 0; }
