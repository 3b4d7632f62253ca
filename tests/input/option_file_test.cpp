#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "core/handler.h"
#include "core/option.h"
#include "input/option_file.h"
#include "test_support.h"

namespace {

const char* const echo_head = "Option data echo\n==========\n";
const char* const closing_message =
    "\nTest of haplotype set or window calculation is specified.\n"
    "Bootstrap, diplotype output, and target haplotype options are ignored.\n";

struct read_result {
  int status;
  std::string out;
  int error_flag;
};

// Reads `text` as an option file into `option` (which the caller may have prepared, as the
// command line would) and returns what was printed.
read_result read_options(const std::string& text, option_data& option, const std::string& suffix = ".txt") {
  set_interactive_run(false);
  reset_error();
  std::string path = write_temp_file(text, suffix);
  int result = 0;
  std::string out = capture_stdout([&] { result = get_option(path, option); });
  int flag = error_flag;
  reset_error();
  std::remove(path.c_str());
  return {result, out, flag};
}

std::string errors_text(const std::vector<std::string>& errors) {
  std::string text;
  for (const std::string& e : errors) text += "\n*** " + e + "\n";
  return text;
}

struct option_case {
  const char* line;                    // one option line, without its line end
  std::vector<std::string> errors;     // messages printed after the echo, in order
  std::function<void(const option_data&)> check;
  bool closing = false;                // the haplotype-set closing message follows
};

void expect_defaults_except_inference(const option_data& o) {
  EXPECT_EQ(o.haplotype_inference, 1);
  EXPECT_EQ(o.loci_divided_size, 32);
  EXPECT_EQ(o.overlap_size, 0);
}

// Every keyword with its values and messages, and the matching rules that decide which keyword
// a line is. Each line is read alone from a fresh default record.
const std::vector<option_case>& option_cases() {
  static const std::vector<option_case> cases = {
      // 0 haplotype_heterozygosity: its own keyword, not "haplotype"
      {"haplotype_heterozygosity = 8", {}, [](const option_data& o) {
         EXPECT_EQ(o.haplotype_heterozygosity, 8);
         EXPECT_EQ(o.haplotype_inference, 0);
       }},
      {"haplotype_heterozygosity = 0", {"Window size to calculate heterozygosity is an erroneous value."},
       [](const option_data& o) { EXPECT_EQ(o.haplotype_heterozygosity, 0); }},
      {"haplotype_heterozygosity", {"Haplotype heterozygosity calculation is specified, but no window size is entered."}, nullptr},
      {"haplotype_hetero = many", {"Haplotype heterozygosity calculation is specified, but no window size is entered."}, nullptr},
      // 1 target_haplotype: the text after "=" as written; turns on the case-control analysis
      {"target_haplotype = 1 0 1", {}, [](const option_data& o) {
         EXPECT_EQ(o.target_haplotype, " 1 0 1");
         EXPECT_EQ(o.penetrance_analysis, 1);
       }},
      {"target_haplotype =", {}, [](const option_data& o) {
         EXPECT_EQ(o.target_haplotype, "");
         EXPECT_EQ(o.penetrance_analysis, 1);
       }},
      {"target_haplotype", {"Target haplotype is specified, but no haplotype is entered."},
       [](const option_data& o) { EXPECT_EQ(o.penetrance_analysis, 0); }},
      // 2 haplotype
      {"haplotype = 8,2", {}, [](const option_data& o) {
         EXPECT_EQ(o.haplotype_inference, 1);
         EXPECT_EQ(o.loci_divided_size, 8);
         EXPECT_EQ(o.overlap_size, 2);
       }},
      {"haplotype = 8, 2", {}, [](const option_data& o) { EXPECT_EQ(o.overlap_size, 2); }},
      {"haplotype = 8 ,2", {}, [](const option_data& o) {
         EXPECT_EQ(o.loci_divided_size, 8);
         EXPECT_EQ(o.overlap_size, 0);
       }},
      {"haplotype", {}, expect_defaults_except_inference},
      {"haplotype = all", {}, expect_defaults_except_inference},
      // "haplotyp" is all that is compared, so this is the haplotype keyword with one number
      {"haplotype_frequency = 3", {}, [](const option_data& o) {
         EXPECT_EQ(o.haplotype_inference, 1);
         EXPECT_EQ(o.haplotype_heterozygosity, 0);
         EXPECT_EQ(o.loci_divided_size, 3);
       }},
      {"haplotype = 8,6", {"Overlap size on dividing loci is an erroneous value or too large."},
       [](const option_data& o) { EXPECT_EQ(o.loci_divided_size, 8); }},
      {"haplotype = 4,4", {"Overlap size on dividing loci is an erroneous value or too large."}, nullptr},
      {"haplotype = 8,-1", {"Overlap size on dividing loci is an erroneous value or too large."}, nullptr},
      {"haplotype = 1", {"Loci divided size is an erroneous value."}, nullptr},
      {"haplotype = 33,2", {"Loci divided size is an erroneous value."}, [](const option_data& o) {
         EXPECT_EQ(o.overlap_size, 2);
         EXPECT_EQ(o.loci_divided_size, 32);
       }},
      {"haplotype = 1,3",
       {"Overlap size on dividing loci is an erroneous value or too large.", "Loci divided size is an erroneous value."},
       nullptr},
      // 3, 4
      {"pairwiseLD", {}, [](const option_data& o) { EXPECT_EQ(o.pairwiseLD, 1); }},
      {"combinationLD = 7", {}, [](const option_data& o) { EXPECT_EQ(o.combinationLD, 1); }},
      // 5 initialize: substring search, words tried in a fixed order
      {"initialize = random_start", {}, [](const option_data& o) { EXPECT_EQ(o.initialize, 2); }},
      {"initialize = equilibrium", {}, [](const option_data& o) { EXPECT_EQ(o.initialize, 1); }},
      {"initialize = equilibrium_uniform", {}, [](const option_data& o) { EXPECT_EQ(o.initialize, 0); }},
      {"initialize = Random", {"Initialize option is invalid."}, nullptr},
      // 6 bootstrap
      {"bootstrap = 100 samples", {}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 100); }},
      {"bootstrap=+25", {}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 25); }},
      {"bootstrap = 0", {"Number of samples for bootstrap is an erroneous value."}, nullptr},
      {"bootstrap = -5", {"Number of samples for bootstrap is an erroneous value."}, nullptr},
      {"bootstrap", {"Bootstrap calculation is specified, but number of samples is not entered."}, nullptr},
      {"bootstrap = many", {"Bootstrap calculation is specified, but number of samples is not entered."}, nullptr},
      // a count too large for an int is held at the largest one, never wrapped to a small one, and
      // counts beyond the documented limit are refused
      {"bootstrap = 4294967297", {"Number of samples for bootstrap, 2147483647, exceeds the limit of 1000000000."},
       [](const option_data& o) { EXPECT_EQ(o.bootstrap, 0); }},
      {"bootstrap = 1000000000", {}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 1000000000); }},
      // 7 permutation
      {"permutation", {}, [](const option_data& o) { EXPECT_EQ(o.permutation, -1); }},
      {"permutation = 1000", {}, [](const option_data& o) { EXPECT_EQ(o.permutation, 1000); }},
      {"permutation =", {"Permutation test is specified, but number of samples is not entered."},
       [](const option_data& o) { EXPECT_EQ(o.permutation, 0); }},
      {"permutation = 0", {"Number of samples for permutation test is an erroneous value."}, nullptr},
      // 8 confidence_interval: the flag is set before the value is checked
      {"confidence_interval", {}, [](const option_data& o) {
         EXPECT_EQ(o.confidence_interval, 1);
         EXPECT_EQ(o.confidence_interval_criteria, 0.95);
       }},
      {"confidence_interval = 0.9", {}, [](const option_data& o) { EXPECT_EQ(o.confidence_interval_criteria, 0.9); }},
      {"confidence_interval = 2", {"The value of confidence interval criteria must be between 0.0 and 1.0."},
       [](const option_data& o) {
         EXPECT_EQ(o.confidence_interval, 1);
         EXPECT_EQ(o.confidence_interval_criteria, 0.95);
       }},
      // 9 diplotype_output
      {"diplotype", {}, [](const option_data& o) { EXPECT_EQ(o.diplotype_output, 1); }},
      // 10 EM_iteration_criteria: stored as 1 + the written value
      {"EM_iteration_criteria = 1e-6", {}, [](const option_data& o) { EXPECT_EQ(o.EM_iteration_criteria, 1.0 + 1e-6); }},
      {"EM_iteration_criteria", {"EM iteration criteria is specified, but value of criteria is not entered."}, nullptr},
      // a negative criterion (or one that is not a number) would leave the EM without a stop
      {"EM_iteration_criteria = 0", {}, [](const option_data& o) { EXPECT_EQ(o.EM_iteration_criteria, 1.0); }},
      {"EM_iteration_criteria = -1", {"The value of EM iteration criteria must not be negative."},
       [](const option_data& o) { EXPECT_EQ(o.EM_iteration_criteria, 1.00001); }},
      {"EM_iteration_criteria = -1e-9", {"The value of EM iteration criteria must not be negative."}, nullptr},
      {"EM_iteration_criteria = nan", {"The value of EM iteration criteria must not be negative."}, nullptr},
      {"EM_iteration_criteria = 1e100", {}, [](const option_data& o) { EXPECT_EQ(o.EM_iteration_criteria, 1e100); }},
      // 11 significance_level
      {"significance_level = 0.01", {}, [](const option_data& o) { EXPECT_EQ(o.significance_level, 0.01); }},
      {"significance_level = 1.5", {"The value of significance level must be between 0.0 and 1.0."},
       [](const option_data& o) { EXPECT_EQ(o.significance_level, 0.05); }},
      {"significance_level = ", {"Significance level is specified, but value of limit is not entered."}, nullptr},
      // 12 select_htSNP wins over select_loci; it also turns on the haplotype-set test
      {"select_htSNP = 1,3", {}, [](const option_data& o) {
         EXPECT_EQ(o.select_htSNP_count, 2);
         EXPECT_EQ(o.select_htSNP, (std::vector<int>{1, 3}));
         EXPECT_EQ(o.select_loci_count, 0);
         EXPECT_EQ(o.htSNP, 1);
         EXPECT_EQ(o.test_of_haplotype_set, 1);
         EXPECT_EQ(o.penetrance_analysis, 1);
       }, true},
      {"select_htSNP", {"htSNP loci selection is specified, but no loci number is entered."}, nullptr},
      // 13 select_loci: any other line beginning "select"
      {"select_loci = 1,3", {}, [](const option_data& o) {
         EXPECT_EQ(o.select_loci_count, 2);
         EXPECT_EQ(o.select_loci, (std::vector<int>{1, 3}));
         EXPECT_EQ(o.select_htSNP_count, 0);
       }},
      {"selection = 5", {}, [](const option_data& o) { EXPECT_EQ(o.select_loci, (std::vector<int>{5})); }},
      {"select_loci = 1,,3", {}, [](const option_data& o) {
         EXPECT_EQ(o.select_loci_count, 3);
         EXPECT_EQ(o.select_loci, (std::vector<int>{1, 0, 3}));
         EXPECT_EQ(o.select_loci_name, (std::vector<std::string>{"", "", ""}));
       }},
      // site names (looked up once the genotype file is read): a word not starting with a digit
      // or a sign, or holding a colon; numbers and empty entries stay as they were
      {"select_loci = rs2422606, 20:14370 ,3,chrX:5 x,-2,,7kb", {}, [](const option_data& o) {
         EXPECT_EQ(o.select_loci_count, 7);
         EXPECT_EQ(o.select_loci, (std::vector<int>{0, 0, 3, 0, -2, 0, 7}));
         EXPECT_EQ(o.select_loci_name, (std::vector<std::string>{"rs2422606", "20:14370", "", "chrX:5", "", "", ""}));
       }},
      {"select_loci = 2, 7,", {}, [](const option_data& o) { EXPECT_EQ(o.select_loci, (std::vector<int>{2, 7, 0})); }},
      {"select_loci = 4 5 6", {}, [](const option_data& o) { EXPECT_EQ(o.select_loci, (std::vector<int>{4})); }},
      {"select_loci", {"Loci selection is specified, but no loci number is entered."},
       [](const option_data& o) { EXPECT_EQ(o.select_loci_count, 0); }},
      // 14 maximum_LRC_search: the detail flag is stored before the count is checked
      {"maximum_LRC_search = 10", {}, [](const option_data& o) {
         EXPECT_EQ(o.maximum_LRC_search, 10);
         EXPECT_EQ(o.LRC_search_detail, 0);
       }},
      {"maximum_LRC_search = 10,1", {}, [](const option_data& o) { EXPECT_EQ(o.LRC_search_detail, 1); }},
      {"maximum_LRC_search = 0,1", {"Number of loop for maximum LRC search is an erroneous value."},
       [](const option_data& o) {
         EXPECT_EQ(o.LRC_search_detail, 1);
         EXPECT_EQ(o.maximum_LRC_search, 0);
       }},
      {"maximum_LRC_search = x", {"Number of loop for maximum LRC search is an erroneous value."}, nullptr},
      {"maximum_LRC_search", {"Maximum LRC search option is specified, but loop number is not entered."}, nullptr},
      // 15 SNP_rejection: open interval (0, 0.5)
      {"SNP_rejection = 0.05", {}, [](const option_data& o) { EXPECT_EQ(o.SNP_rejection, 0.05); }},
      {"SNP_rejection = 0.5", {"The value of SNP rejection criteria must be between 0.0 and 0.5."}, nullptr},
      {"SNP_rejection = 0", {"The value of SNP rejection criteria must be between 0.0 and 0.5."}, nullptr},
      {"SNP_rejection", {"SNP rejection criteria is specified, but no value of criteria is entered."}, nullptr},
      // 16 genotype_format
      {"genotype_format = prefile", {}, [](const option_data& o) { EXPECT_EQ(o.genotype_format, 1); }},
      {"genotype_format", {}, [](const option_data& o) { EXPECT_EQ(o.genotype_format, 0); }},
      {"genotype_format = dominant", {"Genotype file format option is invalid."}, nullptr},
      // 17 reject_missing: no range check
      {"reject_missing = 3", {}, [](const option_data& o) { EXPECT_EQ(o.reject_missing, 3); }},
      {"reject_missing = -1", {"The value of missing loci rejection criteria must not be negative."},
       [](const option_data& o) { EXPECT_EQ(o.reject_missing, 0); }},
      {"reject_missing", {"Missing loci rejection criteria is specified, but no value of criteria is entered."}, nullptr},
      // 18 initial_penetrance: two or three reals, each comma right after its number
      {"initial_penetrance = 0.5,0.1", {}, [](const option_data& o) {
         EXPECT_EQ(o.initial_penetrance[0], 0.5);
         EXPECT_EQ(o.initial_penetrance[1], 0.1);
         EXPECT_EQ(o.initial_penetrance[2], 0.9);
       }},
      {"initial_penetrance = 0.5, 0.1, 0.2", {}, [](const option_data& o) { EXPECT_EQ(o.initial_penetrance[2], 0.2); }},
      {"initial_penetrance = 0.5", {"Initial penetrances for target haplotype and the others must be specified."},
       [](const option_data& o) { EXPECT_EQ(o.initial_penetrance[0], 0.9); }},
      {"initial_penetrance = 0.5 ,0.1", {"Initial penetrances for target haplotype and the others must be specified."}, nullptr},
      {"initial_penetrance", {"Initial penetrances are specified, but no value of penetrance is entered."}, nullptr},
      // a penetrance started at 0 or 1 cannot move, and none is stored when one is out of range
      {"initial_penetrance = 0,0.5", {"Initial penetrances must be greater than 0.0 and less than 1.0."},
       [](const option_data& o) { EXPECT_EQ(o.initial_penetrance[1], 0.9); }},
      {"initial_penetrance = 0.5,1", {"Initial penetrances must be greater than 0.0 and less than 1.0."}, nullptr},
      {"initial_penetrance = 0.5,0.5,1.5", {"Initial penetrances must be greater than 0.0 and less than 1.0."},
       nullptr},
      {"initial_penetrance = 0.5,-0.1", {"Initial penetrances must be greater than 0.0 and less than 1.0."}, nullptr},
      {"initial_penetrance = nan,0.5", {"Initial penetrances must be greater than 0.0 and less than 1.0."}, nullptr},
      {"initial_penetrance = 0.999,0.001", {}, [](const option_data& o) { EXPECT_EQ(o.initial_penetrance[1], 0.001); }},
      // 19, 20
      {"switch_penetrance", {}, [](const option_data& o) { EXPECT_EQ(o.switch_penetrance, 1); }},
      {"extra_message", {}, [](const option_data& o) { EXPECT_EQ(o.extra_message, 1); }},
      // 21 QTL
      {"QTL", {}, [](const option_data& o) {
         EXPECT_EQ(o.QTL_analysis, 1);
         EXPECT_EQ(o.phenotype_format, 1);
       }},
      {"QTL = with_ID", {}, [](const option_data& o) { EXPECT_EQ(o.phenotype_format, 0); }},
      {"QTL = csv", {"QTL file format option is invalid."}, [](const option_data& o) { EXPECT_EQ(o.QTL_analysis, 1); }},
      // 22 htSNP alone: no haplotype-set test, so no closing message
      {"htSNP", {}, [](const option_data& o) {
         EXPECT_EQ(o.htSNP, 1);
         EXPECT_EQ(o.test_of_haplotype_set, 0);
         EXPECT_EQ(o.penetrance_analysis, 0);
         EXPECT_EQ(o.haplotype_frequency_criteria, -0.1);
       }},
      {"htSNP = 0", {}, [](const option_data& o) { EXPECT_EQ(o.haplotype_frequency_criteria, 0.0); }},
      {"htSNP = 0.5", {"The value of frequency criteria for haplotype must be between 0.0 and 0.5."}, nullptr},
      // 23 test_of_haplotype_set
      {"test_of_haplotype_set = 0.1", {}, [](const option_data& o) {
         EXPECT_EQ(o.htSNP, 1);
         EXPECT_EQ(o.test_of_haplotype_set, 1);
         EXPECT_EQ(o.penetrance_analysis, 1);
         EXPECT_EQ(o.haplotype_frequency_criteria, 0.1);
       }, true},
      {"test_of_haplotype_set = -1", {"The value of frequency criteria for haplotype must be between 0.0 and 0.5."},
       nullptr, true},
      // 24 mode_of_inheritance: pieces compared whole, blanks included, empty pieces too
      {"mode_of_inheritance=dominant,recessive", {}, [](const option_data& o) {
         EXPECT_EQ(o.mode_count, 2);
         EXPECT_EQ(o.mode_of_inheritance[0], 1);
         EXPECT_EQ(o.mode_of_inheritance[1], 2);
       }},
      {"mode_of_inheritance=over_dominant,genotype,genotype", {}, [](const option_data& o) {
         EXPECT_EQ(o.mode_count, 3);
         EXPECT_EQ(o.mode_of_inheritance[0], 4);
         EXPECT_EQ(o.mode_of_inheritance[1], 3);
         EXPECT_EQ(o.mode_of_inheritance[2], 3);
       }},
      {"mode_of_inheritance = dominant", {"Mode of inheritance,  dominant, is invalid.", "Mode of inheritance is invalid."},
       [](const option_data& o) { EXPECT_EQ(o.mode_count, 0); }},
      {"mode_of_inheritance=dominant,,recessive", {"Mode of inheritance, , is invalid."},
       [](const option_data& o) { EXPECT_EQ(o.mode_count, 2); }},
      {"mode_of_inheritance=recessive,", {"Mode of inheritance, , is invalid."},
       [](const option_data& o) { EXPECT_EQ(o.mode_count, 1); }},
      {"mode_of_inheritance=", {"Mode of inheritance, , is invalid.", "Mode of inheritance is invalid."}, nullptr},
      {"mode_of_inheritance", {"Mode of inheritance is invalid."}, [](const option_data& o) { EXPECT_EQ(o.mode_count, 0); }},
      {"mode_of_inheritance=dominant,recessive,genotype,over_dominant,dominant",
       {"Total number of mode of inheritance exceeds 4."}, [](const option_data& o) {
         EXPECT_EQ(o.mode_count, 4);
         EXPECT_EQ(o.mode_of_inheritance[3], 4);
       }},
      // 25, 26, 27
      {"convert_Normal_distribution", {}, [](const option_data& o) { EXPECT_EQ(o.convert_Normal_distribution, 1); }},
      {"phenotype_format = with_ID", {}, [](const option_data& o) { EXPECT_EQ(o.phenotype_format, 0); }},
      {"phenotype_format = no_ID", {}, [](const option_data& o) { EXPECT_EQ(o.phenotype_format, 1); }},
      {"phenotype_format = tab", {"phenotype file format option is invalid."}, nullptr},
      {"outlier", {}, [](const option_data& o) { EXPECT_EQ(o.outlier, 1); }},
      // 28 window: the flag is on even when the size is wrong; the closing rule applies
      {"window = 5", {}, [](const option_data& o) {
         EXPECT_EQ(o.window, 1);
         EXPECT_EQ(o.window_size, 5);
         EXPECT_EQ(o.htSNP, 1);
         EXPECT_EQ(o.test_of_haplotype_set, 1);
       }, true},
      {"window", {}, [](const option_data& o) { EXPECT_EQ(o.window_size, 9); }, true},
      {"window = 0", {"Window size is an erroneous value."}, [](const option_data& o) {
         EXPECT_EQ(o.window, 1);
         EXPECT_EQ(o.window_size, 9);
       }, true},
      // 29
      {"check_ID", {}, [](const option_data& o) { EXPECT_EQ(o.check_ID, 1); }},
      // colour of the LD picture of -o: a word found in the value, as for the other word options
      {"ld_picture = r2", {}, [](const option_data& o) { EXPECT_EQ(o.ld_picture_r2, 1); }},
      {"ld_picture = Dprime", {}, [](const option_data& o) { EXPECT_EQ(o.ld_picture_r2, 0); }},
      {"ld_picture = D'", {"LD picture colour must be Dprime or r2."},
       [](const option_data& o) { EXPECT_EQ(o.ld_picture_r2, 0); }},
      {"ld_picture", {"LD picture colour must be Dprime or r2."}, nullptr},
      // haplotype regression: the coding follows the target unless additive is asked for, with an
      // optional threshold after a blank or a comma
      {"regression", {}, [](const option_data& o) {
         EXPECT_EQ(o.regression, 1);
         EXPECT_EQ(o.regression_additive, 0);
         EXPECT_EQ(o.regression_frequency, 0.01);
         EXPECT_EQ(o.penetrance_analysis, 0);
         EXPECT_EQ(o.QTL_analysis, 0);
       }},
      {"regression = additive", {}, [](const option_data& o) {
         EXPECT_EQ(o.regression_additive, 1);
         EXPECT_EQ(o.regression_frequency, 0.01);
       }},
      {"regression = additive 0.05", {}, [](const option_data& o) { EXPECT_EQ(o.regression_frequency, 0.05); }},
      {"regression=additive,0", {}, [](const option_data& o) { EXPECT_EQ(o.regression_frequency, 0.0); }},
      {"regression = additive 1",
       {"Regression frequency threshold must be from 0.0 up to, not including, 1.0."},
       [](const option_data& o) { EXPECT_EQ(o.regression_frequency, 0.01); }},
      {"regression = additive rare", {"Regression frequency threshold is not a number."}, nullptr},
      {"regression = dominant",
       {"Regression coding must be additive, optionally followed by a frequency threshold (regression = additive "
        "0.05)."},
       [](const option_data& o) {
         EXPECT_EQ(o.regression, 1);
         EXPECT_EQ(o.regression_additive, 0);
       }},
      {"regress", {"Unknown option data."}, [](const option_data& o) { EXPECT_EQ(o.regression, 0); }},
      // Lines that are no statement
      {"Bootstrap = 10", {"Unknown option data."}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 0); }},
      {" \t ", {"Unknown option data."}, nullptr},
      {"boot", {"Unknown option data."}, nullptr},
      {"", {}, nullptr},
      {"#", {}, nullptr},
      {"nonsense # but a comment", {}, nullptr},
      {"  \t# indented comment", {}, nullptr},
      {"# bootstrap = 10", {}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 0); }},
      {" \tbootstrap = 10 # ten samples", {}, [](const option_data& o) { EXPECT_EQ(o.bootstrap, 10); }},
      // the comment is cut before the value is read
      {"bootstrap # = 10", {"Bootstrap calculation is specified, but number of samples is not entered."}, nullptr},
  };
  return cases;
}

}  // namespace

