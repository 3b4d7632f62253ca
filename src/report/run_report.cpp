/*
 * Prints the reports every analysis shares by writing through out(), the current report sink: each
 * function formats its text lines with out().printf and, only when out().wants_rows() is true,
 * also adds table rows with out().row, whose cells are named after that table's columns and often
 * tagged with table_analysis(). The bootstrap reports print the kept per-sample lines, then the
 * single-sample warning, then the table of mean frequencies, and for an association bootstrap the
 * model's parameter table and the statistic summary. The *_of_model, class-count and parameter
 * functions only choose between a penetrance and a QTL printer by model.kind.
 * table_association_row builds one association row, adding optional columns only when their flags
 * say those results exist.
 */
#include "report/run_report.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/handler.h"
#include "report/sink.h"
#include "report/output.h"

// Iterations are numbered from 1 in the text. Each step shows the change L1 - L0 beside
// settings.eps so the reader can compare it with the stopping criterion. The trace loop prints
// nothing when run.trace is empty, leaving only the initial likelihood and the iteration count.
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

// One line per stage in the order given. pair_count is printed with %lld, so its field must be a
// long long.
void print_progressive_stages(const std::vector<progressive_stage>& stages, const progressive_settings& settings,
                              int candidates) {
  out().printf("\nProgressive EM: loci added %d at a time, haplotypes below %.6e dropped after each batch\n",
               settings.batch, settings.trim);
  out().printf("  Loci  Genotypes        Pairs  Haplotypes       Kept  log10 Likelihood\n");
  for (const progressive_stage& stage : stages) {
    out().printf("  %4d  %9d  %11lld  %10d  %9d  %16.6e\n", stage.locus_count, stage.genotype_count, stage.pair_count,
                 stage.haplotype_count, stage.kept_count, stage.likelihood);
  }
  out().printf("Number of candidate haplotypes in the problem       =  %d\n", candidates);
}

void print_noLD_likelihood(double likelihood) {
  out().printf("log10 likelihood assuming no linkage disequilibrium = %13.6e\n", likelihood);
}

// A mode outside 0..4 prints no heading at all. The function returns 0 in every case.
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
// Only a count of exactly 1 warns. Zero samples or two or more print nothing.
void warn_single_sample(int samples) {
  if (samples == 1) {
    warning_message("A standard error needs at least 2 bootstrap samples; with 1 sample it is not defined "
                    "and is printed as nan.");
  }
}

// The bootstrap table: the estimate of the data beside the bootstrap mean and its standard error,
// by decreasing mean. Only the printed rows are summed, so the totals can fall short of 1.
void print_mean_frequencies(const frequency_bootstrap& result, const estimate_set& set, const genotype_data& data) {
  // Loci are printed 1-based, so stored locus index 0 appears as 1.
  out().printf("\nEstimated haplotype frequency by non-parametric bootstrap : Loci ");
  for (int j = 0; j < set.locus_count; j++) out().printf(" %d", set.locus[j] + 1);
  out().printf("\n");
  out().printf("     No       p  p_boot      SE sum p_boot  haplotype\n");
  double sum_estimate = 0.0;
  double sum_mean = 0.0;
  // result.order gives the haplotype index of each rank, and only the first nonzero_count ranks
  // are shown. The cumulative column is the running sum of bootstrap means. For example, means 0.5
  // and 0.3 on ranks 1 and 2 give cumulative values 0.5 and 0.8.
  for (int i = 0; i < result.nonzero_count; i++) {
    const int h = result.order[i];
    sum_estimate += set.frequency[h];
    sum_mean += result.mean[h];
    out().printf("%7d %7.4f %7.4f %7.4f    %7.4f  ", i + 1, set.frequency[h], result.mean[h],
                  result.standard_error[h], sum_mean);
    print_haplotype(set.haplotype[h], set, data);
    out().printf("\n");
    if (out().wants_rows()) {
      out().row(table_kind::haplotypes,
                {cell("analysis", "bootstrap"), cell("source", table_analysis()), cell("loci", loci_text(set)),
                 cell("rank", i + 1), cell("haplotype", haplotype_text(set.haplotype[h], set, data)),
                 cell("frequency", result.mean[h]), cell("estimate", set.frequency[h]),
                 cell("SE", result.standard_error[h]), cell("cumulative", sum_mean)});
    }
  }
  out().printf("  Total %7.4f %7.4f\n", sum_estimate, sum_mean);
}

