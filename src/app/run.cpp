#include "app/run.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/association.h"
#include "analysis/haplotype_regression.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "haplotype_set/target.h"
#include "analysis/window.h"
#include "input/genotype.h"
#include "input/phenotype.h"
#include "analysis/ldmeasure.h"
#include "numeric/random.h"
#include "core/handler.h"
#include "core/output.h"
#include "core/stop.h"
#include "report/sink.h"
#include "input/option_file.h"
#include "report/genotype_report.h"
#include "report/output.h"
#include "report/table_sink.h"
#include "core/parallel.h"
#include "core/progress.h"

namespace {

// A command-line value holds at most this many characters; a longer one keeps its beginning.
constexpr std::size_t MAX_COMMAND_VALUE = 4095;

std::string command_value(const char* argument) {
  return std::string(argument, strnlen(argument, MAX_COMMAND_VALUE));
}

// The switches that take the next argument as their value.
bool takes_value(char letter) {
  return letter == 'f' || letter == 'g' || letter == 'p' || letter == 'Q' || letter == 'd' || letter == 's' ||
         letter == 'o' || letter == 'c' || letter == 't';
}

bool is_switch(const char* argument) {
  if (argument[0] != '-' || argument[1] == '\0' || argument[2] != '\0') return false;
  return takes_value(argument[1]) || argument[1] == 'v' || argument[1] == 'h' || argument[1] == 'q';
}

using trait_reader = int (*)(genotype_data&, const option_data&, const std::string&);
using association_driver = int (*)(genotype_data&, estimate_set&, haplotype_set&, const option_data&, window_result*);

// One trait analysis: the case-control and the quantitative analysis share this sequence and
// differ only in the reader of the trait file and in the driver.
void run_association(genotype_data& data, const option_data& option, const std::string& trait_file_name,
                     const char* heading, trait_reader read_trait, association_driver drive,
                     haplotype_set* htsnp_sets) {
  out().printf("%s\n", heading);
  read_trait(data, option, trait_file_name);
  std::unique_ptr<estimate_set> set = select_loci(data, option);
  if (!set) return;
  print_selected_loci(*set);
  // Haplotype sets from the htSNP step are tested when asked for; otherwise the target
  // haplotype forms a set of one group.
  std::unique_ptr<haplotype_set> target;
  haplotype_set* tested = htsnp_sets;
  if (option.test_of_haplotype_set == 0) {
    target = alloc_haplotype_set();
    if (target) set_target_haplotype(data, *set, *target, option);
    tested = target.get();
  }
  if (tested != nullptr) drive(data, *set, *tested, option, nullptr);
  report_flush();
  if (target) free_haplotype_set(target);
  free_estimate_set(set);
}

}  // namespace

int parse_command_line(int argc, char** argv, command_line& line, option_data& option) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!is_switch(argument)) continue;
    char letter = argument[1];
    if (letter == 'v') {
      line.v_seen = 1;
      continue;
    }
    if (letter == 'h') {
      line.help = 1;
      continue;
    }
    if (letter == 'q') {
      line.quiet = 1;
      continue;
    }
    // A value switch takes the next argument whatever it looks like; as the last argument it
    // stores nothing and sets no flag.
    if (i + 1 >= argc) break;
    std::string value = command_value(argv[++i]);
    switch (letter) {
      case 'f':
        line.option_file_name = value;
        break;
      case 'g':
        line.genotype_file_name = value;
        break;
      case 'p':
        line.trait_file_name = value;
        option.penetrance_analysis = 1;
        break;
      case 'Q':
        line.trait_file_name = value;
        option.QTL_analysis = 1;
        break;
      case 'd':
        line.d_value = value;
        line.d_seen = 1;
        break;
      case 's':
        line.seed_text = value;
        line.seed_given = 1;
        break;
      case 'o':
        line.table_prefix = value;
        break;
      case 'c':
        line.covariate_file_name = value;
        option.regression = 1;
        break;
      case 't':
        line.thread_text = value;
        line.threads_given = 1;
        break;
      default:
        break;
    }
  }
  option.extra_message = line.v_seen ? 1 : 0;
  option.d_flag = line.d_seen ? 1 : 0;
  return 0;
}

