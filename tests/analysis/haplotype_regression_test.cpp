// The regression driver as a user runs it: one fit per mode of inheritance with a target
// haplotype, each in the order of mode_of_inheritance, and the traits handed over by the
// association analyses that ran before it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string case_dir = std::string(HAPLOTRAIT_TEST_DATA) + "/regression_1000g_quantitative";

// The number after the '=' of every line that starts with `head` (after blanks), from `from` on.
std::vector<double> values_after(const std::string& text, const std::string& head, std::size_t from = 0) {
  std::vector<double> values;
  std::istringstream lines(text.substr(from));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.compare(first, head.size(), head) == 0)
      values.push_back(std::stod(line.substr(line.find('=') + 1)));
  }
  return values;
}

// Without covariates, the identity-link fit of the target under a mode is the quantitative-trait
// analysis' model of that mode, so each fit's likelihood ratio statistic is 2 ln(10) x the LRC the
// same run reports for the mode (the analysis run at the tightest criterion). A fit coded by
// another mode, or the modes taken out of order, would give another statistic or df.
TEST(HaplotypeRegressionRun, OneFitPerModeInTheOrderAsked) {
  const std::string options = write_temp_file(
      "target_haplotype=C-C-C-C-A-G-G-A\nmode_of_inheritance=genotype,over_dominant,dominant,recessive\n"
      "QTL\nEM_iteration_criteria = 0\nregression\n");
  const run_result run = run_haplotrait("-f " + options + " -g genotype.txt -Q qtl.txt", case_dir);
  std::remove(options.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::size_t section = run.out.find("\n=== Haplotype regression ===\n");
  ASSERT_NE(section, std::string::npos);

  const std::vector<double> lrc = values_after(run.out.substr(0, section), "Likelihood Ratio Criteria (LRC)");
  const std::vector<double> statistic = values_after(run.out, "Statistic for chi-square test =", section);
  const std::vector<double> df = values_after(run.out, "degree_of_freedom =", section);
  ASSERT_EQ(lrc.size(), 4u);
  ASSERT_EQ(statistic.size(), 4u);
  EXPECT_EQ(df, (std::vector<double>{2, 1, 1, 1}));
  const char* heading[] = {"Genotype model", "Over dominant model", "Dominant model", "Recessive model"};
  std::size_t at = section;
  for (int m = 0; m < 4; m++) {
    SCOPED_TRACE(heading[m]);
    at = run.out.find(std::string("===== Quantitative trait (identity link): ") + heading[m], at);
    ASSERT_NE(at, std::string::npos);
    const double expected = 2.0 * std::log(10.0) * lrc[m];
    EXPECT_NEAR(statistic[m], expected, 1e-4 * expected + 1e-4);
  }
}

}  // namespace