TEST(GetOption, EveryKeywordFromATableOfLines) {
  for (const option_case& c : option_cases()) {
    SCOPED_TRACE(c.line);
    option_data option;
    init_option(option);
    read_result r = read_options(std::string(c.line) + "\n", option);
    std::string expected = std::string(echo_head) + c.line + "\n" + errors_text(c.errors) + "==========\n";
    if (c.closing) expected += closing_message;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.error_flag, c.errors.empty() ? 0 : 1);
    if (c.check) c.check(option);
  }
}

TEST(GetOption, InitOptionRestoresEveryDefault) {
  option_data option;
  option.bootstrap = 7;
  option.select_loci = {1, 2};
  option.select_loci_count = 2;
  option.target_haplotype = "01";
  option.mode_count = 0;
  option.random_seed = 9;
  init_option(option);
  EXPECT_EQ(option.bootstrap, 0);
  EXPECT_TRUE(option.select_loci.empty());
  EXPECT_EQ(option.select_loci_count, 0);
  EXPECT_EQ(option.target_haplotype, "");
  EXPECT_EQ(option.mode_count, 1);
  EXPECT_EQ(option.mode_of_inheritance[3], 4);
  EXPECT_EQ(option.EM_iteration_criteria, 1.00001);
  EXPECT_EQ(option.phenotype_format, 1);
  EXPECT_EQ(option.window_size, 9);
  EXPECT_EQ(option.full_report, 1);
  EXPECT_EQ(option.haplotype_frequency_criteria, -0.1);
  EXPECT_EQ(option.initial_penetrance[1], 0.9);
  EXPECT_EQ(option.random_seed, 0U);
}

