// Resampling on 5 SNPs x 1,000 subjects (1% missing genotypes): 1,000 permutations of the
// case-control test under the dominant mode, 1,000 samples of the frequency bootstrap, and 1,000
// samples of the case-control bootstrap, with their output written to a scratch file.
//
// Figures: wall time of each scenario and per shuffle or sample; peak resident memory of the
// process (getrusage) after each scenario, beside the size of the genotype table. Every shuffle
// repeats the whole association analysis (packing, enumeration, two EMs), every sample one EM
// (frequency bootstrap) or two (case-control bootstrap).
#include <cstdio>
#include <vector>

#include "association/emp.h"
#include "association/trait.h"
#include "bench_support.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/haplotype.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "resampling/bootstrap.h"
#include "resampling/permutation.h"
#include "run/option.h"

namespace {
const char kScratch[] = "/tmp/haplotrait_resampling_bench.out";
constexpr int kCount = 1000;

std::unique_ptr<genotype_data> cohort() {
  simulation_settings settings;
  settings.subjects = 1000;
  settings.loci = 5;
  settings.missing_rate = 0.01;
  settings.seed = 424242;
  return simulate_genotypes(settings);
}

// The case-control analysis of the first locus's minor allele as the driver leaves it: packed,
// enumerated, dominant mode applied, alternative estimate in place. Returns the observed LRC.
double case_control_analysis(genotype_data& data, estimate_set& set, option_data& option) {
  setup_EM(data, set, option.reject_missing);
  combination(set);
  all_haplotype(set);
  const std::uint32_t target = 1U << (set.locus_count - 1);
  set.target_pattern = target;
  set.target_mask = target;
  set_diplotype_class(set);
  set.model = 1;
  set.association_df = trait_inheritance_model(set, set.model, 0);
  std::vector<double> old_step, estimate, null_estimate, work;
  Init_frequency(set, estimate, option.initialize);
  null_estimate = estimate;
  const double L1 = EM_iteration_with_penetrance(set, option, old_step, estimate, work, 0);
  double penetrance[3];
  for (int k = 0; k < 3; k++) penetrance[k] = set.penetrance[k];
  no_association_model(set);
  const double L0 = EM_iteration_with_penetrance(set, option, old_step, null_estimate, work, 0);
  trait_inheritance_model(set, set.model, 0);
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = penetrance[k];
    set.non_penetrance[k] = 1.0 - penetrance[k];
  }
  set.frequency = estimate;
  return L1 - L0;
}

void permutation_scenario(genotype_data& data) {
  option_data option;
  init_option(option);
  redirect_stdout(kScratch);
  auto set = select_loci(data, option);
  const double LRC = case_control_analysis(data, *set, option);
  option.permutation = kCount;
  set_random_seed(1);
  const double start = wall_seconds();
  const double p = permutation_with_penetrance(data, *set, option, LRC, 1);
  const double total = wall_seconds() - start;
  restore_stdout();
  std::printf("case-control permutation test, dominant mode, %d shuffles (p = %.4f)\n", kCount, p);
  std::printf("  packed genotypes %d, diplotype pairs %d, possible haplotypes %d\n", set->genotype_count,
              set->diplotype_total, set->haplotype_count);
  report_figure("  permutation test", total, "s");
  report_figure("  per shuffle", total / kCount * 1e3, "ms");
  report_figure("  peak memory after permutations", peak_memory_mib(), "MiB");
}

void frequency_bootstrap_scenario(genotype_data& data) {
  option_data option;
  init_option(option);
  redirect_stdout(kScratch);
  auto set = select_loci(data, option);
  estimate_haplotype(data, *set, option);
  option.bootstrap = kCount;
  set_random_seed(2);
  const double start = wall_seconds();
  bootstrap_for_haplotype(data, *set, option);
  const double total = wall_seconds() - start;
  restore_stdout();
  std::printf("frequency bootstrap, %d samples\n", kCount);
  report_figure("  bootstrap", total, "s");
  report_figure("  per sample", total / kCount * 1e3, "ms");
  report_figure("  peak memory after frequency bootstrap", peak_memory_mib(), "MiB");
}

void case_control_bootstrap_scenario(genotype_data& data) {
  option_data option;
  init_option(option);
  redirect_stdout(kScratch);
  auto set = select_loci(data, option);
  case_control_analysis(data, *set, option);
  option.bootstrap = kCount;
  set_random_seed(3);
  const double start = wall_seconds();
  bootstrap_with_penetrance(data, *set, option);
  const double total = wall_seconds() - start;
  restore_stdout();
  std::printf("case-control bootstrap, dominant mode, %d samples\n", kCount);
  report_figure("  bootstrap", total, "s");
  report_figure("  per sample", total / kCount * 1e3, "ms");
  report_figure("  peak memory after case-control bootstrap", peak_memory_mib(), "MiB");
}
}  // namespace

int main() {
  report_figure("peak memory at start", peak_memory_mib(), "MiB");
  auto data = cohort();
  std::printf("5 SNPs x 1000 subjects (1%% missing genotypes)\n");
  report_figure("  genotype table", genotype_bytes(*data) / 1048576.0, "MiB");
  permutation_scenario(*data);
  frequency_bootstrap_scenario(*data);
  case_control_bootstrap_scenario(*data);
  std::remove(kScratch);
  return 0;
}
