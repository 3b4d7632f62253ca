// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "resampling/bootstrap.h"

int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set, estimate_set& replicate_set) { return 0; }

int bootstrap_for_haplotype(genotype_data& data, estimate_set& set, option_data& option) { return 0; }

int bootstrap_with_penetrance(genotype_data& data, estimate_set& set, option_data& option) { return 0; }

int bootstrap_with_QTL(genotype_data& data, estimate_set& set, option_data& option) { return 0; }
