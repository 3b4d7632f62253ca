// The association sequence shared by the case-control and the quantitative-trait drivers.
#include "analysis/association.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <cstdio>
#include <utility>

#include "analysis/outlier.h"
#include "analysis/prologue.h"
#include "analysis/resampling_runs.h"
#include "core/handler.h"
#include "core/output.h"
#include "core/parallel.h"
#include "numeric/random.h"
#include "report/sink.h"
#include "core/util.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/restart.h"
#include "haplotype/select.h"
#include "model/trait.h"
#include "numeric/chisq.h"
#include "report/output.h"
#include "report/run_report.h"
#include "resampling/confidence.h"

std::unique_ptr<estimate_set> make_null_set(const estimate_set& set) {
  std::unique_ptr<estimate_set> null_set = alloc_estimate_set();
  estimate_set& n = *null_set;
  // set_diplotype_class reads the codes of the pairs' haplotypes, which come with the fields.
  copy_estimate_set_fields(set, n);
  n.model = 0;
  n.target_pattern = 0;
  n.target_mask = 0;
  mem_alloc(n.genotype, static_cast<std::size_t>(set.genotype_count), "Packed genotype structure table");
  for (int g = 0; g < set.genotype_count; g++) {
    n.genotype[g] = set.genotype[g];
    // The null hypothesis gets class entries of its own at its first set_diplotype_class; until
    // then no entry may point at the classes of the set.
    n.genotype[g].classes = nullptr;
  }
  return null_set;
}

int automatic_permutation_count(double p_value) {
  if (!(p_value > 0.0)) return 0;
  int count = 10;
  while (static_cast<double>(count) * p_value < 10.0 && count < MAX_AUTOMATIC_PERMUTATION) count *= 10;
  if (static_cast<double>(count) * p_value < 10.0) {
    warning_message(format_message("Number of permutations for p value %.4e is limited to %d.", p_value, count));
  }
  return count;
}

namespace {
// The trait parameters of a fit, kept aside while restarts overwrite them in the set.
struct parameter_block {
  double penetrance[3];
  double non_penetrance[3];
  QTL_parameter qtl;
  double class_count[3][2];
};

parameter_block save_parameters(const estimate_set& set) {
  parameter_block block;
  copy_penetrance_fields(set, block);
  block.qtl = set.qtl;
  return block;
}

void restore_parameters(estimate_set& set, const parameter_block& block) {
  copy_penetrance_fields(block, set);
  set.qtl = block.qtl;
}

// Everything one call works with.
struct association_run {
  association_run(genotype_data& d, estimate_set& s, haplotype_set& h, const option_data& o, const trait_model& m)
      : data(d), set(s), haplotypes(h), option(o), settings(EM_settings(o)), model(m) {}
  genotype_data& data;
  estimate_set& set;
  haplotype_set& haplotypes;
  const option_data& option;
  const em_settings settings;
  const trait_model& model;
  std::unique_ptr<estimate_set> null_set;
  int report = 0;          // P: the report of every group
  int restart_detail = 0;  // R: the details of every restart
  double LRC_factor = 0;   // 2 ln(10): a log10 likelihood ratio to a chi-square statistic

  std::vector<double> old_frequency;         // second array of every EM run
  std::vector<double> noLD_frequency_array;  // no-LD frequencies from the estimated allele frequencies
  std::vector<double> work_frequency;        // work array of the EM steps
  std::vector<double> input_allele_frequency;  // the input column of the allele table

  double mode_null_likelihood = 0;  // the null likelihood every group of the mode starts from
};

// The state of the kept estimate, shown with the restart details.
void print_restart_state(association_run& run, const haplotype_group& group) {
  print_allele_table(run.set, run.data, run.input_allele_frequency);
  print_haplotype_frequency_with_parameters(run.set, *run.null_set, run.noLD_frequency_array, run.data);
  print_trait_parameters(run.model, run.set, group, run.option, 0);
}

// Sorts an estimate by decreasing frequency into order, counts its non-zero haplotypes, and fills
// the allele frequencies it implies and the no-LD frequencies built from them.
void summarise_arrays(const estimate_set& set, const std::vector<double>& frequency, std::vector<int>& order,
                      int& nonzero_count, std::vector<double>& allele_frequency, std::vector<double>& noLD) {
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(set.haplotype_count), frequency.data(),
                                       order.data());
  nonzero_count = count_nonzero_haplotype(set.haplotype_count, frequency, order);
  estimated_allele_frequency(set, nonzero_count, order, frequency, allele_frequency);
  noLD_frequency(set, allele_frequency.data(), noLD);
}