// The analysis flags depend on the order of the lines and on what the command line set.
TEST(GetOption, AnalysisFlagsFollowLineOrder) {
  struct flag_case {
    int p_switch;  // -p given on the command line
    const char* text;
    int penetrance;
    int qtl;
  } cases[] = {
      {1, "QTL\n", 0, 1},
      {0, "target_haplotype = 01\nQTL\n", 0, 1},
      {0, "QTL\ntarget_haplotype = 01\n", 0, 1},
      {0, "QTL\nselect_htSNP = 1,2\n", 0, 1},
      {0, "QTL\ntest_of_haplotype_set\n", 0, 1},
      {0, "select_htSNP = 1,2\n", 1, 0},
      {0, "htSNP\n", 0, 0},
  };
  for (const flag_case& c : cases) {
    SCOPED_TRACE(c.text);
    option_data option;
    option.penetrance_analysis = c.p_switch;
    read_options(c.text, option);
    EXPECT_EQ(option.penetrance_analysis, c.penetrance);
    EXPECT_EQ(option.QTL_analysis, c.qtl);
  }
}

TEST(GetOption, RepeatedKeywordsReplaceEarlierValues) {
  option_data option;
  read_options(
      "select_loci = 1,2,3\nselect_loci = 4\ntarget_haplotype = 0011\ntarget_haplotype=10\n"
      "initialize = random\ninitialize\nmode_of_inheritance=recessive\n",
      option);
  EXPECT_EQ(option.select_loci, (std::vector<int>{4}));
  EXPECT_EQ(option.select_loci_count, 1);
  EXPECT_EQ(option.target_haplotype, "10");
  EXPECT_EQ(option.initialize, 0);
  EXPECT_EQ(option.mode_count, 1);
  EXPECT_EQ(option.mode_of_inheritance[0], 2);
}

