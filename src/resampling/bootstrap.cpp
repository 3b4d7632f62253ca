// Non-parametric bootstrap: samples of subjects drawn with replacement from the subjects used by
// an analysis, each analysed exactly as the real data were.
//
// A sample lives in replicate records made once per call: a genotype record listing the drawn
// subjects and an estimate set with its own packed genotype table. Resampling subjects cannot
// create a genotype the real data lack, so the replicate's packed genotypes are copies of the
// source's entries and keep pointing at the source's diplotype lists and class bytes; nothing is
// enumerated again per sample.
#include "resampling/bootstrap.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "model/emp.h"
#include "model/emq.h"
#include "model/trait.h"
#include "haplotype/em.h"
#include "haplotype/select.h"
#include "haplotype/noLD.h"
#include "report/output.h"
#include "numeric/chisq.h"
#include "numeric/random.h"
#include "core/handler.h"
#include "core/util.h"

namespace {
// Where each source packed genotype sits in the replicate's table during one draw (-1: not drawn
// yet), and the source entry of each replicate entry, so that the first can be cleared again
// after the draw without a pass over the whole source table. Both grow to the largest table met
// and are reused, so a draw allocates nothing.
std::vector<int> replicate_entry_of;
std::vector<int> source_entry_of;

void reserve_entry_maps(int genotype_count) {
  const std::size_t n = static_cast<std::size_t>(genotype_count);
  if (replicate_entry_of.size() < n) {
    const std::size_t old = replicate_entry_of.size();
    mem_realloc(replicate_entry_of, n, "Packed genotype structure table");
    for (std::size_t i = old; i < n; i++) replicate_entry_of[i] = -1;
  }
  if (source_entry_of.size() < n) mem_realloc(source_entry_of, n, "Packed genotype structure table");
}

void print_sample_heading(int samples) {
  std::printf("\nBootstrap calculation : number of samples = %d\n", samples);
}

void warn_single_sample(int samples) {
  if (samples == 1) {
    warning_message("A standard error needs at least 2 bootstrap samples; with 1 sample it is not defined "
                    "and is printed as nan.");
  }
}

// Work arrays of one bootstrap call, all of haplotype_count doubles.
struct frequency_arrays {
  std::vector<double> sum;         // sum of each frequency; at the end the bootstrap mean
  std::vector<double> square_sum;  // sum of squares; at the end the standard error
  std::vector<double> kept;        // the kept estimate of the current sample
  std::vector<double> old_step;
  std::vector<double> new_step;    // estimate of a restart
  std::vector<double> no_association; // no-LD frequencies, or the estimate under no association
  std::vector<double> work;

  explicit frequency_arrays(int H) {
    mem_alloc(sum, H, "Frequency summation array");
    mem_alloc(square_sum, H, "Square of frequency summation array");
    mem_alloc(kept, H, "Frequency array to save");
    mem_alloc(old_step, H, "Frequency array for old step");
    mem_alloc(new_step, H, "Frequency array for new step");
    mem_alloc(no_association, H, "Frequency array for no association");
    mem_alloc(work, H, "Frequency array for each subject");
  }

  void add(const std::vector<double>& frequency, int H) {
    for (int h = 0; h < H; h++) {
      sum[h] += frequency[h];
      square_sum[h] += frequency[h] * frequency[h];
    }
  }

  // Turns the sums into means (in sum) and standard errors (in square_sum).
  void summarise(int H, int samples) {
    for (int h = 0; h < H; h++) {
      const double S = sum[h];
      square_sum[h] = bootstrap_standard_error(S, square_sum[h], samples);
      sum[h] = S / samples;
    }
  }
};

// Puts the mean frequencies into the replicate set, ordered by decreasing mean, and prints them
// against the estimate of the real data.
void report_mean_frequencies(estimate_set& replicate, frequency_arrays& arrays, const estimate_set& source,
                             const genotype_data& data) {
  const int H = replicate.haplotype_count;
  std::swap(replicate.frequency, arrays.sum);
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(H), replicate.frequency.data(),
                                       replicate.order.data());
  replicate.nonzero_count = count_nonzero_haplotype(H, replicate.frequency, replicate.order);
  print_haplotype_frequency_by_bootstrap(replicate, source.frequency, arrays.square_sum, data);
}

// ---- Frequency bootstrap ----

struct frequency_fit {
  double likelihood;
  double noLD_likelihood;
  double LRC;
};

