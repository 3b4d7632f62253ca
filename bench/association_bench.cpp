// Whole association runs on simulated cohorts written to input files: the run reads them, runs
// the analyses and writes its report to a scratch file, as a user's batch run with both traits
// does (reading and printing are timed too).
//
// Scenarios (each in a process of its own):
//   window   the sliding window test over 100 SNPs x 1,000 subjects, window 9, both traits,
//            dominant mode (92 windows: inference, htSNPs and haplotype sets, and the tests of
//            every set for both traits in each);
//   window_cc, window_q  the same windows with one trait each (case-control, quantitative): the
//            runs compared with PLINK 1.07's --hap-window 9 --hap-assoc (or --hap-linear);
//   sets     test_of_haplotype_set with both traits, dominant and genotype modes and 3 restarts,
//            on 10 SNPs x 2,000 subjects with 2% missing genotypes;
//   example  the same test of haplotype sets on the bundled example cohort (examples/, 8 SNPs x
//            400 subjects);
//   restarts the haplotype inference and the tests of one target haplotype (dominant mode) with
//            both traits, 200 random restarts each, on 10 SNPs x 2,000 subjects with 2% missing
//            genotypes: the restarts are fitted on the threads a batch at a time.
//            Wall (processor) seconds on the shared 2-core machine, report 07c1714636e7b394 in
//            every run. Load 2.5: the build before the restarts had threads 9.76 (9.73); now
//            --threads 1 7.80-8.67 (7.76-8.65), --threads 2 5.62-7.05 (7.66-8.15, of which
//            3.93-4.14 on the starting thread). Load 5 to 6, no core free: before 12.1-12.3
//            (7.99-8.06); --threads 1 12.0-12.9 (7.9-8.5); --threads 2 14.0 (9.0-9.3, 4.5-4.7 on
//            the starting thread).
// The note gives the digest of the report, which must not change with the speed of the code.
//
// Usage: haplotrait_association_bench [--quick] [--threads N] [scenario ...]   (no name: all; "list": the names)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/association.h"
#include "analysis/association.h"
#include "bench_support.h"
#include "report/output.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "analysis/window.h"
#include "input/phenotype.h"
#include "report/genotype_report.h"
#include "report/sink.h"
#include "numeric/random.h"
#include "core/handler.h"
#include "core/option.h"
#include "input/option_file.h"

