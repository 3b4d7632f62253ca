#include "report/run_report.h"

#include "core/handler.h"
#include "report/sink.h"
#include "report/output.h"

void print_EM_run(const em_run& run, const em_settings& settings) {
  out().printf("Initial log10 likelihood                            = %13.6e\n", run.initial_likelihood);
  for (std::size_t i = 0; i < run.trace.size(); i++) {
    const em_trace_step& step = run.trace[i];
    out().printf("Loop %5d : new log10 likelihood       = %10.3e\n", static_cast<int>(i) + 1, step.L1);
    out().printf("             old log10 likelihood       = %10.3e\n", step.L0);
    out().printf("             log10 difference (new-old) = %10.3e (criteria %e)\n", step.L1 - step.L0,
                  settings.eps);
    out().printf("             maximum frequency change   = %10.3e\n", step.largest_change);
    out().printf("             sum of frequency change    = %10.3e\n", step.total_change);
  }
  out().printf("Number of iterations to get results                 =  %d\n", run.iterations);
}

void print_noLD_likelihood(double likelihood) {
  out().printf("log10 likelihood assuming no linkage disequilibrium = %13.6e\n", likelihood);
}

int print_inheritance_model(int mode) {
  static constexpr const char* model_heading[5] = {
      "\n===== No association model", "\n===== Dominant model", "\n===== Recessive model",
      "\n===== Genotype model", "\n===== Over dominant model",
  };
  if (mode >= 0 && mode <= 4) out().printf("%s\n", model_heading[mode]);
  return 0;
}

void print_bootstrap_heading(int samples) {
  out().printf("\nBootstrap calculation : number of samples = %d\n", samples);
}

namespace {
void warn_single_sample(int samples) {
  if (samples == 1) {
    warning_message("A standard error needs at least 2 bootstrap samples; with 1 sample it is not defined "
                    "and is printed as nan.");
  }
}

// The bootstrap table: the estimate of the data beside the bootstrap mean and its standard error,
// by decreasing mean. Only the printed rows are summed, so the totals can fall short of 1.
void print_mean_frequencies(const frequency_bootstrap& result, const estimate_set& set, const genotype_data& data) {
  out().printf("\nEstimated haplotype frequency by non-parametric bootstrap : Loci ");
  for (int j = 0; j < set.locus_count; j++) out().printf(" %d", set.locus[j] + 1);
  out().printf("\n");
  out().printf("     No       p  p_boot      SE sum p_boot  haplotype\n");
  double sum_estimate = 0.0;
  double sum_mean = 0.0;
  for (int i = 0; i < result.nonzero_count; i++) {
    const int h = result.order[i];
    sum_estimate += set.frequency[h];
    sum_mean += result.mean[h];
    out().printf("%7d %7.4f %7.4f %7.4f    %7.4f  ", i + 1, set.frequency[h], result.mean[h],
                  result.standard_error[h], sum_mean);
    print_haplotype(set.haplotype[h], set, data);
    out().printf("\n");
  }
  out().printf("  Total %7.4f %7.4f\n", sum_estimate, sum_mean);
}

void print_parameter_row(const char* format, double estimate, double average, double error) {
  out().printf(format, estimate, average, error);
}

void print_penetrance_table(const estimate_set& source, const double* average, const double* error) {
  out().printf("\nEstimated penetrance by non-parametric bootstrap\n");
  out().printf("                        estimated    average         SE\n");
  const double* q = source.penetrance;
  if (source.model == 3) {
    print_parameter_row("  no target haplotype  %10.4f %10.4f %10.4f\n", q[0], average[0], error[0]);
    print_parameter_row("  1 target haplotype   %10.4f %10.4f %10.4f\n", q[1], average[1], error[1]);
    print_parameter_row("  2 target haplotypes  %10.4f %10.4f %10.4f\n", q[2], average[2], error[2]);
  } else {
    // The target class comes first.
    print_parameter_row("  target haplotype     %10.4f %10.4f %10.4f\n", q[1], average[1], error[1]);
    print_parameter_row("  the other haplotypes %10.4f %10.4f %10.4f\n", q[0], average[0], error[0]);
  }
}

void print_QTL_table(const estimate_set& source, const double* average, const double* error) {
  out().printf("\nEstimated QTL parameters by non-parametric bootstrap\n");
  out().printf("                        estimated    average         SE\n");
  const QTL_parameter& q = source.qtl;
  if (source.model == 3) {
    print_parameter_row("  mean with no target  %10.4f %10.4f %10.4f\n", q.origin + q.mean[0], average[0], error[0]);
    print_parameter_row("  mean with 1 target   %10.4f %10.4f %10.4f\n", q.origin + q.mean[1], average[1], error[1]);
    print_parameter_row("  mean with 2 targets  %10.4f %10.4f %10.4f\n", q.origin + q.mean[2], average[2], error[2]);
    print_parameter_row("  sigma                %10.4f %10.4f %10.4f\n", q.sigma, average[3], error[3]);
    print_parameter_row("  sigma with no target %10.4f %10.4f %10.4f\n", q.class_sigma[0], average[4], error[4]);
    print_parameter_row("  sigma with 1 target  %10.4f %10.4f %10.4f\n", q.class_sigma[1], average[5], error[5]);
    print_parameter_row("  sigma with 2 targets %10.4f %10.4f %10.4f\n", q.class_sigma[2], average[6], error[6]);
  } else {
    print_parameter_row("  mean+                %10.4f %10.4f %10.4f\n", q.origin + q.mean[1], average[1], error[1]);
    print_parameter_row("  mean-                %10.4f %10.4f %10.4f\n", q.origin + q.mean[0], average[0], error[0]);
    print_parameter_row("  sigma                %10.4f %10.4f %10.4f\n", q.sigma, average[3], error[3]);
    print_parameter_row("  sigma+               %10.4f %10.4f %10.4f\n", q.class_sigma[1], average[5], error[5]);
    print_parameter_row("  sigma-               %10.4f %10.4f %10.4f\n", q.class_sigma[0], average[4], error[4]);
  }
}

void print_sample_parameters(const trait_model& model, const double* parameter) {
  if (model.kind == trait_kind::penetrance) {
    out().printf("  Penetrance for no target haplotype       = %7.4f\n", parameter[0]);
    out().printf("  Penetrance for one target haplotype      = %7.4f\n", parameter[1]);
    out().printf("  Penetrance for two target haplotype      = %7.4f\n", parameter[2]);
  } else {
    out().printf("  Mu for no target haplotype               = %7.4f\n", parameter[0]);
    out().printf("  Mu for 1 target haplotype                = %7.4f\n", parameter[1]);
    out().printf("  Mu for 2 target haplotypes               = %7.4f\n", parameter[2]);
  }
}
}  // namespace

