// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "ld/ldmeasure.h"

int estimate_LD_measure(genotype_data& data, option_data& option) { return 0; }

double calc_Dprime(const estimate_set& set, double D) { return 0; }

double calc_rsquare(const estimate_set& set, double D) { return 0; }

double calc_Q(const estimate_set& set) { return 0; }

double calc_Haplotype_Entropy(int n, const double* frequency) { return 0; }

double calc_Haplotype_Distance(int n, const double* frequency, const double* reference) { return 0; }
