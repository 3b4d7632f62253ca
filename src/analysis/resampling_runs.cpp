/*
 * Runs the bootstrap and permutation analyses and prints their part of the report. The penetrance
 * and QTL entry points only choose a trait_model and hand it to a shared body. Each call builds
 * its EM settings from the options. Each bootstrap prints its heading, computes, then prints its
 * results inside a table scope. A permutation returns its p-value and prints only when asked.
 */
#include "analysis/resampling_runs.h"

#include "report/run_report.h"
#include "report/sink.h"
#include "resampling/bootstrap.h"
#include "resampling/permutation.h"

// Resamples the haplotype frequencies alone, with no trait; -v (extra_message) turns on the
// resampler's messages. Always returns 0.
int bootstrap_for_haplotype(const genotype_data& data, const estimate_set& set, const option_data& option) {
  print_bootstrap_heading(option.bootstrap);
  const frequency_bootstrap result = bootstrap_frequencies(data, set, EM_settings(option), option.bootstrap,
                                                           option.maximum_LRC_search, option.extra_message != 0);
  // The scope object lasts until the return, so it encloses the table printed next.
  table_scope scope("inference");
  print_frequency_bootstrap(result, set, data);
  return 0;
}

// set is non-const because it is handed on as such to the resampler and the printer.
int bootstrap_with_trait(const trait_model& model, const genotype_data& data, estimate_set& set,
                         const option_data& option) {
  print_bootstrap_heading(option.bootstrap);
  const association_bootstrap result =
      bootstrap_association(model, data, set, EM_settings(option), option.bootstrap, option.maximum_LRC_search,
                            option.significance_level, option.extra_message != 0);
  // The label depends on whether the model is the QTL one and on the set's model.
  table_scope scope(association_label(model.kind == trait_kind::QTL, set.model));
  print_association_bootstrap(model, result, set, data, option.significance_level);
  return 0;
}

int bootstrap_with_penetrance(const genotype_data& data, estimate_set& set, const option_data& option) {
  return bootstrap_with_trait(penetrance_model, data, set, option);
}

int bootstrap_with_QTL(const genotype_data& data, estimate_set& set, const option_data& option) {
  return bootstrap_with_trait(QTL_model, data, set, option);
}

// The test runs whether or not print is set; print only adds the heading and p-value lines.
double run_permutation(const trait_model& model, const genotype_data& data, const estimate_set& set,
                       const em_settings& settings, int samples, int restarts, double observed_LRC, int print) {
  if (print) print_permutation_heading(samples);
  const double p_value = permutation_test(model, data, set, settings, samples, restarts, observed_LRC);
  if (print) print_permutation_p_value(p_value);
  return p_value;
}

double permutation_with_penetrance(const genotype_data& data, const estimate_set& set, const option_data& option,
                                   double observed_LRC, int print) {
  // The shuffle count comes from option.permutation, and each shuffle gets
  // option.maximum_LRC_search restarts.
  return run_permutation(penetrance_model, data, set, EM_settings(option), option.permutation,
                         option.maximum_LRC_search, observed_LRC, print);
}

double permutation_with_QTL(const genotype_data& data, const estimate_set& set, const option_data& option,
                            double observed_LRC, int print) {
  return run_permutation(QTL_model, data, set, EM_settings(option), option.permutation, option.maximum_LRC_search,
                         observed_LRC, print);
}
