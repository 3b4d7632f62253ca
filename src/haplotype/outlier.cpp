// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/outlier.h"

// Returns 0 at once: the set, option, data and frequencies stay unchanged and the likelihood
// callback is never called.
int Outlier_by_genotype_set(estimate_set& set, option_data& option, genotype_data& data, const std::vector<double>& frequency, genotype_likelihood_function likelihood) { return 0; }

// Same as above, with a per-subject callback that is never called.
int Outlier_by_subject(estimate_set& set, option_data& option, genotype_data& data, const std::vector<double>& frequency, subject_likelihood_function likelihood) { return 0; }
