// The progressive EM over 26 loci against haplo.stats' haplo.em on the same genotypes
// (tests/data/progressive_haplo_em: genotype.txt, and haplo_em.tsv made from it by
// tests/tools/haplo_em_reference.R).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {
const std::string kFolder = HAPLOTRAIT_TEST_DATA "/progressive_haplo_em";

// The "Estimated haplotype frequency" table of a report: haplotype -> frequency.
std::map<std::string, double> reported_frequencies(const std::string& report) {
  std::map<std::string, double> frequency;
  std::istringstream in(report);
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    if (line.rfind("Estimated haplotype frequency", 0) == 0) {
      table = true;
      std::getline(in, line);  // column heads
      continue;
    }
    if (!table) continue;
    std::istringstream fields(line);
    int number = 0;
    double p = 0, noLD = 0, D = 0, sum = 0;
    std::string haplotype;
    if (!(fields >> number >> p >> noLD >> D >> sum >> haplotype)) break;
    frequency[haplotype] = p;
  }
  return frequency;
}

double reported_value(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return NAN;
  return std::strtod(report.c_str() + report.find('=', at) + 1, nullptr);
}
}  // namespace

// haplo.em (20 random starts, batches of 4 loci) stops at an estimate whose log10 likelihood,
// recomputed over every phase of every subject by a short script, is -1051.01; the progressive
// EM must do at least as well (it reaches -1042.59, the full EM over all 1.7 million possible
// haplotypes -1041.78), and the common haplotypes of the two estimates must agree.
TEST(ProgressiveEM, AgreesWithHaploEmOn26Loci) {
  std::map<std::string, double> reference;
  double reference_loglik = NAN;
  {
    std::ifstream in(kFolder + "/haplo_em.tsv");
    std::string haplotype, value;
    while (in >> haplotype >> value) {
      if (haplotype == "#loglik") {
        reference_loglik = std::stod(value);
      } else {
        reference[haplotype] = std::stod(value);
      }
    }
  }
  ASSERT_GE(reference.size(), 100u);
  ASSERT_FALSE(std::isnan(reference_loglik));

  const std::string options = write_temp_file("haplotype\nprogressive_EM = 1e-6,4\n");
  const run_result run = run_haplotrait("-s 1 -f " + options + " -g genotype.txt", kFolder);
  std::remove(options.c_str());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::map<std::string, double> got = reported_frequencies(run.out);
  ASSERT_GE(got.size(), 100u);

  const double likelihood = reported_value(run.out, "Final log10 Likelihood");
  EXPECT_GE(likelihood, reference_loglik / std::log(10.0));

  int compared = 0;
  for (const auto& [haplotype, f] : reference) {
    const auto found = got.find(haplotype);
    const double g = found == got.end() ? 0.0 : found->second;
    if (f < 0.01 && g < 0.01) continue;
    compared++;
    EXPECT_NEAR(g, f, 0.005) << haplotype;
  }
  EXPECT_GE(compared, 6);
  for (const auto& [haplotype, g] : got) {
    if (g >= 0.01) {
      EXPECT_TRUE(reference.count(haplotype)) << haplotype;
    }
  }
}