// The format must hold exactly three double conversions in the order estimate, average, error, and
// must begin with a two-character indent, because the row label is cut from format + 2. For
// example, "  sigma+               %10.4f..." gives the quantity "sigma+".
void print_parameter_row(const char* format, double estimate, double average, double error) {
  out().printf(format, estimate, average, error);
  if (out().wants_rows()) {
    // The quantity is the row's label in the report: the text between the indent and the numbers.
    std::string quantity(format + 2, std::strcspn(format + 2, "%"));
    while (!quantity.empty() && quantity.back() == ' ') quantity.pop_back();
    out().row(table_kind::bootstrap, {cell("analysis", table_analysis()), cell("quantity", quantity),
                                      cell("estimate", estimate), cell("average", average), cell("SE", error)});
  }
}

void print_penetrance_table(const estimate_set& source, const double* average, const double* error) {
  out().printf("\nEstimated penetrance by non-parametric bootstrap\n");
  out().printf("                        estimated    average         SE\n");
  const double* q = source.penetrance;
  // Model 3 is the genotype mode ("genotype" in mode_name), with three classes: 0, 1 and 2 target
  // haplotypes. Every other mode has two classes, and average and error are read with the same
  // class index as q.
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

// The average and error slots are laid out as follows: 0 to 2 hold the class means, 3 holds the
// common sigma, and 4 to 6 hold the class sigmas. Each printed mean is q.origin plus the class's
// mean. The two-class modes use only slots 0, 1, 3, 4 and 5.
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
    // In the two-class modes class 1 ("+") is printed before class 0 ("-"), for the sigmas as
    // well.
    print_parameter_row("  mean+                %10.4f %10.4f %10.4f\n", q.origin + q.mean[1], average[1], error[1]);
    print_parameter_row("  mean-                %10.4f %10.4f %10.4f\n", q.origin + q.mean[0], average[0], error[0]);
    print_parameter_row("  sigma                %10.4f %10.4f %10.4f\n", q.sigma, average[3], error[3]);
    print_parameter_row("  sigma+               %10.4f %10.4f %10.4f\n", q.class_sigma[1], average[5], error[5]);
    print_parameter_row("  sigma-               %10.4f %10.4f %10.4f\n", q.class_sigma[0], average[4], error[4]);
  }
}

// Three parameters are always printed, whatever the mode, so sample.parameter must hold at least
// three values.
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
    // Bootstrap samples are numbered from 0 here, unlike the EM loops, which start at 1.
    out().printf("Bootstrap No. %5d\n", static_cast<int>(b));
    out().printf("  log10 likelihood assuming no linkage disequilibrium = %13.6e\n", sample.noLD_likelihood);
    out().printf("  Final log10 Likelihood                              = %13.6e\n", sample.likelihood);
    out().printf("  Likelihood Ratio Criteria (LRC)                     = %13.6e\n", sample.LRC);
  }
  // The warning uses result.samples, the number of samples drawn, not the number of per-sample
  // records kept for printing.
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
    // The degrees of freedom are printed as a fixed 1, not taken from the sample.
    out().printf("                   degree_of_freedom       = 1\n");
    out().printf("                             p_value       = %.4e\n", sample.p_value);
  }
  // The frequency part of an association bootstrap is a nested frequency_bootstrap, so it reuses
  // the same warning and table.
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
  // The p_value line has no SE value; its blank space keeps the lower and upper values under the
  // average-SE and average+SE headings.
  out().printf("  p_value              %10.4e            %10.4e %10.4e\n", result.p_mean, result.p_lower,
                result.p_upper);
  // Two bootstrap rows are added. The statistic row leaves estimate empty, and the p_value row
  // leaves both estimate and SE empty.
  if (out().wants_rows()) {
    out().row(table_kind::bootstrap,
              {cell("analysis", table_analysis()), cell("quantity", "statistic"),
               cell("average", result.statistic_mean), cell("SE", result.statistic_error),
               cell("lower", result.lower), cell("upper", result.upper)});
    out().row(table_kind::bootstrap, {cell("analysis", table_analysis()), cell("quantity", "p_value"),
                                      cell("average", result.p_mean), cell("lower", result.p_lower),
                                      cell("upper", result.p_upper)});
  }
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

