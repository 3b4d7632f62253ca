// EM of haplotype frequencies jointly with penetrances (binary trait).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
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

// ---- Working parts shared by the two trait EMs (with penetrance, with QTL) ----

// Adds weight x work[h] / S to next[h] for every haplotype h, S being the sum of the work array
// taken in index order, and leaves the work array zero again. The work array holds non-zero values
// only at the haplotypes of the `count` pairs given, so only those are visited; the sums and
// quotients are the same numbers as over all H entries. A sum that is zero or not a number makes
// every element of next undefined, exactly as the full loop would.
void add_expected_haplotype_counts(int count, const haplotype_pair* pairs, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count);

// Clears the first n elements of a frequency array, growing it to n first when it is shorter.
void clear_frequency_array(std::vector<double>& frequency, int n, const char* name);

// The iteration shared by the trait EMs. The caller has set the starting parameters; L0 is the
// log10 likelihood of the starting frequencies in new_frequency. A step goes from the current
// array into the other; the EM stops when two successive log10 likelihoods differ by at most eps
// = log10 of the stored criterion (a difference that is not a number stops it too). There is no
// cap on the number of iterations. On return new_frequency holds the last estimate and
// old_frequency the one before. Returns the last log10 likelihood.
template <class Step, class Likelihood>
double iterate_trait_EM(const option_data& option, int haplotype_count, std::vector<double>& old_frequency,
                        std::vector<double>& new_frequency, double L0, int report, Step step, Likelihood likelihood) {
  const double eps = std::log10(option.EM_iteration_criteria);
  if (report) std::printf("Initial log10 likelihood                            = %13.6e\n", L0);
  int iteration = 0;
  if (!(eps >= 100.0)) {
    if (old_frequency.size() < static_cast<std::size_t>(haplotype_count))
      clear_frequency_array(old_frequency, haplotype_count, "Frequency array for old step");
    std::vector<double>* current = &new_frequency;
    std::vector<double>* next = &old_frequency;
    for (;;) {
      step(*current, *next);
      const double L1 = likelihood(*next);
      iteration++;
      if (report && option.extra_message) {
        double largest = 0.0;
        double total = 0.0;
        for (int h = 0; h < haplotype_count; h++) {
          const double change = std::fabs((*next)[h] - (*current)[h]);
          if (change > largest) largest = change;
          total += change;
        }
        std::printf("Loop %5d : new log10 likelihood       = %10.3e\n", iteration, L1);
        std::printf("             old log10 likelihood       = %10.3e\n", L0);
        std::printf("             log10 difference (new-old) = %10.3e (criteria %e)\n", L1 - L0, eps);
        std::printf("             maximum frequency change   = %10.3e\n", largest);
        std::printf("             sum of frequency change    = %10.3e\n", total);
      }
      const bool going_on = std::fabs(L1 - L0) > eps;
      L0 = L1;
      if (!going_on) break;
      std::swap(current, next);
    }
    // The last estimate is in *next; hand it back through the new reference.
    if (next != &new_frequency) std::swap(old_frequency, new_frequency);
  }
  if (report) std::printf("Number of iterations to get results                 =  %d\n", iteration);
  return L0;
}