int check_random_seed(const command_line& line, option_data& option) {
  if (line.seed_given == 0) return 0;
  const std::string& text = line.seed_text;
  unsigned long long seed = 0;
  bool valid = !text.empty() && text.size() <= 20;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      valid = false;
    } else {
      seed = seed * 10 + static_cast<unsigned long long>(text[i] - '0');
      if (seed > 4294967295ULL) valid = false;
    }
  }
  // 0 would silently mean "seed from the clock", which is exactly what -s is meant to avoid.
  if (!valid || seed == 0) {
    format_message("Random seed, %s, must be a whole number from 1 to 4294967295.", text.c_str());
    error_message(error_message_buffer);
    return 1;
  }
  option.random_seed = static_cast<unsigned int>(seed);
  return 0;
}

int check_thread_count(const command_line& line, int& threads) {
  threads = 1;
  if (line.threads_given == 0) return 0;
  const std::string& text = line.thread_text;
  int count = 0;
  bool valid = !text.empty() && text.size() <= 4;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      valid = false;
    } else {
      count = count * 10 + (text[i] - '0');
    }
  }
  if (!valid || count > MAX_THREADS) {
    format_message("Number of threads, %s, must be a whole number from 0 to %d.", text.c_str(), MAX_THREADS);
    error_message(error_message_buffer);
    return 1;
  }
  threads = count;
  return 0;
}

namespace {
constexpr const char* USAGE_TEXT =
    "Usage: haplotrait -f OPTION_FILE -g GENOTYPE_FILE [-p PHENOTYPE_FILE] [-Q QTL_FILE]\n"
    "                  [-c COVARIATE_FILE] [-s SEED] [-t N] [-o PREFIX] [-q] [-v] [-d VALUE] [-h]\n"
    "  -f FILE   option file of keyword = value lines (without it nothing is analysed)\n"
    "  -g FILE   genotype file\n"
    "  -p FILE   phenotype file; runs the case-control analysis\n"
    "  -Q FILE   QTL file; runs the quantitative-trait analysis\n"
    "  -c FILE   covariate file; runs the haplotype regression with these covariates\n"
    "  -s SEED   seed of the random generator, 1 to 4294967295 (default: drawn and shown)\n"
    "  -t N      threads for resampling, restarts, windows, haplotype sets and the LD table\n"
    "            (default 1; 0: one per core); the report is the same for every N\n"
    "  -o PREFIX also write the tables as PREFIX.<table>.tsv and the pictures as PREFIX.<picture>.svg\n"
    "  -q        no progress lines on standard error\n"
    "  -v        extra output\n"
    "  -d VALUE  recorded, not used\n"
    "  -h        print this text and stop\n"
    "Example: haplotrait -f options.txt -g genotypes.txt -p phenotypes.txt -s 12345\n";

// Whether the run draws random numbers: only such a run needs its seed written down.
bool uses_random_numbers(const option_data& option) {
  return option.initialize == 2 || option.maximum_LRC_search > 0 || option.bootstrap > 0 ||
         option.permutation != 0;
}
}  // namespace

int print_usage() {
  out().text(USAGE_TEXT);
  return 0;
}

unsigned int fresh_random_seed() {
  // Two jobs started in the same second must not draw the same shuffles: the clock alone is
  // not enough, so the system's entropy source is mixed in (the clock still varies the seed
  // where that source is deterministic).
  std::random_device device;
  std::uint64_t mixed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  mixed ^= static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // splitmix64 finaliser: every input bit reaches every output bit.
  mixed ^= mixed >> 30;
  mixed *= 0xbf58476d1ce4e5b9ULL;
  mixed ^= mixed >> 27;
  mixed *= 0x94d049bb133111ebULL;
  mixed ^= mixed >> 31;
  const auto seed = static_cast<unsigned int>(mixed % 4294967295ULL) + 1U;
  return seed;
}

