// Haplotype inference driver: packing, enumeration, EM, LRC against the no-LD model, the
// restart search for the largest LRC, and the reports.
#include "analysis/inference.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "analysis/outlier.h"
#include "analysis/prologue.h"
#include "analysis/resampling_runs.h"
#include "core/handler.h"
#include "core/output.h"
#include "core/parallel.h"
#include "report/sink.h"
#include "core/util.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/restart.h"
#include "numeric/random.h"
#include "report/output.h"
#include "report/run_report.h"

namespace {
// The results of one EM run: its estimate sorted by decreasing frequency, the allele frequencies
// it implies, and the no-LD model built from them.
struct fit_result {
  double likelihood = 0;
  double noLD_likelihood = 0;
  double LRC = 0;
  int nonzero_count = 0;
};

// Sorts an estimate by decreasing frequency into order and fills the allele frequencies it implies
// and the no-LD frequencies built from them. Returns the count of its non-zero haplotypes.
int summarise_estimate(const estimate_set& set, const std::vector<double>& frequency, std::vector<int>& order,
                       std::vector<double>& allele_frequency, std::vector<double>& noLD) {
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(set.haplotype_count), frequency.data(),
                                       order.data());
  const int nonzero_count = count_nonzero_haplotype(set.haplotype_count, frequency, order);
  for (double& p : allele_frequency) p = 0.0;
  estimated_allele_frequency(set, nonzero_count, order, frequency, allele_frequency);
  noLD_frequency(set, allele_frequency.data(), noLD);
  return nonzero_count;
}

fit_result summarise_fit(const estimate_set& set, double likelihood, const std::vector<double>& frequency,
                         std::vector<int>& order, std::vector<double>& allele_frequency, std::vector<double>& noLD) {
  fit_result fit;
  fit.likelihood = likelihood;
  fit.nonzero_count = summarise_estimate(set, frequency, order, allele_frequency, noLD);
  fit.noLD_likelihood = noLD_model_likelihood(set, allele_frequency.data(), noLD);
  fit.LRC = likelihood - fit.noLD_likelihood;
  return fit;
}

void print_fit_lines(double likelihood, double LRC) {
  out().printf("Final log10 Likelihood                              = %13.6e\n", likelihood);
  out().printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", LRC);
}

// One EM run with its report when report is set.
double fit_EM(const estimate_set& set, const em_settings& settings, std::vector<double>& old_frequency,
              std::vector<double>& new_frequency, std::vector<double>& work, int report) {
  em_run record;
  const double likelihood = EM_iteration(set, settings, old_frequency, new_frequency, work, report ? &record : nullptr);
  if (report) print_EM_run(record, settings);
  return likelihood;
}

// What one thread needs to fit restarts: the EM's arrays and those of an estimate's summary. The
// set itself is only read.
struct restart_worker {
  std::vector<double> old_frequency, new_frequency, work, allele_frequency, noLD;
  std::vector<int> order;
  // Heap space between the arrays of two workers, which the EM writes on every pass.
  std::vector<char> spacing;
};

// One restart of a batch.
struct restart_item {
  std::vector<double> estimate;  // its random start as drawn, then the frequencies it estimated
  fit_result fit;
  std::string text;              // its part of the report, with the details of every restart
  bool failed = false;           // it raised an error
};

// Fits restart r from the random start drawn into item.estimate and leaves its estimate there.
void fit_restart(const estimate_set& set, const em_settings& random_start, int detail, int r, restart_worker& worker,
                 restart_item& item) {
  if (detail) out().printf("\nRestart No. %d\n", r);
  double likelihood;
  {
    random_replay replay(item.estimate);
    likelihood = fit_EM(set, random_start, worker.old_frequency, worker.new_frequency, worker.work, detail);
  }
  item.fit = summarise_fit(set, likelihood, worker.new_frequency, worker.order, worker.allele_frequency, worker.noLD);
  if (detail) {
    print_noLD_likelihood(item.fit.noLD_likelihood);
    print_fit_lines(item.fit.likelihood, item.fit.LRC);
  }
  std::swap(item.estimate, worker.new_frequency);
}