// One EM run on the replicate from the initialisation of option.initialize, into `estimate`; then,
// as the inference driver does, its order, non-zero count and allele frequencies (left in the
// replicate: the equilibrium start of the next sample reads them) and its no-LD model.
frequency_fit fit_frequencies(estimate_set& replicate, option_data& option, std::vector<double>& estimate,
                              frequency_arrays& arrays) {
  const int H = replicate.haplotype_count;
  frequency_fit fit;
  fit.likelihood = EM_iteration(replicate, option, arrays.old_step, estimate, arrays.work, 0);
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(H), estimate.data(), replicate.order.data());
  replicate.nonzero_count = count_nonzero_haplotype(H, estimate, replicate.order);
  estimated_allele_frequency(replicate, replicate.nonzero_count, replicate.order, estimate,
                             replicate.allele_frequency);
  noLD_frequency(replicate, replicate.allele_frequency.data(), arrays.no_association);
  fit.noLD_likelihood = noLD_likelihood(replicate, arrays.no_association, 0);
  fit.LRC = fit.likelihood - fit.noLD_likelihood;
  return fit;
}

// ---- Association bootstrap: the calls that differ between the two trait models ----

struct trait_model {
  // EM of the model from the frequencies already in `estimate`; returns the log10 likelihood.
  double (*EM)(estimate_set& set, option_data& option, const genotype_data& data, std::vector<double>& old_step,
               std::vector<double>& estimate, std::vector<double>& work, int report);
  int parameter_count;
  // The parameters a sample keeps, in the order of the parameter table.
  void (*keep_parameters)(const estimate_set& set, double* parameter);
  // The parameter lines of one sample in the extra output.
  void (*print_sample_parameters)(const double* parameter);
  // The table of the real estimate, the bootstrap averages and standard errors.
  void (*print_parameter_table)(const estimate_set& source, const double* average, const double* error);
  // The summary p-values use the set's degrees of freedom (case-control) or always 1 (QTL).
  bool summary_df_of_mode;
};

void keep_penetrances(const estimate_set& set, double* parameter) {
  for (int k = 0; k < 3; k++) parameter[k] = set.penetrance[k];
}

// Means of classes 0 to 2, the common standard deviation, then the class standard deviations.
void keep_QTL_parameters(const estimate_set& set, double* parameter) {
  for (int k = 0; k < 3; k++) parameter[k] = set.qtl.mean[k];
  parameter[3] = set.qtl.sigma;
  for (int k = 0; k < 3; k++) parameter[4 + k] = set.qtl.class_sigma[k];
}

void print_sample_penetrances(const double* parameter) {
  std::printf("  Penetrance for no target haplotype       = %7.4f\n", parameter[0]);
  std::printf("  Penetrance for one target haplotype      = %7.4f\n", parameter[1]);
  std::printf("  Penetrance for two target haplotype      = %7.4f\n", parameter[2]);
}

void print_sample_means(const double* parameter) {
  std::printf("  Mu for no target haplotype               = %7.4f\n", parameter[0]);
  std::printf("  Mu for 1 target haplotype                = %7.4f\n", parameter[1]);
  std::printf("  Mu for 2 target haplotypes               = %7.4f\n", parameter[2]);
}

void print_parameter_row(const char* format, double estimate, double average, double error) {
  std::printf(format, estimate, average, error);
}

void print_penetrance_table(const estimate_set& source, const double* average, const double* error) {
  std::printf("\nEstimated penetrance by non-parametric bootstrap\n");
  std::printf("                        estimated    average         SE\n");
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
  std::printf("\nEstimated QTL parameters by non-parametric bootstrap\n");
  std::printf("                        estimated    average         SE\n");
  const QTL_parameter& q = source.qtl;
  if (source.model == 3) {
    print_parameter_row("  mean with no target  %10.4f %10.4f %10.4f\n", q.mean[0], average[0], error[0]);
    print_parameter_row("  mean with 1 target   %10.4f %10.4f %10.4f\n", q.mean[1], average[1], error[1]);
    print_parameter_row("  mean with 2 targets  %10.4f %10.4f %10.4f\n", q.mean[2], average[2], error[2]);
    print_parameter_row("  sigma                %10.4f %10.4f %10.4f\n", q.sigma, average[3], error[3]);
    print_parameter_row("  sigma with no target %10.4f %10.4f %10.4f\n", q.class_sigma[0], average[4], error[4]);
    print_parameter_row("  sigma with 1 target  %10.4f %10.4f %10.4f\n", q.class_sigma[1], average[5], error[5]);
    print_parameter_row("  sigma with 2 targets %10.4f %10.4f %10.4f\n", q.class_sigma[2], average[6], error[6]);
  } else {
    print_parameter_row("  mean+                %10.4f %10.4f %10.4f\n", q.mean[1], average[1], error[1]);
    print_parameter_row("  mean-                %10.4f %10.4f %10.4f\n", q.mean[0], average[0], error[0]);
    print_parameter_row("  sigma                %10.4f %10.4f %10.4f\n", q.sigma, average[3], error[3]);
    print_parameter_row("  sigma+               %10.4f %10.4f %10.4f\n", q.class_sigma[1], average[5], error[5]);
    print_parameter_row("  sigma-               %10.4f %10.4f %10.4f\n", q.class_sigma[0], average[4], error[4]);
  }
}