// The same, and the no-LD log10 likelihood under the trait parameters in force in the set (its line
// is printed when report is set).
double summarise_estimate(const association_run& run, const estimate_set& set, const std::vector<double>& frequency,
                          std::vector<int>& order, int& nonzero_count, std::vector<double>& allele_frequency,
                          std::vector<double>& noLD, int report) {
  summarise_arrays(set, frequency, order, nonzero_count, allele_frequency, noLD);
  const double likelihood = run.model.likelihood(set, run.data, noLD);
  if (report) print_noLD_likelihood(likelihood);
  return likelihood;
}

// One EM of the model on a set from the start in `start`, with its report when report is set.
double fit(association_run& run, estimate_set& set, const em_settings& settings, std::vector<double>& start,
           int report) {
  em_run record;
  const double likelihood =
      run.model.EM(set, settings, run.data, run.old_frequency, start, run.work_frequency, report ? &record : nullptr);
  if (report) print_EM_run(record, settings);
  return likelihood;
}

// The null estimate on the null set from the starting frequencies in its frequency array.
double estimate_null(association_run& run, const em_settings& settings, std::vector<double>& start) {
  return fit(run, *run.null_set, settings, start, 0);
}

// What one thread needs to fit restarts: sets whose trait parameters its EMs may overwrite (the
// run's own on the calling thread, copies on the others) and the arrays of the EM and of an
// estimate's summary.
struct restart_worker {
  estimate_set* set = nullptr;
  estimate_set* null_set = nullptr;
  // The copies: their packed genotypes point at the pairs and the class entries of the run's sets.
  std::unique_ptr<estimate_set> own_set, own_null_set;
  std::vector<double> old_frequency, work, start, null_start, noLD, allele_frequency;
  std::vector<int> order;
  // Heap space between the arrays of two workers, which the EMs write on every pass.
  std::vector<char> spacing;
};

// A copy of a set whose packed genotypes share the diplotype lists and the class entries of the set.
std::unique_ptr<estimate_set> share_set(const estimate_set& source) {
  std::unique_ptr<estimate_set> copy = alloc_estimate_set();
  copy_estimate_set_fields(source, *copy);
  copy_table(copy->genotype, source.genotype, "Packed genotype structure table");
  return copy;
}

std::unique_ptr<restart_worker> make_restart_worker(association_run& run, bool caller, bool spaced) {
  const std::size_t H = static_cast<std::size_t>(run.set.haplotype_count);
  const std::size_t L = static_cast<std::size_t>(run.set.locus_count);
  auto worker = std::make_unique<restart_worker>();
  if (spaced) worker->spacing.resize(WORKER_SPACING);
  if (caller) {
    worker->set = &run.set;
    worker->null_set = run.null_set.get();
  } else {
    worker->own_set = share_set(run.set);
    worker->own_null_set = share_set(*run.null_set);
    worker->set = worker->own_set.get();
    worker->null_set = worker->own_null_set.get();
  }
  mem_alloc(worker->old_frequency, H, "Frequency array for old step");
  mem_alloc(worker->work, H, "Frequency array for each subject");
  mem_alloc(worker->start, H, "Frequency array for new step");
  mem_alloc(worker->null_start, H, "Frequency array for no association");
  mem_alloc(worker->noLD, H, "Frequency array for no LD");
  mem_alloc(worker->allele_frequency, L, "Allele frequency for selected loci");
  mem_alloc(worker->order, H, "Array for sort frequency");
  return worker;
}

// Bytes of random numbers the haplotype-set groups of a batch may hold between them.
constexpr std::size_t GROUP_NUMBERS_HELD = std::size_t{32} << 20;

