// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "resampling/confidence.h"

int Confidence_interval_for_penetrance(estimate_set& set, option_data& option, double (*limit)[2], penetrance_likelihood_function likelihood) { return 0; }

int Confidence_interval_for_odds_ratio(estimate_set& set, option_data& option, double* limit, penetrance_likelihood_function likelihood) { return 0; }

int Confidence_interval_for_QTL_parameters(estimate_set& set, const genotype_data& data, option_data& option, double (*limit)[2], QTL_likelihood_function likelihood) { return 0; }
