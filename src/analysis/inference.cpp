// Haplotype inference driver: packing, enumeration, EM, LRC against the no-LD model, the
// restart search for the largest LRC, and the reports.
#include "analysis/inference.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "analysis/outlier.h"
#include "report/output.h"
#include "haplotype/setup_EM.h"
#include "resampling/bootstrap.h"
#include "core/handler.h"
#include "core/util.h"

namespace {
// The results of one EM run: its estimate sorted by decreasing frequency, the allele frequencies
// it implies, and the no-LD model built from them.
struct fit_result {
  double likelihood = 0;
  double LRC = 0;
  int nonzero_count = 0;
};

fit_result summarise_fit(const estimate_set& set, double likelihood, const std::vector<double>& frequency,
                         std::vector<int>& order, std::vector<double>& allele_frequency, std::vector<double>& noLD,
                         int report) {
  fit_result fit;
  fit.likelihood = likelihood;
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(set.haplotype_count), frequency.data(),
                                       order.data());
  fit.nonzero_count = count_nonzero_haplotype(set.haplotype_count, frequency, order);
  for (double& p : allele_frequency) p = 0.0;
  estimated_allele_frequency(set, fit.nonzero_count, order, frequency, allele_frequency);
  noLD_frequency(set, allele_frequency.data(), noLD);
  fit.LRC = likelihood - noLD_likelihood(set, noLD, report);
  return fit;
}

void print_fit_lines(double likelihood, double LRC) {
  std::printf("Final log10 Likelihood                              = %13.6e\n", likelihood);
  std::printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", LRC);
}

// Restarts of the EM from random frequencies; the set keeps the run with the largest LRC.
// noLD holds the no-LD frequencies of the kept run. Returns the kept LRC.
double search_maximum_LRC(genotype_data& data, estimate_set& set, option_data& option, double first_LRC,
                          std::vector<double>& noLD, std::vector<double>& work, const std::vector<double>& input) {
  const int H = set.haplotype_count;
  const int L = set.locus_count;
  const int detail = option.LRC_search_detail;
  if (detail) {
    print_allele_table(set, data, input);
    print_haplotype_frequency(set, noLD, data);
  }
  if (option.full_report) std::printf("\nInformation of restart to search maximum LRC\n");

  // Computed once from the first run, so that a chain of tiny gains cannot move the reference.
  const double tol = std::fabs(first_LRC) * 2.0 * std::log10(option.EM_iteration_criteria);
  const int saved_initialize = option.initialize;
  option.initialize = 2;

  std::vector<double> old_frequency, new_frequency, allele_frequency;
  std::vector<int> order;
  mem_alloc(old_frequency, H, "Frequency array for old step");
  mem_alloc(new_frequency, H, "Frequency array for new step");
  mem_alloc(allele_frequency, L, "Allele frequency for selected loci");
  mem_alloc(order, H, "Array for sort frequency");

  int best = 0;
  int equal = 0;
  double best_LRC = first_LRC;
  for (int i = 1; i <= option.maximum_LRC_search; i++) {
    if (detail) std::printf("\nRestart No. %d\n", i);
    const double likelihood = EM_iteration(set, option, old_frequency, new_frequency, work, detail);
    const fit_result fit = summarise_fit(set, likelihood, new_frequency, order, allele_frequency, old_frequency, detail);
    if (detail) print_fit_lines(fit.likelihood, fit.LRC);
    const double d = fit.LRC - best_LRC;
    if (std::fabs(d) < tol) {
      equal++;
    } else if (d > tol) {
      // The arrays change roles; the losing ones are reused by the next restart.
      std::swap(set.frequency, new_frequency);
      std::swap(set.order, order);
      std::swap(set.allele_frequency, allele_frequency);
      std::swap(noLD, old_frequency);
      set.nonzero_count = fit.nonzero_count;
      best_LRC = fit.LRC;
      equal = 0;
      best = i;
      if (option.full_report) {
        std::printf("Restart No. %5d : LRC maximum                     = %13.6e\n", i, fit.LRC);
      }
      if (detail) {
        print_allele_table(set, data, input);
        print_haplotype_frequency(set, noLD, data);
      }
    }
  }
  if (option.full_report) {
    std::printf("  Final LRC                                         = %13.6e at %d\n", best_LRC, best);
    std::printf("  Same LRC came out %d times\n", equal);
  }
  option.initialize = saved_initialize;
  return best_LRC;
}
}  // namespace

int estimate_haplotype(genotype_data& data, estimate_set& set, option_data& option) {
  setup_EM(data, set, option.reject_missing);
  if (data.effective_subject_count <= 0) return 0;

  const int saved_detail = option.LRC_search_detail;
  if (option.full_report) {
    std::printf("\nNumber of effective subjects to be used             =  %d\n", data.effective_subject_count);
    std::printf("Number of genotype for EM calculation               =  %d\n", set.genotype_count);
  } else {
    option.LRC_search_detail = 0;
  }

  combination(set);
  all_haplotype(set);
  if (option.full_report) {
    std::printf("Number of possible haplotypes in the problem        =  %d\n", set.haplotype_count);
  }

  const int H = set.haplotype_count;
  const int L = set.locus_count;
  std::vector<double> old_frequency, new_frequency, work;
  mem_alloc(old_frequency, H, "Frequency array for old step");
  mem_alloc(new_frequency, H, "Frequency array for new step");
  mem_alloc(work, H, "Frequency array for each subject");
  if (option.LRC_search_detail) {
    std::printf("Restart count to search maximum LRC                 =  %d\n", option.maximum_LRC_search);
    std::printf("\nInformation for first EM iteration of given initialization method as follows\n");
  }

  const double likelihood = EM_iteration(set, option, old_frequency, new_frequency, work, option.full_report);
  std::swap(set.frequency, new_frequency);
  mem_alloc(set.order, H, "Array for sort frequency");

  // The input frequencies are kept for the allele table; the set receives the estimated ones.
  std::vector<double> input;
  mem_alloc(input, L, "Allele frequency for selected loci");
  for (int j = 0; j < L; j++) input[j] = set.allele_frequency[j];
  mem_realloc(set.allele_frequency, L, "Allele frequency for selected loci");

  // From here on old_frequency holds the no-LD frequencies.
  const fit_result fit = summarise_fit(set, likelihood, set.frequency, set.order, set.allele_frequency,
                                       old_frequency, option.full_report);
  set.nonzero_count = fit.nonzero_count;
  double LRC = fit.LRC;
  if (option.full_report) print_fit_lines(likelihood, LRC);

  if (option.maximum_LRC_search > 0) {
    LRC = search_maximum_LRC(data, set, option, LRC, old_frequency, work, input);
  }

  if (option.full_report) {
    print_p_value_of_LRC(set.ld_df, LRC);
    print_allele_table(set, data, input);
    print_haplotype_frequency(set, old_frequency, data);
    if (option.outlier) Outlier_by_genotype_set(set, option, data, set.frequency, Subject_likelihood);
    if (option.diplotype_output) print_diplotype_profile(set, data);
  }
  option.LRC_search_detail = saved_detail;

  if (option.bootstrap > 0) bootstrap_for_haplotype(data, set, option);
  return 0;
}