// The window and the haplotype-set test switch off the bootstrap and the diplotype output,
// wherever those lines stand in the file.
TEST(GetOption, ClosingRule) {
  option_data option;
  option.extra_message = 1;  // as -v would have set it
  read_result r = read_options("window = 4\nbootstrap = 50\ndiplotype_output\nselect_htSNP = 2,3\n", option);
  EXPECT_EQ(r.out, std::string(echo_head) +
                       "window = 4\nbootstrap = 50\ndiplotype_output\nselect_htSNP = 2,3\n==========\n" +
                       closing_message);
  EXPECT_EQ(option.bootstrap, 0);
  EXPECT_EQ(option.diplotype_output, 0);
  EXPECT_EQ(option.select_htSNP_count, 0);
  EXPECT_EQ(option.htSNP, 1);
  EXPECT_EQ(option.test_of_haplotype_set, 1);
  EXPECT_EQ(option.extra_message, 1);

  option_data plain;
  read_options("bootstrap = 50\ndiplotype_output\n", plain);
  EXPECT_EQ(plain.bootstrap, 50);
  EXPECT_EQ(plain.diplotype_output, 1);

  // The regression (asked for here by -c) does not run beside the sliding window; the echo says so.
  option_data windowed;
  windowed.regression = 1;
  r = read_options("window\n", windowed);
  EXPECT_EQ(r.out, std::string(echo_head) + "window\n==========\n" + closing_message +
                       "Haplotype regression is not run with the sliding window test.\n");
}

