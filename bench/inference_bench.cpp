// Haplotype inference on 12 SNPs x 20,000 subjects and the pairwise LD table of 500 SNPs x
// 5,000 subjects, with their reports written to a scratch file (printing is timed, not shown).
//
// Figures:
//   wall time of each scenario (packing, enumeration, EM, reports);
//   EM throughput = diplotype pairs processed per second, i.e. (EM iterations x diplotype_total)
//     / seconds spent in EM_iteration: every iteration visits each pair of the combination
//     table once for the update and once for the likelihood, and is counted once;
//   peak resident memory of the process (getrusage), beside the size of the genotype table.
// Targets for now: 12-SNP inference under 2 s, 500-SNP LD table under 10 s, peak memory within a
// small multiple of the genotype data.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/haplotype.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "ld/ldmeasure.h"
#include "run/option.h"

namespace {
const char kScratch[] = "/tmp/haplotrait_inference_bench.out";

int iterations_in(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int iterations = -1;
  while (std::getline(in, line)) {
    const std::size_t at = line.find("Number of iterations to get results");
    if (at != std::string::npos) iterations = std::stoi(line.substr(line.find('=') + 1));
  }
  return iterations;
}

void inference_scenario() {
  simulation_settings settings;
  settings.subjects = 20000;
  settings.loci = 12;
  settings.missing_rate = 0.01;
  auto data = simulate_genotypes(settings);
  option_data option;
  init_option(option);

  // The whole inference as the driver runs it.
  redirect_stdout(kScratch);
  double start = wall_seconds();
  auto set = select_loci(*data, option);
  estimate_haplotype(*data, *set, option);
  const double total = wall_seconds() - start;
  restore_stdout();
  std::printf("12 SNPs x 20000 subjects (1%% missing genotypes)\n");
  report_figure("  haplotype inference, whole report", total, "s");
  std::printf("  packed genotypes %d, diplotype pairs %d, possible haplotypes %d\n", set->genotype_count,
              set->diplotype_total, set->haplotype_count);

  // The EM alone, for its throughput.
  std::vector<double> old_frequency, new_frequency, work;
  redirect_stdout(kScratch);
  start = wall_seconds();
  EM_iteration(*set, option, old_frequency, new_frequency, work, 1);
  const double em = wall_seconds() - start;
  restore_stdout();
  const int iterations = iterations_in(kScratch);
  report_figure("  EM_iteration", em, "s");
  std::printf("  EM iterations %d\n", iterations);
  report_figure("  EM throughput", static_cast<double>(iterations) * set->diplotype_total / em / 1e6,
                "million pairs/s");
  report_figure("  genotype table", genotype_bytes(*data) / 1048576.0, "MiB");
  report_figure("  peak memory after inference", peak_memory_mib(), "MiB");
}

void ld_scenario() {
  simulation_settings settings;
  settings.subjects = 5000;
  settings.loci = 500;
  settings.missing_rate = 0.01;
  settings.seed = 7;
  auto data = simulate_genotypes(settings);
  option_data option;
  init_option(option);

  redirect_stdout(kScratch);
  const double start = wall_seconds();
  estimate_LD_measure(*data, option);
  const double total = wall_seconds() - start;
  restore_stdout();
  std::printf("500 SNPs x 5000 subjects (1%% missing genotypes), 124750 pairs\n");
  report_figure("  pairwise LD table", total, "s");
  report_figure("  genotype table", genotype_bytes(*data) / 1048576.0, "MiB");
  report_figure("  peak memory after LD table", peak_memory_mib(), "MiB");
}
}  // namespace

int main() {
  report_figure("peak memory at start", peak_memory_mib(), "MiB");
  inference_scenario();
  ld_scenario();
  std::remove(kScratch);
  return 0;
}
