// Haplotype inference and the pairwise LD table on simulated cohorts, with their reports written to
// a scratch file (printing is timed, not shown).
//
// Scenarios (each in a process of its own):
//   infer12   12 SNPs x 20,000 subjects, 1% missing genotypes: the whole inference, then the EM alone;
//   infer20   20 SNPs x 5,000 subjects, 5% of the alleles missing one by one: many completions and
//             large diplotype lists per genotype;
//   infer32p  32 SNPs x 5,000 subjects of 8 founders, 1% missing genotypes, with the progressive EM
//             (loci added 4 at a time, trim 1e-6): the full enumeration would not fit;
//   ld500     the LD table of 500 SNPs x 5,000 subjects (124,750 pairs), 1% missing genotypes;
//   ld1000    the LD table of 1,000 SNPs x 2,000 subjects (499,500 pairs), 1% missing genotypes;
//   ld3000    the LD table of 3,000 SNPs x 2,000 subjects (4,498,500 pairs), 1% missing genotypes;
//   ld20k_bed a whole run of the LD table on 1,000 SNPs x 20,000 subjects, 1% missing genotypes,
//             read from a PLINK .bed fileset (reading, genotype summary, table).
// The LD rows also give a digest of the report, which must not change with the speed of the code.
//
// `haplotrait_inference_bench --write-plink DIR` writes the cohorts of ld1000, ld3000 and
// ld20k_bed as PLINK filesets DIR/ld1000.{bed,bim,fam} etc. and ends, so that other programs
// can be timed on the same data (bench/plink_ld_compare.sh).
//
// Figures: wall and processor time of the whole analysis (packing, enumeration, EM, reports); for
// the inference the EM alone (processor time) and its throughput, diplotype pairs processed per
// second = (EM iterations x diplotype_total) / seconds in EM_iteration (every iteration covers each
// pair of the table for the update and for the likelihood, counted once; pairs the EM has proven
// to contribute exactly zero are covered without being visited); peak resident memory, what the
// scenario added to the process, and the data it had to hold (genotype record + diplotype table).
//
// Targets: EM throughput >= 200 million pairs/s on infer12; ld500 under 1 s; added memory within
// 2x of the data; infer32p under a minute and 2 GB.
//
// LD table, before and after the threads took blocks one after another from one shared bit table
// (no barrier per batch) and the pair packing lost its mispredicted branches. Processor seconds,
// the least of 4-6 runs alternating the two builds on the shared 2-core machine (load 1.7-3.9),
// same digests:
//   ld500      0.71 -> 0.59 s        ld1000 t1  2.20 -> 1.90 s
//   ld20k_bed  5.12 -> 4.12 s        ld3000 t1  19.3 -> 17.7 s (least of 3-4, load 1.2-4.6)
// Two threads, wall seconds at load 1.2-1.7 (the other core mostly free), runs alternating the
// builds: ld1000 before 2.12-2.40 (t1) and 1.18-1.23 (t2), 1.8x; after 1.86-2.06 and 0.98-1.06,
// 1.9x (least of 4). ld3000 before 19.3-22.9 and 10.7-12.6, 1.8x; after 17.7-20.6 and 8.8-9.4, 2.0x
// (least of 2-3). Processor time on two threads was 4-5% above one thread's on ld1000 in both
// builds; on ld3000 the build before spent 20.5-23.3 s on two threads, after 17.4-18.7 (the
// threads no longer each stream their own copy of the 4 MB bit table). The starting thread did
// 49-53% of the work; timed once, the threads waited for each other only at the end (under 7 ms).
// Whole runs against PLINK 1.9 --r2 dprime (bench/plink_ld_compare.sh, processor seconds, load
// 3.7-3.9): ld1000
// 2.14-2.24 -> 2.05-2.07 s (PLINK 0.20-0.21), ld3000 21.5-22.4 -> 17.8-20.2 s (PLINK 1.6-1.9),
// ld20k 4.86 -> 4.49-4.80 s (PLINK 0.80-0.87). Memory the table added on one thread is the same
// before and after (ld1000 5.3 MiB, ld3000 11.6); on two, ld1000 7.4 -> 6.5 MiB and ld3000 15.8 ->
// 12.6 MiB (one bit table instead of one per thread).
//
// Usage: haplotrait_inference_bench [--quick] [--threads N] [scenario ...]   (no name: all; "list": the names)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bench_support.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "analysis/ldmeasure.h"
#include "core/option.h"
#include "core/handler.h"
#include "app/run.h"
#include "input/option_file.h"

