// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "association/penetrance.h"

int estimate_haplotype_and_penetrance(genotype_data& data, estimate_set& set, haplotype_set& haplotypes, option_data& option, window_result* result) { return 0; }
