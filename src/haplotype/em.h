// EM for haplotype frequencies and the likelihoods of the frequency-only model.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "run/option.h"

// Runs the EM from the initialisation chosen by option.initialize; on return new_frequency
// holds the final estimate and old_frequency the one before. Returns the final log10 likelihood.
double EM_iteration(estimate_set& set, option_data& option, std::vector<double>& old_frequency,
                    std::vector<double>& new_frequency, std::vector<double>& work, int report);
int Init_frequency(estimate_set& set, std::vector<double>& frequency, int method);
double Total_likelihood(const estimate_set& set, const std::vector<double>& frequency);
double Subject_likelihood(const estimate_set& set, const std::vector<double>& frequency,
                          std::vector<double>& likelihood);
int Pop_frequency(const estimate_set& set, const std::vector<double>& current,
                  std::vector<double>& next, std::vector<double>& work);
// The passes of EM_iteration over a given sequence of frequency arrays: for each array in turn, the
// EM step from it (into steps) and its log10 likelihood (returned), computed as the EM computes
// them, shortening its lists once many frequencies are zero or negligible. pruned_passes receives
// the number of passes made on shortened lists. For checking that the shortened lists give the
// bits of the full ones, whatever the frequencies do.
std::vector<double> EM_passes(const estimate_set& set, const std::vector<std::vector<double>>& frequencies,
                              std::vector<std::vector<double>>& steps, int* pruned_passes);
double diplotype_probability(int count, const haplotype_pair* pairs,
                             const std::vector<double>& frequency, double* probability);