constexpr int MAX_PARAMETERS = 7;

const trait_model penetrance_model = {EM_with_penetrance, 3, keep_penetrances, print_sample_penetrances,
                                      print_penetrance_table, true};
const trait_model QTL_model = {EM_iteration_with_QTL, 7, keep_QTL_parameters, print_sample_means, print_QTL_table, false};

// The sequence both association bootstraps share; only the model's calls differ.
int bootstrap_association(genotype_data& data, estimate_set& set, option_data& option, const trait_model& model) {
  const int B = option.bootstrap;
  const int H = set.haplotype_count;
  const int P = model.parameter_count;
  const int R = option.maximum_LRC_search;
  const double C = 2.0 * std::log(10.0);  // turns a log10 likelihood ratio into 2 ln(L1 / L0)
  print_sample_heading(B);

  genotype_data replicate;
  std::unique_ptr<estimate_set> replicate_set = alloc_estimate_set();
  make_bootstrap_replicate(data, replicate, set, *replicate_set);
  estimate_set& sample = *replicate_set;
  frequency_arrays arrays(H);

  double parameter_sum[MAX_PARAMETERS] = {};
  double parameter_square_sum[MAX_PARAMETERS] = {};
  double statistic_sum = 0.0;
  double statistic_square_sum = 0.0;
  int not_rejecting = 0;

  for (int b = 0; b < B; b++) {
    bootstrap_sampling(data, replicate, set, sample);

    // Both hypotheses start from the same frequencies.
    Init_frequency(sample, arrays.kept, option.initialize);
    arrays.no_association = arrays.kept;
    trait_inheritance_model(sample, sample.model, 0);
    double last_alternative = model.EM(sample, option, replicate, arrays.old_step, arrays.kept, arrays.work, 0);
    double kept[MAX_PARAMETERS];
    model.keep_parameters(sample, kept);
    no_association_model(sample);
    double last_null = model.EM(sample, option, replicate, arrays.old_step, arrays.no_association, arrays.work, 0);
    double LRC = last_alternative - last_null;

    if (R > 0) {
      double best_alternative = last_alternative;
      double best_null = last_null;
      // Computed once from the first pair of the sample, like the analysis of the real data.
      const double tol = std::fabs(LRC) * 2.0 * std::log10(option.EM_iteration_criteria);
      const int saved_initialize = option.initialize;
      option.initialize = 2;
      for (int r = 1; r <= R; r++) {
        // One random start serves both hypotheses of a restart.
        Init_frequency(sample, arrays.new_step, 2);
        arrays.no_association = arrays.new_step;
        trait_inheritance_model(sample, sample.model, 0);
        last_alternative = model.EM(sample, option, replicate, arrays.old_step, arrays.new_step, arrays.work, 0);
        double restart[MAX_PARAMETERS];
        model.keep_parameters(sample, restart);
        no_association_model(sample);
        last_null = model.EM(sample, option, replicate, arrays.old_step, arrays.no_association, arrays.work, 0);
        if (last_alternative - best_alternative > tol) {
          std::swap(arrays.new_step, arrays.kept);
          best_alternative = last_alternative;
          for (int k = 0; k < P; k++) kept[k] = restart[k];
        }
        if (last_null - best_null > tol) best_null = last_null;
      }
      LRC = best_alternative - best_null;
      option.initialize = saved_initialize;
    }

    double T = C * LRC;
    if (!(T > 0.0)) T = 0.0;
    // Each sample is a one-degree test, whatever the mode.
    const double p = calc_p_value_by_chi_square(1, T);
    if (p >= option.significance_level) not_rejecting++;

    if (option.extra_message) {
      std::printf("Bootstrap No. %5d\n", b);
      std::printf("  log10 likelihood assuming no association = %13.6e\n", last_null);
      std::printf("  Final log10 Likelihood                   = %13.6e\n", last_alternative);
      std::printf("  Likelihood Ratio Criteria (LRC)          = %13.6e\n", LRC);
      model.print_sample_parameters(kept);
      std::printf("  Statistic for chi-square test by LRC     = %.4f\n", T);
      std::printf("                   degree_of_freedom       = 1\n");
      std::printf("                             p_value       = %.4e\n", p);
    }

    arrays.add(arrays.kept, H);
    for (int k = 0; k < P; k++) {
      parameter_sum[k] += kept[k];
      parameter_square_sum[k] += kept[k] * kept[k];
    }
    statistic_sum += T;
    statistic_square_sum += T * T;
  }

  arrays.summarise(H, B);
  double average[MAX_PARAMETERS];
  double error[MAX_PARAMETERS];
  for (int k = 0; k < P; k++) {
    error[k] = bootstrap_standard_error(parameter_sum[k], parameter_square_sum[k], B);
    average[k] = parameter_sum[k] / B;
  }
  const double statistic_error = bootstrap_standard_error(statistic_sum, statistic_square_sum, B);
  const double M = statistic_sum / B;
  const long long df = model.summary_df_of_mode ? set.association_df : 1;
  const double P_M = calc_p_value_by_chi_square(df, M);
  double lower = std::numeric_limits<double>::quiet_NaN();
  double upper = lower;
  double P_lower = lower;
  double P_upper = lower;
  if (!std::isnan(statistic_error)) {
    lower = M - statistic_error;
    if (!(lower > 0.0)) lower = 0.0;
    upper = M + statistic_error;
    P_lower = calc_p_value_by_chi_square(df, lower);
    P_upper = calc_p_value_by_chi_square(df, upper);
  }
  const double type_II_error = static_cast<double>(not_rejecting) / B;

  warn_single_sample(B);
  report_mean_frequencies(sample, arrays, set, data);
  model.print_parameter_table(set, average, error);
  std::printf("\nStatistic for chi-square test by bootstrap\n");
  std::printf("                          average         SE average-SE average+SE\n");
  std::printf("  statistics           %10.4f %10.4f %10.4f %10.4f\n", M, statistic_error, lower, upper);
  std::printf("  p_value              %10.4e            %10.4e %10.4e\n", P_M, P_lower, P_upper);
  std::printf("\n  typeII error by bootstrap sampling = %7.4f (significance level = %7.4f)\n", type_II_error,
              option.significance_level);

  // The samples rewrote the class bytes they share with the set; give the set its own mode back.
  trait_inheritance_model(set, set.model, 0);
  free_estimate_set(replicate_set);
  return 0;
}
}  // namespace