namespace {
// The settings that depend on the genotype file: the site names of select_loci become locus
// numbers, and a PLINK fileset whose .fam phenotype column is quantitative, run without -p or -Q,
// has its trait analysed as -Q would (the case-control analysis the option file asked for becomes
// the quantitative one). Returns 1 when a name cannot be placed in an interactive run.
int settings_for_genotypes(const genotype_data& data, const std::string& genotype_file_name,
                           const std::string& trait_file_name, option_data& option) {
  if (resolve_locus_names(data, option, genotype_file_name) != 0) return 1;
  if (trait_file_name.empty() && data.fam_quantitative) {
    const bool analysed = option.penetrance_analysis == 1 || option.QTL_analysis == 1;
    if (analysed) {
      option.penetrance_analysis = 0;
      option.QTL_analysis = 1;
      int present = 0;
      for (char flag : data.fam_value_present) present += flag != 0;
      report_error_line("the phenotype column of the .fam file is quantitative: the QTL analysis uses it "
                        "(%d of %d subjects have a value)",
                        present, data.subject_count);
    }
  }
  return 0;
}
}  // namespace

int batch_mode(const option_data& file_option, const std::string& genotype_file_name,
               const std::string& trait_file_name, const std::string& d_value,
               const std::string& covariate_file_name) {
  (void)d_value;
  genotype_data* data = get_genotype(genotype_file_name, file_option);
  // A batch run that cannot read its genotypes has ended inside the reader; without data
  // there is nothing to analyse, and the run must not claim success.
  if (data == nullptr) return 1;
  print_genotype_summary(out(), *data, file_option);
  print_locus_sites(out(), *data);
  report_flush();
  option_data option = file_option;
  if (settings_for_genotypes(*data, genotype_file_name, trait_file_name, option) != 0) {
    free_genotype(data);
    return 1;
  }
  // A covariate file that cannot be used stops the run before any analysis.
  const bool regression = option.regression == 1 && option.window == 0;
  covariate_table covariates;
  if (regression && !covariate_file_name.empty()) read_regression_covariates(covariate_file_name, covariates, data->names_sites);
  unsigned int seed = option.random_seed;
  if (seed == 0 && uses_random_numbers(option)) {
    seed = fresh_random_seed();
    report_error_line("random seed %u (repeat the run with -s %u)", seed, seed);
  }
  set_random_seed(seed);

  if (option.pairwiseLD == 1) {
    out().printf("\n=== Linkage disequilibrium measure");
    estimate_LD_measure(*data, option);
    report_flush();
  }

  if (option.window == 1) {
    out().printf("\n=== Sliding window test ===\n");
    if (option.penetrance_analysis == 1) get_phenotype(*data, option, trait_file_name);
    // The QTL reader overwrites the phenotype field with its presence marks; with both traits the
    // case-control phenotypes are kept aside so that the case-control tests still see them.
    std::vector<int> case_control_phenotype;
    const bool both_traits = option.penetrance_analysis == 1 && option.QTL_analysis == 1;
    if (both_traits) {
      mem_alloc(case_control_phenotype, data->subject.size(), "Phenotype array for sliding window test");
      for (std::size_t s = 0; s < data->subject.size(); s++) case_control_phenotype[s] = data->subject[s].phenotype;
    }
    if (option.QTL_analysis == 1) get_QTLvalue(*data, option, trait_file_name);
    sliding_window_test(*data, option, both_traits ? &case_control_phenotype : nullptr);
    report_flush();
  } else {
    // With htSNP the solved problem and its haplotype sets stay for the association tests.
    std::unique_ptr<estimate_set> htsnp_set;
    std::unique_ptr<haplotype_set> htsnp_sets;
    if (option.haplotype_inference == 1 || option.htSNP == 1) {
      out().printf("\n=== Haplotype inference ===\n");
      std::unique_ptr<estimate_set> set = select_loci(*data, option);
      if (set) {
        print_selected_loci(*set);
        estimate_haplotype(*data, *set, option);
        report_flush();
        if (option.htSNP == 1) {
          out().printf("\n=== htSNP and SNP anchored haplotype set calculation ===\n");
          save_non_zero_haplotype_set(*set, haplotype_frequency_criterion(*set, option));
          htsnp_sets = set_haplotype_set(*data, *set, option);
          htsnp_set = std::move(set);
        } else {
          free_estimate_set(set);
        }
      }
    }
    // The association analyses test a target haplotype or haplotype sets; a regression run with
    // neither has -p and -Q name the traits of the regression only.
    const bool association = !regression || !option.target_haplotype.empty() || option.test_of_haplotype_set == 1;
    // The case-control analysis always runs before the quantitative one.
    if (option.penetrance_analysis == 1 && association) {
      run_association(*data, option, trait_file_name,
                      "\n=== Simultaneous inference of haplotypes and penetrances ===", get_phenotype,
                      estimate_haplotype_and_penetrance, htsnp_sets.get());
    }
    // The regression takes the binary trait as the case-control analysis read it (or the genotype
    // file's phenotypes), before the QTL reader replaces the phenotypes by its presence marks.
    regression_traits traits;
    if (association && regression && (option.penetrance_analysis == 1 || option.QTL_analysis == 0)) {
      traits.binary = binary_trait_of(*data);
    }
    if (option.QTL_analysis == 1 && association) {
      run_association(*data, option, trait_file_name,
                      "\n=== Simultaneous inference of haplotypes and QTL parameters ===", get_QTLvalue,
                      estimate_haplotype_and_QTL, htsnp_sets.get());
      if (regression) traits.quantitative = quantitative_trait_of(*data);
    }
    if (regression) {
      haplotype_regression(*data, option, covariate_file_name, covariates, traits,
                           association ? nullptr : &trait_file_name);
    }
    if (option.htSNP == 1) {
      if (htsnp_set) free_estimate_set(htsnp_set);
      if (htsnp_sets) free_haplotype_set(htsnp_sets);
    }
  }

  free_genotype(data);
  out().printf("\nExecution successfully ended\n");
  return 0;
}