TEST(GetOption, LineEndsAndOverlongLines) {
  // CR-LF lines: the carriage return is cut before the echo and before the value is read.
  option_data crlf;
  read_result r = read_options("bootstrap = 10\r\nmode_of_inheritance=recessive\r\n\r\n", crlf);
  EXPECT_EQ(r.out, std::string(echo_head) + "bootstrap = 10\nmode_of_inheritance=recessive\n\n==========\n");
  EXPECT_EQ(crlf.bootstrap, 10);
  EXPECT_EQ(crlf.mode_count, 1);

  // A last line without a line end is read like any other.
  option_data last;
  read_options("outlier\ncheck_ID", last);
  EXPECT_EQ(last.check_ID, 1);

  // A physical line longer than 2046 characters is read as pieces, each judged as a line.
  std::string first_piece = "select_loci = 1";
  first_piece.resize(2046, ' ');
  option_data split;
  r = read_options(first_piece + ",2\n", split);
  EXPECT_EQ(r.out, std::string(echo_head) + first_piece + "\n,2\n" + errors_text({"Unknown option data."}) +
                       "==========\n");
  EXPECT_EQ(split.select_loci, (std::vector<int>{1}));

  // A line of exactly 2046 characters leaves its line feed as an empty piece.
  std::string exact = "outlier";
  exact.resize(2046, ' ');
  option_data full;
  r = read_options(exact + "\nbootstrap = 3\n", full);
  EXPECT_EQ(r.out, std::string(echo_head) + exact + "\n\nbootstrap = 3\n==========\n");
  EXPECT_EQ(full.outlier, 1);
  EXPECT_EQ(full.bootstrap, 3);
}