namespace {
// Named after the process: benchmarks of several people on one machine must not share it.
const std::string kScratch = "/tmp/haplotrait_association_bench." + std::to_string(getpid()) + ".out";

// A fresh directory for the input files of one scenario.
std::string scratch_directory() {
  char name[] = "/tmp/haplotrait_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return name;
}

void write_text(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

void remove_directory(const std::string& directory) {
  for (const char* name : {"genotype.txt", "phenotype.txt", "qtl.txt", "options.txt"}) {
    std::remove((directory + "/" + name).c_str());
  }
  rmdir(directory.c_str());
}

// The run of batch_mode with both traits, each read from a file of its own. (On the command line
// -p and -Q share one file name, so a single run can only give both analyses the same file.)
// The steps and their order are those of batch_mode.
struct input_files {
  std::string options, genotype, phenotype, QTL;
  bool penetrance = true;  // which analyses run
  bool quantitative = true;
};

int both_trait_batch(const input_files& files) {
  set_interactive_run(false);
  option_data option;
  init_option(option);
  get_option(files.options, option);
  option.penetrance_analysis = files.penetrance ? 1 : 0;
  option.QTL_analysis = files.quantitative ? 1 : 0;
  option.random_seed = 12345;
  error_check();
  genotype_data* data = get_genotype(files.genotype, option);
  if (data == nullptr) return 1;
  print_genotype_summary(out(), *data, option);
  set_random_seed(option.random_seed);
  const std::string& phenotype_file = files.phenotype;
  const std::string& QTL_file = files.QTL;
  if (option.window == 1) {
    std::printf("\n=== Sliding window test ===\n");
    if (files.penetrance) get_phenotype(*data, option, phenotype_file);
    std::vector<int> case_control_phenotype;
    for (const subject_data& subject : data->subject) case_control_phenotype.push_back(subject.phenotype);
    if (files.quantitative) get_QTLvalue(*data, option, QTL_file);
    sliding_window_test(*data, option, files.penetrance && files.quantitative ? &case_control_phenotype : nullptr);
  } else {
    std::printf("\n=== Haplotype inference ===\n");
    std::unique_ptr<estimate_set> inference = select_loci(*data, option);
    print_selected_loci(*inference);
    estimate_haplotype(*data, *inference, option);
    std::printf("\n=== htSNP and SNP anchored haplotype set calculation ===\n");
    save_non_zero_haplotype_set(*inference, haplotype_frequency_criterion(*inference, option));
    std::unique_ptr<haplotype_set> sets = set_haplotype_set(*data, *inference, option);
    std::printf("\n=== Simultaneous inference of haplotypes and penetrances ===\n");
    get_phenotype(*data, option, phenotype_file);
    std::unique_ptr<estimate_set> set = select_loci(*data, option);
    print_selected_loci(*set);
    estimate_haplotype_and_penetrance(*data, *set, *sets, option, nullptr);
    free_estimate_set(set);
    std::printf("\n=== Simultaneous inference of haplotypes and QTL parameters ===\n");
    get_QTLvalue(*data, option, QTL_file);
    set = select_loci(*data, option);
    print_selected_loci(*set);
    estimate_haplotype_and_QTL(*data, *set, *sets, option, nullptr);
    free_estimate_set(set);
    free_haplotype_set(sets);
    free_estimate_set(inference);
  }
  free_genotype(data);
  std::printf("\nExecution successfully ended\n");
  return 0;
}

// Times both_trait_batch on the files and fills the row.
void time_both_traits(const input_files& files, double data_mib, bench_row& row, const char* what) {
  redirect_stdout(kScratch);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const double main_start = thread_cpu_seconds();
  const int status = both_trait_batch(files);
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.main_cpu = thread_cpu_seconds() - main_start;
  restore_stdout();
  row.data_mib = data_mib;
  char note[256];
  std::snprintf(note, sizeof note, "%s; status %d; report %s", what, status, file_digest(kScratch).c_str());
  row.note = note;
  std::remove(kScratch.c_str());
}

// Runs both analyses on the simulated cohort with the given option file text.
void run_both_traits(const simulation_settings& settings, const std::string& options, bench_row& row,
                     const char* what, bool penetrance = true, bool quantitative = true) {
  auto data = simulate_genotypes(settings);
  const std::string directory = scratch_directory();
  write_cohort_files(*data, directory);
  write_text(directory + "/options.txt", options);
  const input_files files = {directory + "/options.txt", directory + "/genotype.txt", directory + "/phenotype.txt",
                             directory + "/qtl.txt", penetrance, quantitative};
  time_both_traits(files, genotype_data_bytes(*data) / 1048576.0, row, what);
  remove_directory(directory);
}

simulation_settings window_cohort() {
  simulation_settings settings;
  settings.subjects = scaled_count(1000);
  settings.loci = 100;
  settings.founders = 8;
  settings.missing_rate = 0.01;
  settings.seed = 99;
  return settings;
}

void window(bench_row& row) {
  run_both_traits(window_cohort(), "window = 9\nmode_of_inheritance=dominant\n", row,
                  "100 SNPs, window 9, both traits, dominant");
}

void window_cc(bench_row& row) {
  run_both_traits(window_cohort(), "window = 9\nmode_of_inheritance=dominant\n", row,
                  "100 SNPs, window 9, case-control, dominant", true, false);
}

void window_q(bench_row& row) {
  run_both_traits(window_cohort(), "window = 9\nmode_of_inheritance=dominant\n", row,
                  "100 SNPs, window 9, quantitative trait, dominant", false, true);
}

void sets(bench_row& row) {
  simulation_settings settings;
  settings.subjects = scaled_count(2000);
  settings.loci = 10;
  settings.missing_rate = 0.02;
  settings.seed = 31;
  run_both_traits(settings,
                  "haplotype\ntest_of_haplotype_set = 0.05\nmaximum_LRC_search = 3\n"
                  "mode_of_inheritance=dominant,genotype\n",
                  row, "10 SNPs x 2000, haplotype sets, both traits, 2 modes, 3 restarts");
}

// Random restarts of the haplotype inference and of a single target's tests with both traits:
// 10 SNPs x 2,000 subjects with 2% missing genotypes, 200 restarts of each (20 with --quick).
void restarts(bench_row& row) {
  simulation_settings settings;
  settings.subjects = 2000;
  settings.loci = 10;
  settings.missing_rate = 0.02;
  settings.seed = 47;
  const std::string count = std::to_string(scaled_count(200));
  run_both_traits(settings,
                  "haplotype\ntarget_haplotype=A-*-*-*-*-*-*-*-*-*\nmode_of_inheritance=dominant\n"
                  "maximum_LRC_search = " + count + "\n",
                  row, ("10 SNPs x 2000, inference and one target with both traits, " + count + " restarts").c_str());
}

// The bundled example cohort (examples/: 400 subjects, 8 SNPs, some of them missing), tested by
// haplotype sets with both traits. --quick runs it with one restart instead of three.
void example(bench_row& row) {
  const std::string directory = scratch_directory();
  const std::string restarts = scaled_count(10) >= 10 ? "3" : "1";
  write_text(directory + "/options.txt", "haplotype\ntest_of_haplotype_set = 0.05\nmaximum_LRC_search = " + restarts +
                                             "\nmode_of_inheritance=dominant,genotype\n");
  const std::string examples = HAPLOTRAIT_EXAMPLES;
  const input_files files = {directory + "/options.txt", examples + "/example_genotype.txt",
                             examples + "/example_phenotype.txt", examples + "/example_qtl.txt"};
  const std::string what = "examples/, haplotype sets, both traits, 2 modes, " + restarts + " restart(s)";
  time_both_traits(files, 0.0, row, what.c_str());
  remove_directory(directory);
}

const bench_scenario kScenarios[] = {
    {"window", window},
    {"window_cc", window_cc},
    {"window_q", window_q},
    {"sets", sets},
    {"restarts", restarts},
    {"example", example},
};
}  // namespace

int main(int argc, char** argv) {
  return run_bench_table("Association runs of the whole program (sliding window; tests of haplotype sets)",
                         kScenarios, static_cast<int>(sizeof kScenarios / sizeof kScenarios[0]), argc, argv);
}