// One restart of a batch.
struct restart_item {
  std::vector<double> alternative;  // its random start as drawn, then the alternative estimate
  std::vector<double> null;         // the null estimate
  double alternative_likelihood = 0;
  double null_likelihood = 0;
  int nonzero_count = 0;
  // The trait parameters each EM left in its set.
  parameter_block alternative_parameters{};
  parameter_block null_parameters{};
  std::string text;                 // its part of the report, with the details of every restart
  bool failed = false;              // it raised an error
};

// Fits restart r: the alternative and the null hypothesis from the one random start drawn into
// item.alternative; the estimates are left in the item.
void fit_restart(const association_run& run, const em_settings& random_start, int r, restart_worker& worker,
                 restart_item& item) {
  estimate_set& set = *worker.set;
  estimate_set& null_set = *worker.null_set;
  const int R = run.restart_detail;
  if (R) out().printf("\nRestart No. %d\n", r);
  {
    random_replay replay(item.alternative);
    Init_frequency(set, worker.start, 2);
  }
  worker.null_start = worker.start;

  em_run record;
  const double Lr = run.model.EM(set, random_start, run.data, worker.old_frequency, worker.start, worker.work,
                                 R ? &record : nullptr);
  if (R) print_EM_run(record, random_start);
  summarise_estimate(run, set, worker.start, worker.order, item.nonzero_count, worker.allele_frequency, worker.noLD,
                     R);
  const double Ln =
      run.model.EM(null_set, random_start, run.data, worker.old_frequency, worker.null_start, worker.work, nullptr);
  if (R) print_likelihood_lines(Ln, Lr);

  item.alternative_likelihood = Lr;
  item.null_likelihood = Ln;
  item.alternative_parameters = save_parameters(set);
  item.null_parameters = save_parameters(null_set);
  std::swap(item.alternative, worker.start);
  std::swap(item.null, worker.null_start);
}

// Restarts from random frequencies for the current group: each restart fits the alternative and
// the null hypothesis from one random start, and replaces the kept estimate of either hypothesis
// when it improves on it by more than a tolerance fixed once from the first alternative estimate.
// Returns the LRC of the kept estimates.
//
// A batch of restarts takes its random starts from the stream in restart order, is fitted on the
// threads, and is then offered to the rules and printed in restart order, so the report is that of
// one thread.
double search_maximum_likelihood(association_run& run, haplotype_group& group, double& alternative_likelihood,
                                 double& null_likelihood) {
  estimate_set& set = run.set;
  estimate_set& null_set = *run.null_set;
  const int P = run.report;
  const int R = run.restart_detail;
  const int restarts = run.option.maximum_LRC_search;

  if (R) print_restart_state(run, group);
  if (P) out().printf("\nInformation of restart to search maximum LRC\n");

  const double tolerance = run.settings.restart_tolerance(alternative_likelihood);
  restart_rule alternative(alternative_likelihood, tolerance);
  restart_rule null(null_likelihood, tolerance);
  const em_settings random_start = run.settings.with_start(2);
  parameter_block best_parameters = save_parameters(set);

  const int threads = loop_threads(restarts);
  std::vector<std::unique_ptr<restart_worker>> workers(static_cast<std::size_t>(threads));
  for (int w = 0; w < threads; w++) workers[w] = make_restart_worker(run, w == 0, threads > 1);
  run_restart_batches<restart_item>(
      restarts, threads, R != 0,
      // A random start takes one number per possible haplotype; the EMs themselves draw none.
      [&](restart_item& item) {
        item.alternative.clear();
        draw_random_numbers(static_cast<std::size_t>(set.haplotype_count), item.alternative);
      },
      [&](restart_item& item, int r, int w) { fit_restart(run, random_start, r, *workers[w], item); },
      [&](restart_item& item, int r) {
        // The sets hold what the restart's EMs left in them.
        restore_parameters(set, item.alternative_parameters);
        restore_parameters(null_set, item.null_parameters);
        if (alternative.offer(item.alternative_likelihood, r)) {
          // The estimates change places with the kept ones, whose arrays the next batch draws into.
          std::swap(set.frequency, item.alternative);
          summarise_arrays(set, set.frequency, set.order, set.nonzero_count, set.allele_frequency,
                           run.noLD_frequency_array);
          best_parameters = item.alternative_parameters;
          if (P) {
            out().printf("Restart No. %5d : Likelihood for alternative      = %13.6e\n", r,
                         item.alternative_likelihood);
          }
          if (R) print_restart_state(run, group);
        }
        // The set keeps the parameters of the best alternative estimate so far.
        restore_parameters(set, best_parameters);

        if (null.offer(item.null_likelihood, r)) {
          std::swap(null_set.frequency, item.null);
          if (P) out().printf("Restart No. %5d : Likelihood for null             = %13.6e\n", r, item.null_likelihood);
          if (R) print_restart_state(run, group);
        }
      });

  alternative_likelihood = alternative.best;
  null_likelihood = null.best;
  const double LRC = alternative_likelihood - null_likelihood;
  if (P) {
    out().printf("  Final Likelihood for alternative hypothesis       = %13.6e at %d\n", alternative_likelihood,
                  alternative.best_at);
    out().printf("  Same Likelihood came out %d times\n", alternative.equal);
    out().printf("  Final Likelihood for null hypothesis              = %13.6e at %d\n", null_likelihood, null.best_at);
    out().printf("  Same Likelihood came out %d times\n", null.equal);
    out().printf("  Final LRC                                         = %13.6e\n", LRC);
  }
  return LRC;
}