// A NUL byte would hide the rest of its line: the line is reported, the lines after it are still
// read (so that every bad line is listed), and the run stops at the checkpoint.
TEST(GetOption, NulByteLineIsRefused) {
  option_data option;
  read_result r = read_options(std::string("outlier\nbootstrap = 1\0 00\ncheck_ID\n", 35), option);
  EXPECT_EQ(r.out, std::string(echo_head) + "outlier\nbootstrap = 1\n" +
                       errors_text({"Line 2 of option file contains a NUL byte; it is not a text file."}) +
                       "check_ID\n==========\n");
  EXPECT_EQ(r.error_flag, 1);
  EXPECT_EQ(option.outlier, 1);
  EXPECT_EQ(option.bootstrap, 0);
  EXPECT_EQ(option.check_ID, 1);
}

// A mode piece as long as the line is quoted in a message cut to the message buffer.
TEST(GetOption, LongInvalidModeStaysWithinTheMessageBuffer) {
  option_data option;
  std::string piece(2000, 'x');
  read_result r = read_options("mode_of_inheritance=" + piece + "\n", option);
  std::string message = "Mode of inheritance, " + piece;
  message.resize(ERROR_MESSAGE_BUFFER_SIZE - 1);
  EXPECT_EQ(r.out, std::string(echo_head) + "mode_of_inheritance=" + piece + "\n" +
                       errors_text({message, "Mode of inheritance is invalid."}) + "==========\n");
}