void print_frequency_bootstrap(const frequency_bootstrap& result, const estimate_set& set, const genotype_data& data) {
  for (std::size_t b = 0; b < result.sample.size(); b++) {
    const frequency_sample& sample = result.sample[b];
    out().printf("Bootstrap No. %5d\n", static_cast<int>(b));
    out().printf("  log10 likelihood assuming no linkage disequilibrium = %13.6e\n", sample.noLD_likelihood);
    out().printf("  Final log10 Likelihood                              = %13.6e\n", sample.likelihood);
    out().printf("  Likelihood Ratio Criteria (LRC)                     = %13.6e\n", sample.LRC);
  }
  warn_single_sample(result.samples);
  print_mean_frequencies(result, set, data);
}

void print_association_bootstrap(const trait_model& model, const association_bootstrap& result,
                                 const estimate_set& set, const genotype_data& data, double significance_level) {
  for (std::size_t b = 0; b < result.sample.size(); b++) {
    const association_sample& sample = result.sample[b];
    out().printf("Bootstrap No. %5d\n", static_cast<int>(b));
    out().printf("  log10 likelihood assuming no association = %13.6e\n", sample.null_likelihood);
    out().printf("  Final log10 Likelihood                   = %13.6e\n", sample.likelihood);
    out().printf("  Likelihood Ratio Criteria (LRC)          = %13.6e\n", sample.LRC);
    print_sample_parameters(model, sample.parameter);
    out().printf("  Statistic for chi-square test by LRC     = %.4f\n", sample.statistic);
    out().printf("                   degree_of_freedom       = 1\n");
    out().printf("                             p_value       = %.4e\n", sample.p_value);
  }
  warn_single_sample(result.frequencies.samples);
  print_mean_frequencies(result.frequencies, set, data);
  if (model.kind == trait_kind::penetrance) {
    print_penetrance_table(set, result.average, result.error);
  } else {
    print_QTL_table(set, result.average, result.error);
  }
  out().printf("\nStatistic for chi-square test by bootstrap\n");
  out().printf("                          average         SE average-SE average+SE\n");
  out().printf("  statistics           %10.4f %10.4f %10.4f %10.4f\n", result.statistic_mean, result.statistic_error,
                result.lower, result.upper);
  out().printf("  p_value              %10.4e            %10.4e %10.4e\n", result.p_mean, result.p_lower,
                result.p_upper);
  out().printf("\n  typeII error by bootstrap sampling = %7.4f (significance level = %7.4f)\n", result.type_II_error,
                significance_level);
}

void print_permutation_heading(int samples) {
  out().printf("\nPermutation test : number of samples = %d\n", samples);
}

void print_permutation_p_value(double p_value) {
  out().printf("                             p_value = %.4e\n", p_value);
}

void print_likelihood_lines(double null_likelihood, double alternative_likelihood) {
  out().printf("log10 likelihood assuming no association            = %13.6e\n", null_likelihood);
  out().printf("Final log10 Likelihood                              = %13.6e\n", alternative_likelihood);
}

void print_class_counts(const trait_model& model, const estimate_set& set, const haplotype_group& group,
                        const option_data& option) {
  if (model.kind == trait_kind::penetrance) {
    print_contingency_table_for_penetrance(set, group.odds_ratio, group.odds_ratio_ci,
                                           option.confidence_interval_criteria, option.confidence_interval);
  } else {
    print_count_for_QTL(set);
  }
}

void print_trait_parameters(const trait_model& model, const estimate_set& set, const haplotype_group& group,
                            const option_data& option, int confidence) {
  if (model.kind == trait_kind::penetrance) {
    print_penetrances(set, group.parameter_ci, option.confidence_interval_criteria, confidence);
  } else {
    print_QTL_parameters(set, group.parameter_ci, option.confidence_interval_criteria, confidence);
  }
}

void print_diplotype_profile_of_model(const trait_model& model, const estimate_set& set, const genotype_data& data) {
  if (model.kind == trait_kind::penetrance) {
    print_diplotype_profile_with_penetrance(set, data);
  } else {
    print_diplotype_profile_with_QTL(set, data);
  }
}

void print_test_of_haplotype_set_of_model(const trait_model& model, const estimate_set& set,
                                          const genotype_data& data, const haplotype_set& haplotypes,
                                          const int* order, double level, int confidence) {
  if (model.kind == trait_kind::penetrance) {
    print_test_of_haplotype_set_with_penetrance(set, data, haplotypes, order, level, confidence);
  } else {
    print_test_of_haplotype_set_with_QTL(set, data, haplotypes, order, level, confidence);
  }
}
