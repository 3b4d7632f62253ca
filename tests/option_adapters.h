// The EM and report entry points as many tests call them: with the whole option record and a
// report flag. Each converts the options to the run's EM settings and, with the flag, prints the
// report lines the analyses print around the call.
#pragma once

#include <vector>

#include "core/option.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/select.h"
#include "model/emp.h"
#include "model/emq.h"
#include "report/run_report.h"

// One EM with the run's settings and, with the flag, its report.
template <class Fit>
double reported_EM(const option_data& option, int report, Fit fit) {
  const em_settings settings = EM_settings(option);
  em_run run;
  const double L = fit(settings, report ? &run : nullptr);
  if (report) print_EM_run(run, settings);
  return L;
}

inline double EM_iteration(estimate_set& set, const option_data& option, std::vector<double>& old_frequency,
                           std::vector<double>& new_frequency, std::vector<double>& work, int report) {
  return reported_EM(option, report, [&](const em_settings& settings, em_run* run) {
    return EM_iteration(set, settings, old_frequency, new_frequency, work, run);
  });
}

inline double EM_iteration_with_penetrance(estimate_set& set, const option_data& option,
                                           std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                                           std::vector<double>& work, int report) {
  return reported_EM(option, report, [&](const em_settings& settings, em_run* run) {
    return EM_iteration_with_penetrance(set, settings, old_frequency, new_frequency, work, run);
  });
}

inline double EM_with_penetrance(estimate_set& set, const option_data& option, const genotype_data& data,
                                 std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                                 std::vector<double>& work, int report) {
  return reported_EM(option, report, [&](const em_settings& settings, em_run* run) {
    return EM_with_penetrance(set, settings, data, old_frequency, new_frequency, work, run);
  });
}

inline double EM_iteration_with_QTL(estimate_set& set, const option_data& option, const genotype_data& data,
                                    std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                                    std::vector<double>& work, int report) {
  return reported_EM(option, report, [&](const em_settings& settings, em_run* run) {
    return EM_iteration_with_QTL(set, settings, data, old_frequency, new_frequency, work, run);
  });
}

inline double noLD_likelihood(const estimate_set& set, const std::vector<double>& frequency, int report) {
  const double L = noLD_likelihood(set, frequency);
  if (report) print_noLD_likelihood(L);
  return L;
}

inline double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency,
                                              int report) {
  const double L = noLD_likelihood_with_penetrance(set, frequency);
  if (report) print_noLD_likelihood(L);
  return L;
}

inline double noLD_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                       const std::vector<double>& frequency, int report) {
  const double L = noLD_likelihood_with_QTL(set, data, frequency);
  if (report) print_noLD_likelihood(L);
  return L;
}

inline std::unique_ptr<estimate_set> select_window(int start, const std::vector<int>& filtered,
                                                   const genotype_data& data, const option_data& option) {
  return select_window(start, filtered, data, option.window_size);
}

// The criterion is fixed in the options at its first use, as a run of windows fixes it.
inline int save_non_zero_haplotype_set(estimate_set& set, option_data& option) {
  if (option.haplotype_frequency_criteria < 0.0) {
    option.haplotype_frequency_criteria = haplotype_frequency_criterion(set, option);
  }
  return save_non_zero_haplotype_set(set, option.haplotype_frequency_criteria);
}
