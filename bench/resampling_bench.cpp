// Resampling on 5 SNPs x 1,000 subjects (1% missing genotypes), with the output written to a
// scratch file (printing is timed, not shown).
//
// Scenarios (each in a process of its own):
//   permute    1,000 permutations of the case-control test under the dominant mode;
//   permute_q  1,000 permutations of the quantitative-trait test under the dominant mode;
//   permute_q8 1,000 permutations of the quantitative-trait test on 8 SNPs x 2,000 subjects (the
//              run compared with haplo.score's 1,000 simulations, tests/tools/haplo_score_timing.R);
//   boot_freq  1,000 samples of the frequency bootstrap;
//   boot_cc    1,000 samples of the case-control bootstrap under the dominant mode.
// Every shuffle repeats the whole association analysis (packing, two EMs), every sample one EM
// (frequency bootstrap) or two (case-control bootstrap). The analysed estimate is made before the
// clock starts; the timed part is the resampling call alone. The note gives the result and the
// digest of the written output, which must not change with the speed of the code.
//
// Target: permute under 10 s.
//
// Usage: haplotrait_resampling_bench [--quick] [--threads N] [scenario ...]   (no name: all; "list": the names)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/emp.h"
#include "model/emq.h"
#include "model/trait.h"
#include "analysis/resampling_runs.h"
#include "bench_support.h"
#include "report/output.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "resampling/bootstrap.h"
#include "resampling/permutation.h"
#include "core/option.h"

namespace {
// Named after the process: benchmarks of several people on one machine must not share it.
const std::string kScratch = "/tmp/haplotrait_resampling_bench." + std::to_string(getpid()) + ".out";
constexpr int kCount = 1000;

std::unique_ptr<genotype_data> cohort(int subjects = 1000, int loci = 5) {
  simulation_settings settings;
  settings.subjects = subjects;
  settings.loci = loci;
  settings.missing_rate = 0.01;
  settings.seed = 424242;
  return simulate_genotypes(settings);
}

// The association analysis of the first locus's minor allele as the driver leaves it: packed,
// enumerated, dominant mode applied, alternative estimate in place. Returns the observed LRC.
double association_analysis(genotype_data& data, estimate_set& set, option_data& option, bool QTL) {
  setup_EM(data, set, option.reject_missing);
  combination(set);
  all_haplotype(set);
  const std::uint32_t target = 1U << (set.locus_count - 1);
  set.target_pattern = target;
  set.target_mask = target;
  set_diplotype_class(set);
  set.model = 1;
  set.association_df = trait_inheritance_model(set, set.model);
  std::vector<double> old_step, estimate, null_estimate, work;
  Init_frequency(set, estimate, option.initialize);
  null_estimate = estimate;
  const double L1 = QTL ? EM_iteration_with_QTL(set, EM_settings(option), data, old_step, estimate, work)
                        : EM_iteration_with_penetrance(set, EM_settings(option), old_step, estimate, work);
  const double penetrance[3] = {set.penetrance[0], set.penetrance[1], set.penetrance[2]};
  const QTL_parameter qtl = set.qtl;
  no_association_model(set);
  const double L0 = QTL ? EM_iteration_with_QTL(set, EM_settings(option), data, old_step, null_estimate, work)
                        : EM_iteration_with_penetrance(set, EM_settings(option), old_step, null_estimate, work);
  trait_inheritance_model(set, set.model);
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = penetrance[k];
    set.non_penetrance[k] = 1.0 - penetrance[k];
  }
  set.qtl = qtl;
  set.frequency = estimate;
  return L1 - L0;
}

double data_mib(const genotype_data& data, const estimate_set& set) {
  return (genotype_data_bytes(data) + set.combination.size() * sizeof(haplotype_pair)) / 1048576.0;
}

void permutation(bench_row& row, bool QTL, int subjects = 1000, int loci = 5) {
  auto data = cohort(subjects, loci);
  // HAPLOTRAIT_BENCH_COHORT names a folder that receives the cohort's input files, for timing
  // another program on the same data.
  if (const char* folder = std::getenv("HAPLOTRAIT_BENCH_COHORT")) write_cohort_files(*data, folder);
  if (QTL) {
    for (subject_data& subject : data->subject) subject.phenotype = 1;
  }
  option_data option;
  init_option(option);
  const int count = scaled_count(kCount);
  redirect_stdout(kScratch);
  auto set = select_loci(*data, option);
  print_selected_loci(*set);
  const double LRC = association_analysis(*data, *set, option, QTL);
  option.permutation = count;
  set_random_seed(1);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const double main_start = thread_cpu_seconds();
  const double p = QTL ? permutation_with_QTL(*data, *set, option, LRC, 1)
                       : permutation_with_penetrance(*data, *set, option, LRC, 1);
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.main_cpu = thread_cpu_seconds() - main_start;
  restore_stdout();
  row.data_mib = data_mib(*data, *set);
  char note[256];
  std::snprintf(note, sizeof note, "%d shuffles, p = %.4f, %.2f ms per shuffle; %d packed genotypes, %d pairs; "
                "output %s", count, p, row.wall / count * 1e3, set->genotype_count, set->diplotype_total,
                file_digest(kScratch).c_str());
  row.note = note;
  std::remove(kScratch.c_str());
}

void permute(bench_row& row) { permutation(row, false); }
void permute_q(bench_row& row) { permutation(row, true); }
void permute_q8(bench_row& row) { permutation(row, true, 2000, 8); }

// A bootstrap of `count` samples: the frequency one from the haplotype estimate, or the
// case-control one from the association analysis.
void bootstrap(bench_row& row, bool association) {
  auto data = cohort();
  option_data option;
  init_option(option);
  const int count = scaled_count(kCount);
  redirect_stdout(kScratch);
  auto set = select_loci(*data, option);
  print_selected_loci(*set);
  if (association) {
    association_analysis(*data, *set, option, false);
  } else {
    estimate_haplotype(*data, *set, option);
  }
  option.bootstrap = count;
  set_random_seed(association ? 3 : 2);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const double main_start = thread_cpu_seconds();
  if (association) {
    bootstrap_with_penetrance(*data, *set, option);
  } else {
    bootstrap_for_haplotype(*data, *set, option);
  }
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.main_cpu = thread_cpu_seconds() - main_start;
  restore_stdout();
  row.data_mib = data_mib(*data, *set);
  char note[256];
  std::snprintf(note, sizeof note, "%d samples, %.2f ms per sample; output %s", count, row.wall / count * 1e3,
                file_digest(kScratch).c_str());
  row.note = note;
  std::remove(kScratch.c_str());
}

void boot_freq(bench_row& row) { bootstrap(row, false); }
void boot_cc(bench_row& row) { bootstrap(row, true); }

const bench_scenario kScenarios[] = {
    {"permute", permute},
    {"permute_q", permute_q},
    {"permute_q8", permute_q8},
    {"boot_freq", boot_freq},
    {"boot_cc", boot_cc},
};
}  // namespace

int main(int argc, char** argv) {
  return run_bench_table("Resampling (5 SNPs x 1000 subjects, 1% missing genotypes; 1000 shuffles or samples)",
                         kScenarios, static_cast<int>(sizeof kScenarios / sizeof kScenarios[0]), argc, argv);
}
