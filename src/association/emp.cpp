// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "association/emp.h"

double EM_iteration_with_penetrance(estimate_set& set, option_data& option, std::vector<double>& old_frequency, std::vector<double>& new_frequency, std::vector<double>& work, int report) { return 0; }

double Total_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency) { return 0; }

double Subject_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency, std::vector<double>& likelihood) { return 0; }

int Pop_frequency_with_penetrance(estimate_set& set, const std::vector<double>& current, std::vector<double>& next, std::vector<double>& work) { return 0; }

double diplotype_probability_with_penetrance(int count, const haplotype_pair* pairs, const diplotype_class_entry* classes, int phenotype, const estimate_set& set, const std::vector<double>& frequency, double* probability) { return 0; }

double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency, int report) { return 0; }