namespace {
// Named after the process: benchmarks of several people on one machine must not share it.
const std::string kScratch = "/tmp/haplotrait_inference_bench." + std::to_string(getpid()) + ".out";


// The whole inference as the driver runs it, then the EM alone for its throughput.
void inference(const simulation_settings& settings, bench_row& row, bool progressive = false) {
  auto data = simulate_genotypes(settings);
  option_data option;
  init_option(option);
  option.progressive_EM = progressive ? 1 : 0;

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

void infer32p(bench_row& row) {
  simulation_settings settings;
  settings.subjects = 5000;
  settings.loci = 32;
  settings.founders = 8;
  settings.missing_rate = 0.01;
  settings.seed = 20261216;
  inference(settings, row, true);
}

// The LD table of a simulated cohort, timed in the process (the report to a scratch file).
void ld_table(const simulation_settings& settings, bench_row& row) {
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
  const long pairs = static_cast<long>(settings.loci) * (settings.loci - 1) / 2;
  row.note = std::to_string(pairs) + " pairs of loci, report " + file_digest(kScratch);
  std::remove(kScratch.c_str());
}

simulation_settings ld_cohort(int loci, int subjects, std::uint64_t seed) {
  simulation_settings settings;
  settings.subjects = subjects;
  settings.loci = loci;
  settings.missing_rate = 0.01;
  settings.seed = seed;
  return settings;
}

void ld500(bench_row& row) { ld_table(ld_cohort(500, 5000, 7), row); }
void ld1000(bench_row& row) { ld_table(ld_cohort(1000, scaled_count(2000), 11), row); }
void ld3000(bench_row& row) { ld_table(ld_cohort(3000, scaled_count(2000), 13), row); }

// The cohort as a PLINK 1 binary fileset PREFIX.bed/.bim/.fam: SNP-major, allele 1 the minor
// allele "G" or "A" as the simulator names it, allele 2 the major one, phenotype 2 affected.
void write_plink_fileset(const genotype_data& data, const std::string& prefix) {
  const int N = data.subject_count;
  std::FILE* fam = std::fopen((prefix + ".fam").c_str(), "w");
  std::FILE* bim = std::fopen((prefix + ".bim").c_str(), "w");
  std::FILE* bed = std::fopen((prefix + ".bed").c_str(), "wb");
  if (fam == nullptr || bim == nullptr || bed == nullptr) {
    std::perror(prefix.c_str());
    std::exit(1);
  }
  for (int i = 0; i < N; i++) {
    std::fprintf(fam, "F%d %s 0 0 0 %d\n", i + 1, data.subject[i].name.c_str(), data.subject[i].phenotype + 1);
  }
  const unsigned char magic[3] = {0x6c, 0x1b, 0x01};
  std::fwrite(magic, 1, 3, bed);
  std::vector<unsigned char> row((N + 3) / 4);
  for (int j = 0; j < data.locus_count; j++) {
    const locus_data& locus = data.locus[j];
    std::fprintf(bim, "1 rs%d 0 %d %s %s\n", j + 1, 1000 * (j + 1), locus.allele_name[1].c_str(),
                 locus.allele_name[0].c_str());
    std::fill(row.begin(), row.end(), 0);
    for (int i = 0; i < N; i++) {
      const unsigned g = data.subject[i].genotype[j];
      const unsigned lo = g & 0x0f, hi = g >> 4;
      // 00 two copies of allele 1, 01 missing, 10 one copy, 11 two copies of allele 2.
      unsigned code = 1;
      if (hi < 2) code = lo + hi == 0 ? 3 : lo + hi == 1 ? 2 : 0;
      row[i / 4] |= static_cast<unsigned char>(code << (2 * (i % 4)));
    }
    std::fwrite(row.data(), 1, row.size(), bed);
  }
  std::fclose(fam);
  std::fclose(bim);
  std::fclose(bed);
}

simulation_settings ld20k_cohort() { return ld_cohort(1000, scaled_count(20000), 17); }

// A whole run (-f options -g cohort.bed) on the fileset written to a scratch folder.
void ld20k_bed(bench_row& row) {
  auto data = simulate_genotypes(ld20k_cohort());
  char folder[] = "/tmp/haplotrait_ld_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  const std::string prefix = std::string(folder) + "/cohort";
  write_plink_fileset(*data, prefix);
  const std::string options = std::string(folder) + "/options.txt";
  std::FILE* file = std::fopen(options.c_str(), "w");
  std::fputs("pairwiseLD\n", file);
  std::fclose(file);
  row.data_mib = genotype_data_bytes(*data) / 1048576.0;
  data.reset();

  set_interactive_run(false);
  option_data option;
  init_option(option);
  redirect_stdout(kScratch);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  get_option(options, option);
  error_check();
  batch_mode(option, prefix + ".bed", "", "");
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  restore_stdout();
  row.note = "499500 pairs of loci read from .bed, report " + file_digest(kScratch);
  std::remove(kScratch.c_str());
  for (const char* name : {"/cohort.bed", "/cohort.bim", "/cohort.fam", "/options.txt"}) {
    std::remove((std::string(folder) + name).c_str());
  }
  rmdir(folder);
}

const bench_scenario kScenarios[] = {
    {"infer12", infer12},
    {"infer20", infer20},
    {"infer32p", infer32p},
    {"ld500", ld500},
    {"ld1000", ld1000},
    {"ld3000", ld3000},
    {"ld20k_bed", ld20k_bed},
};
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-plink") == 0) {
    const std::string folder = argv[2];
    write_plink_fileset(*simulate_genotypes(ld_cohort(1000, 2000, 11)), folder + "/ld1000");
    write_plink_fileset(*simulate_genotypes(ld_cohort(3000, 2000, 13)), folder + "/ld3000");
    write_plink_fileset(*simulate_genotypes(ld20k_cohort()), folder + "/ld20k");
    return 0;
  }
  return run_bench_table("Haplotype inference and LD (12 SNPs x 20000; 20 SNPs x 5000, 5% missing alleles; "
                         "32 SNPs x 5000 progressive; LD 500 SNPs x 5000, 1000 and 3000 SNPs x 2000, 1000 SNPs x 20000 from .bed)",
                         kScenarios, static_cast<int>(sizeof kScenarios / sizeof kScenarios[0]), argc, argv);
}