void copy_genotype_header(const genotype_data& source, genotype_data& copy, int subjects) {
  copy.locus_count = source.locus_count;
  copy.subject_count = source.subject_count;
  copy.effective_subject_count = source.effective_subject_count;
  copy.phenotype_unknown_count = source.phenotype_unknown_count;
  copy_table(copy.locus, source.locus, "Locus data array");
  mem_alloc(copy.subject, static_cast<std::size_t>(subjects), "Subject array");
  copy.genotype_block.clear();
}

void make_bootstrap_replicate(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                              estimate_set& replicate_set) {
  copy_genotype_header(source, replicate, source.effective_subject_count);
  copy_estimate_set_fields(source_set, replicate_set);
  mem_alloc(replicate_set.genotype, static_cast<std::size_t>(source_set.genotype_count),
            "Packed genotype structure table");
  mem_alloc(replicate_set.order, static_cast<std::size_t>(source_set.haplotype_count), "Array for sort frequency");
}

double bootstrap_standard_error(double sum, double square_sum, int samples) {
  if (samples < 2) return std::numeric_limits<double>::quiet_NaN();
  double V = square_sum - sum * sum / samples;
  if (V < 0.0) V = 0.0;
  return std::sqrt(V / (samples - 1));
}

int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                       estimate_set& replicate_set) {
  const int N = source.subject_count;
  const int drawn_count = source.effective_subject_count;
  reserve_entry_maps(source_set.genotype_count);
  if (replicate.subject.size() < static_cast<std::size_t>(drawn_count)) {
    mem_realloc(replicate.subject, static_cast<std::size_t>(drawn_count), "Subject array");
  }
  if (replicate_set.genotype.size() < static_cast<std::size_t>(source_set.genotype_count)) {
    mem_realloc(replicate_set.genotype, static_cast<std::size_t>(source_set.genotype_count),
                "Packed genotype structure table");
  }

  int entries = 0;
  int unknown = 0;
  for (int accepted = 0; accepted < drawn_count;) {
    int l = static_cast<int>(random_number() * N);
    if (l >= N) l = N - 1;
    const subject_data& drawn = source.subject[l];
    // A subject left out of the analysis is never part of a sample; its draw does not count.
    if (drawn.packed_index < 0) continue;
    subject_data& copy = replicate.subject[accepted++];
    copy = drawn;
    // The source's packed genotypes are distinct, so two subjects have equal packed genotypes
    // exactly when they share the source entry.
    int& entry = replicate_entry_of[drawn.packed_index];
    if (entry < 0) {
      entry = entries++;
      source_entry_of[entry] = drawn.packed_index;
      replicate_set.genotype[entry] = source_set.genotype[drawn.packed_index];
      replicate_set.genotype[entry].subject_count = 1.0;
    } else {
      replicate_set.genotype[entry].subject_count += 1.0;
    }
    copy.packed_index = entry;
    if (copy.phenotype < 0) unknown++;
  }
  for (int e = 0; e < entries; e++) replicate_entry_of[source_entry_of[e]] = -1;

  replicate_set.genotype_count = entries;
  replicate.subject_count = drawn_count;
  replicate.effective_subject_count = drawn_count;
  // The normalising constants follow the sample, as packing the drawn subjects would set them: a
  // sample holds its own number of subjects without a phenotype (or trait value).
  replicate.phenotype_unknown_count = unknown;
  replicate_set.inverse_subjects = 1.0 / drawn_count;
  replicate_set.inverse_phenotyped = 1.0 / (drawn_count - unknown);
  return 0;
}

