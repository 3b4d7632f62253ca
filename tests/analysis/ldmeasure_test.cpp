#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../haplotype/genotype_fixture.h"
#include "analysis/ldmeasure.h"
#include "test_support.h"

namespace {
estimate_set pair_set(const std::vector<double>& f) {
  estimate_set set;
  set.locus_count = 2;
  set.frequency = f;
  set.allele_frequency = {f[0] + f[1], f[0] + f[2]};
  return set;
}

std::vector<double> no_LD(const estimate_set& set) {
  const double p1 = set.allele_frequency[0], p2 = set.allele_frequency[1];
  return {p1 * p2, p1 * (1 - p2), (1 - p1) * p2, (1 - p1) * (1 - p2)};
}

const char kHeading[] =
    "\nLoci pair linkage disequilibrium measure based on pair iteration\n"
    "     i     j       D      D'     r^2       Q     LRC Distance Entropy\n";

// Homozygous subjects only, so every haplotype is known and the EM reproduces the sample
// frequencies: loci 1 and 2 in complete association (haplotypes 00 and 11 at 0.7 and 0.3),
// locus 3 with allele-0 frequency 0.5.
std::unique_ptr<genotype_data> three_loci() {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 4, 1, "0/0 0/0 0/0");
  add_subjects(subjects, 3, 1, "0/0 0/0 1/1");
  add_subjects(subjects, 1, 1, "1/1 1/1 0/0");
  add_subjects(subjects, 2, 1, "1/1 1/1 1/1");
  return make_genotypes(subjects);
}
}  // namespace

TEST(LDMeasures, CompleteAssociationIndependenceAndNegativeD) {
  // Complete association: only 00 and 11, at 0.7 and 0.3.
  estimate_set set = pair_set({0.7, 0, 0, 0.3});
  std::vector<double> g = no_LD(set);
  double D = set.frequency[0] - g[0];
  EXPECT_NEAR(D, 0.21, 1e-15);
  EXPECT_NEAR(calc_Dprime(set, D), 1.0, 1e-14);
  EXPECT_NEAR(calc_rsquare(set, D), 1.0, 1e-14);
  EXPECT_DOUBLE_EQ(calc_Q(set), 1.0);
  EXPECT_NEAR(calc_Haplotype_Entropy(4, set.frequency.data()), 0.2653, 5e-5);
  EXPECT_NEAR(calc_Haplotype_Entropy(4, set.frequency.data()), -(0.7 * std::log10(0.7) + 0.3 * std::log10(0.3)),
              1e-15);

  // Independent loci: the frequencies are the products of the allele frequencies.
  set = pair_set({0.6 * 0.7, 0.6 * 0.3, 0.4 * 0.7, 0.4 * 0.3});
  g = no_LD(set);
  D = set.frequency[0] - g[0];
  EXPECT_NEAR(D, 0.0, 1e-15);
  EXPECT_NEAR(calc_Dprime(set, D), 0.0, 1e-14);
  EXPECT_NEAR(calc_rsquare(set, D), 0.0, 1e-28);
  EXPECT_NEAR(calc_Haplotype_Distance(4, set.frequency.data(), g.data()), 0.0, 1e-15);

  // Repulsion: D = 0.1 - 0.5 x 0.4 = -0.1, D' = -0.1 / min(0.5 x 0.6, 0.5 x 0.4) = -0.5.
  set = pair_set({0.1, 0.4, 0.3, 0.2});
  g = no_LD(set);
  D = set.frequency[0] - g[0];
  EXPECT_NEAR(D, -0.1, 1e-15);
  EXPECT_NEAR(calc_Dprime(set, D), -0.5, 1e-14);
  EXPECT_NEAR(calc_rsquare(set, D), 0.01 / (0.25 * 0.24), 1e-14);
  EXPECT_NEAR(calc_Q(set), (0.02 - 0.12) / (0.02 + 0.12), 1e-15);
  // Haplotypes of frequency 0 are left out of the distance and the entropy.
  const double f[] = {0.5, 0.0, 0.5, 0.0};
  const double ref[] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_NEAR(calc_Haplotype_Distance(4, f, ref), std::log10(2.0), 1e-15);
  EXPECT_NEAR(calc_Haplotype_Entropy(4, f), std::log10(2.0), 1e-15);
}

TEST(EstimateLDMeasure, EveryPairInOrderUnderOneHeading) {
  auto data = three_loci();
  option_data option;
  std::string out = capture_stdout([&] { EXPECT_EQ(estimate_LD_measure(*data, option), 0); });
  // Expected rows from an independent calculation over the known haplotypes.
  EXPECT_EQ(out, std::string(kHeading) +
                     "     1     2  0.2100  1.0000  1.0000  1.0000    5.31   0.2653  0.2653\n"
                     "     1     3  0.0500  0.3333  0.0476  0.4545    0.21   0.0105  0.5558\n"
                     "     2     3  0.0500  0.3333  0.0476  0.4545    0.21   0.0105  0.5558\n");
}

TEST(EstimateLDMeasure, DetailedBlocksRepeatTheHeading) {
  auto data = three_loci();
  option_data option;
  option.extra_message = 1;
  std::string out = capture_stdout([&] { estimate_LD_measure(*data, option); });
  int headings = 0;
  for (std::size_t at = out.find(kHeading); at != std::string::npos; at = out.find(kHeading, at + 1)) headings++;
  EXPECT_EQ(headings, 3);
  const std::string first_block =
      std::string(kHeading) +
      "     1     2  0.2100  1.0000  1.0000  1.0000    5.31   0.2653  0.2653\n"
      "Final log10 Likelihood                              = ";
  EXPECT_EQ(out.substr(0, first_block.size()), first_block);
  EXPECT_NE(out.find("\nAllele frequency for each locus after haplotype inference\n"
                     "  locus    name  input   estimate  name  input   estimate\n"
                     "      1       A  0.7000  0.7000       G  0.3000  0.3000\n"
                     "      3       A  0.5000  0.5000       G  0.5000  0.5000\n"),
            std::string::npos);
  EXPECT_NE(out.find("\nEstimated haplotype frequency : Loci  1 3\n"
                     "     No       p  p_noLD       D   sum p  haplotype\n"
                     "      1  0.4000  0.3500  0.0500  0.4000  AA\n"
                     "      2  0.3000  0.3500 -0.0500  0.7000  AG\n"
                     "      3  0.2000  0.1500  0.0500  0.9000  GG\n"
                     "      4  0.1000  0.1500 -0.0500  1.0000  GA\n"
                     "  Total  1.0000  1.0000  0.0000\n"),
            std::string::npos)
      << out;
}

TEST(EstimateLDMeasure, TooFewLoci) {
  option_data option;
  auto monomorphic = make_genotypes({{1, "0/0 0/0"}, {1, "0/0 0/0"}});
  std::string out = capture_stdout([&] { estimate_LD_measure(*monomorphic, option); });
  EXPECT_EQ(out, "$$$ There are no loci to calculate linkage disequilibrium measure\n");
  auto single = make_genotypes({{1, "0/1 0/0"}, {1, "0/0 0/0"}});
  out = capture_stdout([&] { estimate_LD_measure(*single, option); });
  EXPECT_EQ(out, "");
}