// The reader closes the option file once it has read it.
TEST(GetOption, FileIsClosedAfterReading) {
  option_data option;
  set_interactive_run(false);
  reset_error();
  std::string path = write_temp_file("outlier\n", ".dat.txt");
  const int descriptors = open_descriptor_count();
  std::string out = capture_stdout([&] { EXPECT_EQ(get_option(path, option), 0); });
  EXPECT_EQ(open_descriptor_count(), descriptors);
  EXPECT_EQ(option.outlier, 1);
  std::remove(path.c_str());
}

// No option file named (an interactive run): the open error is reported with the short banner.
TEST(GetOption, EmptyNameIsTheInteractivePath) {
  option_data option;
  set_interactive_run(true);
  reset_error();
  testing::internal::CaptureStderr();
  int result = 0;
  std::string out = capture_stdout([&] { result = get_option("", option); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Fatal error has occur.\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "\n*** Option file open error.\n");
  reset_error();
  set_interactive_run(false);
}

TEST(GetOptionDeathTest, UnreadableFileEndsABatchRun) {
  for (const char* name : {"/nonexistent/options.txt", "/tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          set_interactive_run(false);
          reset_error();
          option_data option;
          get_option(name, option);
        },
        testing::ExitedWithCode(1), "\\*\\*\\* Fatal error has occur. Execution terminated.\n");
  }
}