int bootstrap_for_haplotype(genotype_data& data, estimate_set& set, option_data& option) {
  const int B = option.bootstrap;
  const int H = set.haplotype_count;
  const int R = option.maximum_LRC_search;
  print_sample_heading(B);

  genotype_data replicate;
  std::unique_ptr<estimate_set> replicate_set = alloc_estimate_set();
  // The replicate starts from the allele frequencies the inference estimated; it owns its copy.
  make_bootstrap_replicate(data, replicate, set, *replicate_set);
  estimate_set& sample = *replicate_set;
  sample.target_pattern = 0;
  sample.target_mask = 0;
  frequency_arrays arrays(H);

  for (int b = 0; b < B; b++) {
    bootstrap_sampling(data, replicate, set, sample);
    frequency_fit fit = fit_frequencies(sample, option, arrays.kept, arrays);
    frequency_fit last = fit;
    double LRC = fit.LRC;
    if (R > 0) {
      // Computed once from the first run of the sample.
      const double tol = std::fabs(LRC) * 2.0 * std::log10(option.EM_iteration_criteria);
      const int saved_initialize = option.initialize;
      option.initialize = 2;
      for (int r = 1; r <= R; r++) {
        last = fit_frequencies(sample, option, arrays.new_step, arrays);
        if (last.LRC - LRC > tol) {
          std::swap(arrays.new_step, arrays.kept);
          LRC = last.LRC;
        }
      }
      option.initialize = saved_initialize;
    }
    if (option.extra_message) {
      std::printf("Bootstrap No. %5d\n", b);
      std::printf("  log10 likelihood assuming no linkage disequilibrium = %13.6e\n", last.noLD_likelihood);
      std::printf("  Final log10 Likelihood                              = %13.6e\n", last.likelihood);
      std::printf("  Likelihood Ratio Criteria (LRC)                     = %13.6e\n", LRC);
    }
    arrays.add(arrays.kept, H);
  }

  arrays.summarise(H, B);
  warn_single_sample(B);
  report_mean_frequencies(sample, arrays, set, data);
  free_estimate_set(replicate_set);
  return 0;
}

int bootstrap_with_penetrance(genotype_data& data, estimate_set& set, option_data& option) {
  return bootstrap_association(data, set, option, penetrance_model);
}

int bootstrap_with_QTL(genotype_data& data, estimate_set& set, option_data& option) {
  return bootstrap_association(data, set, option, QTL_model);
}
