// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "resampling/permutation.h"

double permutation_with_penetrance(genotype_data& data, estimate_set& set, option_data& option, double observed_LRC, int print) { return 0; }

double permutation_with_QTL(genotype_data& data, estimate_set& set, option_data& option, double observed_LRC, int print) { return 0; }
