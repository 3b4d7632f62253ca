// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "association/emq.h"

double EM_iteration_with_QTL(estimate_set& set, option_data& option, const genotype_data& data, std::vector<double>& old_frequency, std::vector<double>& new_frequency, std::vector<double>& work, int report) { return 0; }

int init_QTL_parameter(estimate_set& set, const genotype_data& data) { return 0; }

double Total_likelihood_with_QTL(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency) { return 0; }

double Subject_likelihood_with_QTL(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency, std::vector<double>& likelihood) { return 0; }

int Pop_frequency_with_QTL(estimate_set& set, const genotype_data& data, const std::vector<double>& current, std::vector<double>& next, std::vector<double>& work) { return 0; }

double normal_distribution(double x, double mean, double sigma) { return 0; }

double diplotype_probability_with_QTL(int count, const haplotype_pair* pairs, const diplotype_class_entry* classes, double value, const estimate_set& set, const std::vector<double>& frequency, double* probability) { return 0; }

double noLD_likelihood_with_QTL(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency, int report) { return 0; }
