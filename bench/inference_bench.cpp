// Haplotype inference and the pairwise LD table on simulated cohorts, with their reports written to
// a scratch file (printing is timed, not shown).
//
// Scenarios (each in a process of its own):
//   infer12   12 SNPs x 20,000 subjects, 1% missing genotypes: the whole inference, then the EM alone;
//   infer20   20 SNPs x 5,000 subjects, 5% of the alleles missing one by one: many completions and
//             large diplotype lists per genotype;
//   ld500     the LD table of 500 SNPs x 5,000 subjects (124,750 pairs), 1% missing genotypes;
//   ld1000    the LD table of 1,000 SNPs x 2,000 subjects (499,500 pairs), 1% missing genotypes.
//
// Figures: wall and processor time of the whole analysis (packing, enumeration, EM, reports); for
// the inference the EM alone (processor time) and its throughput, diplotype pairs processed per
// second = (EM iterations x diplotype_total) / seconds in EM_iteration (every iteration covers each
// pair of the table for the update and for the likelihood, counted once; pairs the EM has proven
// to contribute exactly zero are covered without being visited); peak resident memory, what the
// scenario added to the process, and the data it had to hold (genotype record + diplotype table).
//
// Targets: EM throughput >= 200 million pairs/s on infer12; ld500 under 1 s; added memory within
// 2x of the data.
//
// Usage: haplotrait_inference_bench [--quick] [--threads N] [scenario ...]   (no name: all; "list": the names)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "analysis/ldmeasure.h"
#include "core/option.h"

namespace {
// Named after the process: benchmarks of several people on one machine must not share it.
const std::string kScratch = "/tmp/haplotrait_inference_bench." + std::to_string(getpid()) + ".out";


// The whole inference as the driver runs it, then the EM alone for its throughput.
void inference(const simulation_settings& settings, bench_row& row) {
  auto data = simulate_genotypes(settings);
  option_data option;
  init_option(option);

  redirect_stdout(kScratch);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const double main_start = thread_cpu_seconds();
  auto set = select_loci(*data, option);
  estimate_haplotype(*data, *set, option);
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.main_cpu = thread_cpu_seconds() - main_start;
  restore_stdout();

  std::vector<double> old_frequency, new_frequency, work;
  em_run run;
  const double em_start = cpu_seconds();
  EM_iteration(*set, EM_settings(option), old_frequency, new_frequency, work, &run);
  row.em_seconds = cpu_seconds() - em_start;
  const int iterations = run.iterations;
  row.em_pairs = static_cast<double>(iterations) * set->diplotype_total;
  row.data_mib = (genotype_data_bytes(*data) + set->combination.size() * sizeof(haplotype_pair)) / 1048576.0;
  char note[256];
  std::snprintf(note, sizeof note,
                "%d packed genotypes, %d diplotype pairs, %d possible haplotypes, %d EM iterations",
                set->genotype_count, set->diplotype_total, set->haplotype_count, iterations);
  row.note = note;
  std::remove(kScratch.c_str());
}

void infer12(bench_row& row) {
  simulation_settings settings;
  settings.subjects = 20000;
  settings.loci = 12;
  settings.missing_rate = 0.01;
  inference(settings, row);
}

void infer20(bench_row& row) {
  simulation_settings settings;
  settings.subjects = 5000;
  settings.loci = 20;
  settings.missing_allele_rate = 0.05;
  settings.seed = 20240615;
  inference(settings, row);
}

// The LD table of `loci` SNPs x `subjects` subjects.
void ld_table(bench_row& row, int loci, int subjects) {
  simulation_settings settings;
  settings.subjects = subjects;
  settings.loci = loci;
  settings.missing_rate = 0.01;
  settings.seed = 7;
  auto data = simulate_genotypes(settings);
  option_data option;
  init_option(option);

  redirect_stdout(kScratch);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const double main_start = thread_cpu_seconds();
  estimate_LD_measure(*data, option);
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.main_cpu = thread_cpu_seconds() - main_start;
  restore_stdout();
  // A pair's diplotype table holds at most a few dozen entries: the genotype record is the data.
  row.data_mib = genotype_data_bytes(*data) / 1048576.0;
  row.note = std::to_string(static_cast<long long>(loci) * (loci - 1) / 2) + " pairs of loci; output " +
             file_digest(kScratch);
  std::remove(kScratch.c_str());
}

void ld500(bench_row& row) { ld_table(row, 500, 5000); }
void ld1000(bench_row& row) { ld_table(row, 1000, 2000); }

const bench_scenario kScenarios[] = {
    {"infer12", infer12},
    {"infer20", infer20},
    {"ld500", ld500},
    {"ld1000", ld1000},
};
}  // namespace

int main(int argc, char** argv) {
  return run_bench_table("Haplotype inference and LD (12 SNPs x 20000; 20 SNPs x 5000, 5% missing alleles; "
                         "LD 500 SNPs x 5000, 1000 SNPs x 2000)",
                         kScenarios, static_cast<int>(sizeof kScenarios / sizeof kScenarios[0]), argc, argv);
}