void run_permutation_test(association_run& run, haplotype_group& group, double LRC) {
  int count = run.option.permutation;
  if (count == -1) {
    count = automatic_permutation_count(group.p_value);
    if (count == 0) group.permutation_p_value = 0.0;
  }
  if (count > 0) {
    group.permutation_p_value = run_permutation(run.model, run.data, run.set, run.settings, count,
                                                run.option.maximum_LRC_search, LRC, run.report);
  }
}

void print_group_report(association_run& run, const haplotype_group& group, double LRC) {
  estimate_set& set = run.set;
  const option_data& option = run.option;
  table_scope scope(association_label(run.model.kind == trait_kind::QTL, set.model));
  print_p_value_of_LRC(set.association_df, LRC);
  print_class_counts(run.model, set, group, option);
  print_trait_parameters(run.model, set, group, option, option.confidence_interval);
  print_allele_table(set, run.data, run.input_allele_frequency);
  print_haplotype_frequency_with_parameters(set, *run.null_set, run.noLD_frequency_array, run.data);
  if (option.outlier) report_outliers(run.model, set, run.data);
  if (option.diplotype_output) {
    print_diplotype_profile_of_model(run.model, set, run.data);
    print_diplotype_profile(set, run.data);
  }
}

void store_window_result(association_run& run, const haplotype_group& group, window_result& entry) {
  entry.statistic = group.statistic;
  entry.p_value = group.p_value;
  for (int k = 0; k < run.model.parameter_count; k++) {
    entry.parameter[k] = group.parameter[k];
    entry.parameter_ci[k][0] = group.parameter_ci[k][0];
    entry.parameter_ci[k][1] = group.parameter_ci[k][1];
  }
  if (run.model.has_odds_ratio) {
    entry.odds_ratio = group.odds_ratio;
    entry.odds_ratio_ci[0] = group.odds_ratio_ci[0];
    entry.odds_ratio_ci[1] = group.odds_ratio_ci[1];
  }
  sprint_haplotype_with_mask(entry.haplotype_text, group.pattern, group.mask, run.set, run.data);
}

// Names the mode and, when haplotype sets are tested, the set, for the message of a fit that
// ended without a finite likelihood.
void report_unfit_group(association_run& run, int g) {
  static const char* const mode_word[5] = {"no association", "dominant", "recessive", "genotype", "over_dominant"};
  const int mode = run.set.model;
  const char* word = mode >= 0 && mode <= 4 ? mode_word[mode] : "given";
  char context[96];
  if (run.option.test_of_haplotype_set) {
    std::snprintf(context, sizeof context, "the %s model, haplotype set %d", word, g + 1);
  } else {
    std::snprintf(context, sizeof context, "the %s model", word);
  }
  run.model.report_unfit(run.set, context);
}