// Restarts of the EM from random frequencies; the set keeps the run with the largest LRC.
// noLD holds the no-LD frequencies of the kept run. Returns the kept LRC.
//
// A batch of restarts takes its random starts from the stream in restart order, is fitted on the
// threads (the set is shared, every other array is the worker's), and is then offered to the rule
// and printed in restart order, so the report is that of one thread.
double search_maximum_LRC(const genotype_data& data, estimate_set& set, const option_data& option,
                          const em_settings& settings, int detail, double first_LRC, std::vector<double>& noLD,
                          const std::vector<double>& input) {
  const int H = set.haplotype_count;
  const int L = set.locus_count;
  const int restarts = option.maximum_LRC_search;
  if (detail) {
    print_allele_table(set, data, input);
    print_haplotype_frequency(set, noLD, data);
  }
  if (option.full_report) out().printf("\nInformation of restart to search maximum LRC\n");

  // Fixed once from the first run, so that a chain of tiny gains cannot move the reference.
  restart_rule rule(first_LRC, settings.restart_tolerance(first_LRC));
  const em_settings random_start = settings.with_start(2);

  const int threads = loop_threads(restarts);
  std::vector<std::unique_ptr<restart_worker>> workers(static_cast<std::size_t>(threads));
  for (std::unique_ptr<restart_worker>& worker : workers) {
    worker = std::make_unique<restart_worker>();
    if (threads > 1) worker->spacing.resize(WORKER_SPACING);
    mem_alloc(worker->old_frequency, H, "Frequency array for old step");
    mem_alloc(worker->new_frequency, H, "Frequency array for new step");
    mem_alloc(worker->work, H, "Frequency array for each subject");
    mem_alloc(worker->allele_frequency, L, "Allele frequency for selected loci");
    mem_alloc(worker->noLD, H, "Frequency array for no LD");
    mem_alloc(worker->order, H, "Array for sort frequency");
  }
  run_restart_batches<restart_item>(
      restarts, threads, detail != 0,
      // A random start takes one number per possible haplotype; the EM itself draws none.
      [&](restart_item& item) {
        item.estimate.clear();
        draw_random_numbers(static_cast<std::size_t>(H), item.estimate);
      },
      [&](restart_item& item, int r, int w) { fit_restart(set, random_start, detail, r, *workers[w], item); },
      [&](restart_item& item, int r) {
        if (!rule.offer(item.fit.LRC, r)) return;
        // The estimate changes place with the kept one, whose array the next batch draws into.
        std::swap(set.frequency, item.estimate);
        set.nonzero_count = summarise_estimate(set, set.frequency, set.order, set.allele_frequency, noLD);
        if (option.full_report) {
          out().printf("Restart No. %5d : LRC maximum                     = %13.6e\n", r, item.fit.LRC);
        }
        if (detail) {
          print_allele_table(set, data, input);
          print_haplotype_frequency(set, noLD, data);
        }
      });
  if (option.full_report) {
    out().printf("  Final LRC                                         = %13.6e at %d\n", rule.best, rule.best_at);
    out().printf("  Same LRC came out %d times\n", rule.equal);
  }
  return rule.best;
}
}  // namespace

int estimate_haplotype(genotype_data& data, estimate_set& set, const option_data& option) {
  const bool report = option.full_report != 0;
  if (!prepare_inference_problem(data, set, option, report)) return 0;
  // The details of every restart are part of the full report only.
  const int detail = report ? option.LRC_search_detail : 0;
  const em_settings settings = EM_settings(option);

  const int H = set.haplotype_count;
  const int L = set.locus_count;
  std::vector<double> old_frequency, new_frequency, work;
  mem_alloc(old_frequency, H, "Frequency array for old step");
  mem_alloc(new_frequency, H, "Frequency array for new step");
  mem_alloc(work, H, "Frequency array for each subject");
  if (detail) {
    out().printf("Restart count to search maximum LRC                 =  %d\n", option.maximum_LRC_search);
    out().printf("\nInformation for first EM iteration of given initialization method as follows\n");
  }

  const double likelihood = fit_EM(set, settings, old_frequency, new_frequency, work, report);
  std::swap(set.frequency, new_frequency);
  mem_alloc(set.order, H, "Array for sort frequency");

  // The input frequencies are kept for the allele table; the set receives the estimated ones.
  std::vector<double> input;
  mem_alloc(input, L, "Allele frequency for selected loci");
  for (int j = 0; j < L; j++) input[j] = set.allele_frequency[j];
  mem_realloc(set.allele_frequency, L, "Allele frequency for selected loci");

  // From here on old_frequency holds the no-LD frequencies.
  const fit_result fit = summarise_fit(set, likelihood, set.frequency, set.order, set.allele_frequency, old_frequency);
  set.nonzero_count = fit.nonzero_count;
  double LRC = fit.LRC;
  if (report) {
    print_noLD_likelihood(fit.noLD_likelihood);
    print_fit_lines(likelihood, LRC);
  }

  if (option.maximum_LRC_search > 0) {
    LRC = search_maximum_LRC(data, set, option, settings, detail, LRC, old_frequency, input);
  }

  if (report) {
    table_scope scope("inference");
    print_p_value_of_LRC(set.ld_df, LRC);
    print_allele_table(set, data, input);
    print_haplotype_frequency(set, old_frequency, data);
    if (option.outlier) Outlier_by_genotype_set(set, data, set.frequency, Subject_likelihood);
    if (option.diplotype_output) print_diplotype_profile(set, data);
  }

  if (option.bootstrap > 0) bootstrap_for_haplotype(data, set, option);
  return 0;
}
