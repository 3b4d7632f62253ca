// EM of haplotype frequencies jointly with a normal quantitative-trait model.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "run/option.h"

// Both frequency vectors, the work vector, the estimate set and the options are taken by non-const
// reference, so a caller should expect any of them to change during one iteration.
double EM_iteration_with_QTL(estimate_set& set, option_data& option, const genotype_data& data,
                             std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                             std::vector<double>& work, int report);
// Only the estimate set is writable here; the genotype data is read-only.
int init_QTL_parameter(estimate_set& set, const genotype_data& data);
// Every argument is const, so the returned double comes from the set, data and frequencies without
// changing them.
double Total_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                 const std::vector<double>& frequency);
// Takes the same inputs as Total_likelihood_with_QTL, plus a writable likelihood vector the
// function may fill.
double Subject_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                   const std::vector<double>& frequency, std::vector<double>& likelihood);
// current is read-only while next and work are writable.
int Pop_frequency_with_QTL(estimate_set& set, const genotype_data& data, const std::vector<double>& current,
                           std::vector<double>& next, std::vector<double>& work);
double normal_distribution(double x, double mean, double sigma);
// pairs and classes are raw const pointers whose only length given is count; probability is a
// writable raw pointer.
double diplotype_probability_with_QTL(int count, const haplotype_pair* pairs, const diplotype_class_entry* classes,
                                      double value, const estimate_set& set, const std::vector<double>& frequency,
                                      double* probability);
double noLD_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                const std::vector<double>& frequency, int report);