// What the fit of one group leaves for the part of the loop done in group order.
struct group_fit {
  bool unfit = false;  // no finite likelihood: the run stops at this group
  double LRC = 0.0;
  int df = 0;          // degrees of freedom of the group's test
};

// Fits group g on the run's set: its classes, both hypotheses (the null one anew when new_null),
// the restarts, the statistic, the parameters and their limits. The heading of the mode is printed
// when heading is set.
group_fit fit_group(association_run& run, int g, bool new_null, int heading) {
  estimate_set& set = run.set;
  estimate_set& null_set = *run.null_set;
  const option_data& option = run.option;
  haplotype_group& group = run.haplotypes.group[g];
  const int P = run.report;
  group_fit result;

  set.target_pattern = group.pattern;
  set.target_mask = group.mask;
  set_diplotype_class(set);
  if (heading) print_inheritance_model(set.model);
  set.association_df = trait_inheritance_model(set, set.model);
  result.df = set.association_df;
  if (P && option.maximum_LRC_search > 0) {
    out().printf("Information for first EM iteration of given initialization method as follows\n");
  }

  Init_frequency(set, set.frequency, run.settings.initialize);
  if (new_null) null_set.frequency = set.frequency;

  double alternative_likelihood = fit(run, set, run.settings, set.frequency, P);
  if (new_null) {
    summarise_estimate(run, set, set.frequency, set.order, set.nonzero_count, set.allele_frequency,
                       run.noLD_frequency_array, P);
    set_diplotype_class(null_set);
    no_association_model(null_set);
    run.mode_null_likelihood = estimate_null(run, run.settings, null_set.frequency);
  }

  double null_likelihood = run.mode_null_likelihood;
  double LRC = alternative_likelihood - null_likelihood;
  if (P) {
    print_likelihood_lines(null_likelihood, alternative_likelihood);
    out().printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", LRC);
  }
  if (option.maximum_LRC_search > 0) {
    LRC = search_maximum_likelihood(run, group, alternative_likelihood, null_likelihood);
  }

  // A fit without a finite likelihood has no maximum to compare: a statistic of 0 and a
  // p-value of 1 would pass for a clean negative result. The run stops with the reason.
  if (!std::isfinite(alternative_likelihood) || !std::isfinite(null_likelihood)) {
    report_unfit_group(run, g);
    result.unfit = true;
    return result;
  }

  // An LRC that is not a number fails the test and gives statistic 0.
  group.statistic = LRC >= 0.0 ? LRC * run.LRC_factor : 0.0;
  group.p_value = calc_p_value_by_chi_square(set.association_df, group.statistic);
  run.model.store_parameters(set, group);

  if (option.confidence_interval) {
    Confidence_interval(run.model, set, run.data, option.confidence_interval_criteria, group);
  }
  result.LRC = LRC;
  return result;
}

// A thread's copy of the run for fitting groups: a set with the tables of its own that the modes
// rewrite (class entries, frequencies), its null set, and the work arrays.
struct group_worker {
  std::unique_ptr<estimate_set> set;
  std::unique_ptr<association_run> run;

  explicit group_worker(const association_run& main) {
    const estimate_set& source = main.set;
    const std::size_t H = static_cast<std::size_t>(source.haplotype_count);
    set = alloc_estimate_set();
    copy_estimate_set_fields(source, *set);
    mem_alloc(set->genotype, static_cast<std::size_t>(source.genotype_count), "Packed genotype structure table");
    for (int g = 0; g < source.genotype_count; g++) {
      set->genotype[g] = source.genotype[g];
      // Its class entries come with the first set_diplotype_class.
      set->genotype[g].classes = nullptr;
    }
    mem_alloc(set->order, H, "Array for sort frequency");
    mem_alloc(set->frequency, H, "Frequency array for new step");
    run = std::make_unique<association_run>(main.data, *set, main.haplotypes, main.option, main.model);
    association_run& r = *run;
    r.report = main.report;
    r.restart_detail = main.restart_detail;
    r.LRC_factor = main.LRC_factor;
    r.mode_null_likelihood = main.mode_null_likelihood;
    mem_alloc(r.old_frequency, H, "Frequency array for old step");
    mem_alloc(r.noLD_frequency_array, H, "Frequency array for no LD");
    mem_alloc(r.work_frequency, H, "Frequency array for each subject");
    copy_table(r.input_allele_frequency, main.input_allele_frequency, "Allele frequency for selected loci");
    r.null_set = make_null_set(*set);
    mem_alloc(r.null_set->frequency, H, "Frequency array for no association");
    set_diplotype_class(*r.null_set);
    no_association_model(*r.null_set);
  }
  ~group_worker() {
    if (run) free_estimate_set(run->null_set);
    run.reset();
    free_estimate_set(set);
  }
  group_worker(const group_worker&) = delete;
  group_worker& operator=(const group_worker&) = delete;
};