// progressive_EM turns the batch-by-batch inference on with its defaults, or with "trim" or
// "trim,batch"; a value out of range is reported and leaves the default in force.
TEST(GetOption, ProgressiveEMTrimAndBatch) {
  struct progressive_case {
    const char* line;
    double trim;
    int batch;
    const char* error;  // nullptr: none
  } cases[] = {
      {"progressive_EM", 1e-6, 4, nullptr},
      {"progressive_EM = 1e-4", 1e-4, 4, nullptr},
      {"progressive_EM = 0,6", 0.0, 6, nullptr},
      {"progressive = 0.001,1", 0.001, 1, nullptr},
      {"progressive_EM = 0.5", 1e-6, 4, "Trim frequency of progressive EM must be at least 0.0 and below 0.5."},
      {"progressive_EM = -1e-3", 1e-6, 4, "Trim frequency of progressive EM must be at least 0.0 and below 0.5."},
      {"progressive_EM = 1e-5,0", 1e-5, 4, "Batch size of progressive EM must be a whole number from 1 to 16."},
      {"progressive_EM = 1e-5,2.5", 1e-5, 4, "Batch size of progressive EM must be a whole number from 1 to 16."},
      {"progressive_EM = 1e-5,17", 1e-5, 4, "Batch size of progressive EM must be a whole number from 1 to 16."},
  };
  for (const progressive_case& c : cases) {
    SCOPED_TRACE(c.line);
    option_data option;
    const read_result r = read_options(std::string(c.line) + "\n", option);
    EXPECT_EQ(option.progressive_EM, 1);
    EXPECT_EQ(option.progressive_trim, c.trim);
    EXPECT_EQ(option.progressive_batch, c.batch);
    EXPECT_EQ(r.error_flag, c.error != nullptr ? 1 : 0);
    if (c.error != nullptr) {
      EXPECT_NE(r.out.find(std::string("\n*** ") + c.error + "\n"), std::string::npos) << r.out;
    }
  }
  option_data option;
  read_options("haplotype\n", option);
  EXPECT_EQ(option.progressive_EM, 0);
}
