// EM of haplotype frequencies jointly with penetrances (binary trait).
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "run/option.h"

extern const double dummy_penetrance[3];

double EM_iteration_with_penetrance(estimate_set& set, option_data& option, std::vector<double>& old_frequency,
                                    std::vector<double>& new_frequency, std::vector<double>& work, int report);
double Total_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency);
double Subject_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency,
                                          std::vector<double>& likelihood);
int Pop_frequency_with_penetrance(estimate_set& set, const std::vector<double>& current,
                                  std::vector<double>& next, std::vector<double>& work);
double diplotype_probability_with_penetrance(int count, const haplotype_pair* pairs,
                                             const diplotype_class_entry* classes, int phenotype,
                                             const estimate_set& set, const std::vector<double>& frequency,
                                             double* probability);
double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency, int report);