// Whether the groups after the first of a mode may be fitted on several threads. They are
// independent of one another when nothing is printed per group, no permutation test runs inside a
// group, and no group starts from what the one before left (the equilibrium start reads the allele
// frequencies that the previous group's restarts may have replaced).
bool groups_share_out(const association_run& run, int G) {
  return run.option.test_of_haplotype_set && run.report == 0 && run.option.permutation == 0 &&
         run.settings.initialize != 1 && G > 2 && thread_count() > 1;
}

// Every group of one mode, then the ranking of the groups when haplotype sets are tested.
void test_mode(association_run& run, int m, window_result* result) {
  estimate_set& set = run.set;
  const option_data& option = run.option;
  haplotype_set& haplotypes = run.haplotypes;
  const int P = run.report;
  const int G = haplotypes.group_count;

  std::vector<double> group_p_value;
  std::vector<int> p_value_order;
  mem_alloc(group_p_value, static_cast<std::size_t>(G), "Array for p values");
  mem_alloc(p_value_order, static_cast<std::size_t>(G), "Array for sorting p values");

  set.model = option.mode_of_inheritance[m];
  // The part of a group done in group order once it is fitted.
  auto finish_group = [&](int g, const group_fit& fitted) {
    haplotype_group& group = haplotypes.group[g];
    group_p_value[g] = group.p_value;
    if (option.permutation != 0) run_permutation_test(run, group, fitted.LRC);
    if (option.full_report) {
      table_association_row(run.model, set, run.data, group, option.test_of_haplotype_set ? g + 1 : 0, fitted.LRC,
                            option.permutation != 0, option.confidence_interval != 0);
    }
    if (P) print_group_report(run, group, fitted.LRC);
  };

  // Under random starts every group gets a new null estimate from its own start; otherwise the
  // null estimate of the mode's first group serves every group of the mode.
  const bool every_null = run.settings.initialize == 2;
  if (!groups_share_out(run, G)) {
    for (int g = 0; g < G; g++) {
      const group_fit fitted = fit_group(run, g, every_null || g == 0, g == 0 ? option.full_report : 0);
      if (fitted.unfit) {
        error_check();
        return;
      }
      finish_group(g, fitted);
    }
  } else {
    // The first group fixes the mode's null estimate; the others are fitted on the threads a batch
    // at a time, each from the random numbers drawn for it in group order, and finished in order.
    const group_fit first = fit_group(run, 0, true, option.full_report);
    if (first.unfit) {
      error_check();
      return;
    }
    finish_group(0, first);

    const int threads = std::min(thread_count(), G - 1);
    std::vector<std::unique_ptr<group_worker>> workers(static_cast<std::size_t>(threads));
    for (std::unique_ptr<group_worker>& worker : workers) {
      worker = std::make_unique<group_worker>(run);
      worker->set->model = set.model;
    }
    const std::size_t H = static_cast<std::size_t>(set.haplotype_count);
    const std::size_t numbers =
        H * (static_cast<std::size_t>(option.maximum_LRC_search) + (every_null ? 1 : 0));
    struct group_part {
      std::vector<double> drawn;
      std::string text;
      group_fit fitted;
      bool failed = false;
    };
    // A batch ends when its slowest group is done: the batch holds as many groups as the drawn
    // numbers allow within GROUP_NUMBERS_HELD bytes (every group when they fit), at least four
    // a thread.
    const std::size_t fit = numbers == 0 ? static_cast<std::size_t>(G) : GROUP_NUMBERS_HELD / (8 * numbers);
    const int batch = std::max(4 * threads, static_cast<int>(std::min<std::size_t>(fit, static_cast<std::size_t>(G - 1))));
    std::vector<group_part> parts(static_cast<std::size_t>(batch));
    for (int begin = 1; begin < G; begin += batch) {
      const int size = std::min(batch, G - begin);
      for (int i = 0; i < size; i++) {
        parts[i].drawn.clear();
        draw_random_numbers(numbers, parts[i].drawn);
      }
      parallel_for(size, threads, [&](int i, int w) {
        group_part& part = parts[i];
        part.text.clear();
        {
          report_capture capture(part.text);
          random_replay replay(part.drawn);
          part.fitted = fit_group(*workers[w]->run, begin + i, every_null, 0);
        }
        part.failed = error_flag != 0;
        reset_error();
      });
      for (int i = 0; i < size; i++) {
        const group_part& part = parts[i];
        report_write(part.text);
        if (part.failed || part.fitted.unfit) {
          error_flag = 1;
          error_check();
          return;
        }
        // The row shows the group's own degrees of freedom.
        set.association_df = part.fitted.df;
        finish_group(begin + i, part.fitted);
      }
    }
  }

  if (option.test_of_haplotype_set) {
    if (G > 0) {
      hpsort_index_of_double_array(static_cast<unsigned int>(G), group_p_value.data(), p_value_order.data());
      if (result != nullptr) store_window_result(run, haplotypes.group[p_value_order[0]], result[m]);
    } else if (result != nullptr) {
      // A window whose haplotype sets came out empty has nothing to test: no statistic, p-value 1.
      result[m].statistic = 0.0;
      result[m].p_value = 1.0;
      result[m].haplotype_text.clear();
    }
    if (option.full_report) {
      print_test_of_haplotype_set_of_model(run.model, set, run.data, haplotypes, p_value_order.data(),
                                           option.confidence_interval_criteria, option.confidence_interval);
    }
  }
}
}  // namespace