int haplotrait_main(int argc, char** argv) {
  setup_report_stream();
  install_stop_handlers();

  command_line line;
  std::unique_ptr<option_data> option = mem_new<option_data>("Option data structure");
  init_option(*option);

  parse_command_line(argc, argv, line, *option);
  int exit_status = 0;
  if (line.help == 1) {
    print_usage();
  } else {
    // Without an option file nothing can be analysed: a forgotten -f is a failed run, and the
    // usage text shows what was missing. The option reader then stops the run with status 1.
    if (line.option_file_name.empty()) {
      report_error_line("no option file given (-f OPTION_FILE)");
      std::fputs(USAGE_TEXT, stderr);
    }
    get_option(line.option_file_name, *option);
    check_random_seed(line, *option);
    int threads = 1;
    check_thread_count(line, threads);
    set_thread_count(threads);
    set_progress_enabled(line.quiet == 0);
    const bool tables = !line.table_prefix.empty() && !interactive_run();
    // A prefix that cannot be written stops the run before any analysis, not after an hour of it.
    if (tables) {
      const std::string problem = check_table_prefix(line.table_prefix);
      if (!problem.empty()) error_message(problem.c_str());
    }
    error_check();
    if (tables) {
      table_sink files(line.table_prefix, option->ld_picture_r2 ? ld_colour::r2 : ld_colour::Dprime);
      tee_sink both(text_report(), files);
      set_out(&both);
      exit_status = batch_mode(*option, line.genotype_file_name, line.trait_file_name, line.d_value,
                               line.covariate_file_name);
      set_out(nullptr);
      // Only a complete run gives its tables their names.
      if (exit_status == 0) {
        const std::string problem = files.commit();
        if (!problem.empty()) {
          error_message(problem.c_str());
          error_check();
        }
      }
    } else {
      exit_status = batch_mode(*option, line.genotype_file_name, line.trait_file_name, line.d_value,
                               line.covariate_file_name);
    }
  }

  option.reset();
  report_flush();
  return exit_status;
}
