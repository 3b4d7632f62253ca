// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/noLD.h"

int noLD_frequency(const estimate_set& set, const double* allele_frequency, std::vector<double>& frequency) { return 0; }

double noLD_likelihood(const estimate_set& set, const std::vector<double>& frequency, int report) { return 0; }