int estimate_haplotype_and_trait(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                 const option_data& option, window_result* result, const trait_model& model) {
  association_run run(data, set, haplotypes, option, model);
  run.LRC_factor = 2.0 * std::log(10.0);
  run.report = option.full_report && (!option.test_of_haplotype_set || option.extra_message) ? 1 : 0;
  run.restart_detail = run.report ? option.LRC_search_detail : 0;

  if (!prepare_problem(data, set, option.reject_missing, option.full_report != 0, &model)) return 0;

  const std::size_t H = static_cast<std::size_t>(set.haplotype_count);
  const std::size_t L = static_cast<std::size_t>(set.locus_count);
  mem_alloc(set.order, H, "Array for sort frequency");
  mem_alloc(run.old_frequency, H, "Frequency array for old step");
  mem_alloc(set.frequency, H, "Frequency array for new step");
  mem_alloc(run.noLD_frequency_array, H, "Frequency array for no LD");
  mem_alloc(run.work_frequency, H, "Frequency array for each subject");
  mem_alloc(run.input_allele_frequency, L, "Allele frequency for selected loci");
  for (std::size_t j = 0; j < L; j++) run.input_allele_frequency[j] = set.allele_frequency[j];
  run.null_set = make_null_set(set);
  mem_alloc(run.null_set->frequency, H, "Frequency array for no association");

  if (option.maximum_LRC_search > 0) {
    if (option.full_report) {
      out().printf("Restart count to search maximum LRC                 =  %d\n", option.maximum_LRC_search);
    }
  }

  for (int m = 0; m < option.mode_count; m++) {
    test_mode(run, m, result);
    // Resampling of the single target's estimate, once per mode (the option reader clears the
    // bootstrap when haplotype sets are tested).
    if (option.bootstrap > 0) bootstrap_with_trait(model, data, set, option);
  }
  return 0;
}

int estimate_haplotype_and_penetrance(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                                      const option_data& option, window_result* result) {
  return estimate_haplotype_and_trait(data, set, haplotypes, option, result, penetrance_model);
}

int estimate_haplotype_and_QTL(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                               const option_data& option, window_result* result) {
  return estimate_haplotype_and_trait(data, set, haplotypes, option, result, QTL_model);
}