// These four functions call the penetrance printer when model.kind is penetrance and the QTL
// printer in every other case.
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

void table_association_row(const trait_model& model, const estimate_set& set, const genotype_data& data,
                           const haplotype_group& group, int set_number, double LRC, bool permutation,
                           bool confidence) {
  report_sink& sink = out();
  // The early return skips building the group text and cells when no table is written.
  if (!sink.wants_rows()) return;
  const bool quantitative = model.kind == trait_kind::QTL;
  const bool genotype_mode = set.model == 3;
  std::string text;
  // The group column is the haplotype text built from the group's pattern and mask.
  sprint_haplotype_with_mask(text, group.pattern, group.mask, set, data);
  std::vector<table_cell> cells = {
      cell("trait", quantitative ? "quantitative" : "binary"), cell("mode", mode_name(set.model)),
      cell("group", text), cell("loci", loci_text(set)), cell("LRC", LRC), cell("statistic", group.statistic),
      cell("df", set.association_df), cell("p_value", group.p_value)};
  // The target haplotype passes 0, so its row leaves the set column empty.
  if (set_number > 0) cells.push_back(cell("set", set_number));
  if (permutation) cells.push_back(cell("permutation_p_value", group.permutation_p_value));
  // Classes 0 and 1 (and 2 in the genotype mode); sigma is the fourth QTL parameter.
  const char* stem = quantitative ? "mean" : "penetrance";
  // The column names are built from a stem and the class number. For example, a binary dominant
  // fit gives penetrance0 and penetrance1, and a QTL genotype fit gives mean0, mean1 and mean2,
  // each followed by _lower and _upper columns when confidence is set.
  for (int k = 0; k < (genotype_mode ? 3 : 2); k++) {
    const std::string name = stem + std::to_string(k);
    cells.push_back(cell(name, group.parameter[k]));
    if (confidence) {
      cells.push_back(cell(name + "_lower", group.parameter_ci[k][0]));
      cells.push_back(cell(name + "_upper", group.parameter_ci[k][1]));
    }
  }
  if (quantitative) {
    cells.push_back(cell("sigma", group.parameter[3]));
    if (confidence) {
      // The limits of sigma follow those of the class means: third pair in the two-class modes.
      const int limit = genotype_mode ? 3 : 2;
      cells.push_back(cell("sigma_lower", group.parameter_ci[limit][0]));
      cells.push_back(cell("sigma_upper", group.parameter_ci[limit][1]));
    }
  }
  // -1 marks an odds ratio that does not exist; the genotype mode has none.
  if (model.has_odds_ratio && !genotype_mode && group.odds_ratio != -1.0) {
    cells.push_back(cell("odds_ratio", group.odds_ratio));
    if (confidence) {
      for (int side = 0; side < 2; side++) {
        const char* name = side == 0 ? "odds_ratio_lower" : "odds_ratio_upper";
        const double limit = group.odds_ratio_ci[side];
        // A limit of -1 is written as NA, so the column still appears when only one side of the
        // interval is missing.
        cells.push_back(limit == -1.0 ? na_cell(name) : cell(name, limit));
      }
    }
  }
  sink.row(table_kind::association, cells);
}
