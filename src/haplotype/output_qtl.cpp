// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/output.h"

// Returns 0 and prints nothing; the routines of this file read none of their arguments.
int print_count_for_QTL(const estimate_set& set) { return 0; }

// parameter_ci points to rows of two doubles and is not read, nor are level or confidence.
int print_QTL_parameters(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) { return 0; }

int print_diplotype_profile_with_QTL(const estimate_set& set, const genotype_data& data) { return 0; }

// order and haplotypes are never read; the result is always 0.
int print_test_of_haplotype_set_with_QTL(const estimate_set& set, const genotype_data& data, const haplotype_set& haplotypes, const int* order, double level, int confidence) { return 0; }
