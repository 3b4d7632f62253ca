// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/em.h"

double EM_iteration(estimate_set& set, option_data& option, std::vector<double>& old_frequency, std::vector<double>& new_frequency, std::vector<double>& work, int report) { return 0; }

int Init_frequency(estimate_set& set, std::vector<double>& frequency, int method) { return 0; }

double Total_likelihood(const estimate_set& set, const std::vector<double>& frequency) { return 0; }

double Subject_likelihood(const estimate_set& set, const std::vector<double>& frequency, std::vector<double>& likelihood) { return 0; }

int Pop_frequency(const estimate_set& set, const std::vector<double>& current, std::vector<double>& next, std::vector<double>& work) { return 0; }

double diplotype_probability(int count, const haplotype_pair* pairs, const std::vector<double>& frequency, double* probability) { return 0; }
