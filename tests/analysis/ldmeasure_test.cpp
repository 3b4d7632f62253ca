#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../haplotype/genotype_fixture.h"
#include "analysis/ldmeasure.h"
#include "core/output.h"
#include "core/parallel.h"
#include "numeric/random.h"
#include "report/sink.h"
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

namespace {
// A sink that keeps the text and asks for the table rows: the LD table then computes every
// figure of a row exactly (the rows keep all digits), so its text is the reference for the
// rows whose LRC, distance and entropy are otherwise settled from bounds.
class exact_text_sink : public report_sink {
 public:
  void text(std::string_view piece) override { text_.append(piece); }
  bool wants_rows() const override { return true; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string LD_text(const genotype_data& data, const option_data& option, bool exact) {
  if (!exact) return capture_stdout([&] { estimate_LD_measure(data, option); });
  exact_text_sink sink;
  set_out(&sink);
  estimate_LD_measure(data, option);
  set_out(nullptr);
  return sink.text();
}

// Random cohorts of loci in LD (haplotypes copied from a few founders), with missing genotypes
// and single missing alleles, a rare and a monomorphic locus and all three phenotype codes.
std::unique_ptr<genotype_data> random_cohort(std::mt19937& random, int subjects, int loci) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::vector<int>> founders(4, std::vector<int>(loci));
  for (auto& founder : founders) {
    for (int& allele : founder) allele = uniform(random) < 0.4;
  }
  std::vector<fixture_subject> rows;
  for (int i = 0; i < subjects; i++) {
    const std::vector<int>& one = founders[random() % 4];
    const std::vector<int>& two = founders[random() % 4];
    std::string text;
    for (int j = 0; j < loci; j++) {
      int a = one[j] ^ (uniform(random) < 0.05), b = two[j] ^ (uniform(random) < 0.05);
      if (j == 0) a = b = 0;                                     // monomorphic
      if (j == 1) a = uniform(random) < 0.01, b = 0;             // rare allele
      std::string x = std::to_string(a), y = std::to_string(b);
      if (uniform(random) < 0.03) x = y = "*";
      if (uniform(random) < 0.02) y = "*";
      text += (j ? " " : "") + x + "/" + y;
    }
    rows.push_back({static_cast<int>(random() % 3) - 1, text});
  }
  return make_genotypes(rows);
}
}  // namespace

// The rows settled from bounds read exactly as the rows computed with every likelihood and log,
// whatever the convergence criterion: the usual one, criteria at and below rounding level (where
// the bounds can never decide the EM), a coarse one and one so large that the EM takes no step;
// and each start.
TEST(EstimateLDMeasure, RowsFromBoundsReadAsExactRows) {
  struct criterion_case {
    double criterion;  // 1 + the value written in the option file
    int initialize;
  };
  const criterion_case cases[] = {{1.00001, 0}, {1.0, 0}, {1.0 + 1e-15, 0}, {1.01, 1}, {1e300, 0}, {1.00001, 1},
                                  {1.00001, 2}};
  std::mt19937 random(20261217);
  for (const int subjects : {1, 7, 60, 900}) {
    auto data = random_cohort(random, subjects, 6);
    for (const criterion_case& c : cases) {
      option_data option;
      option.EM_iteration_criteria = c.criterion;
      option.initialize = c.initialize;
      option.random_seed = 5;
      set_random_seed(option.random_seed);
      const std::string fast = LD_text(*data, option, false);
      set_random_seed(option.random_seed);
      const std::string exact = LD_text(*data, option, true);
      EXPECT_EQ(fast, exact) << subjects << " subjects, criterion " << c.criterion << ", start " << c.initialize;
      if (subjects >= 60) {
        EXPECT_NE(fast.find("pair iteration"), std::string::npos);
      }
    }
  }
}

// The table of many blocks of 2048 pairs (260 loci: over 30,000 pairs, more blocks than three
// threads keep in flight, 4 each) reads the same on two and three threads as on one: rows in order, the random starts
// drawn in pair order, and all text printed by the calling thread (it alone is captured here).
// Both the rows settled from bounds and the exact rows of the -o tables.
TEST(EstimateLDMeasure, SameTableOnEveryThreadCount) {
  std::mt19937 random(20261218);
  auto data = random_cohort(random, 24, 260);
  auto table = [&](int initialize, bool exact, int threads) {
    option_data option;
    option.initialize = initialize;
    set_random_seed(9);
    set_thread_count(threads);
    std::string text;
    {
      report_capture capture(text);
      text += LD_text(*data, option, exact);
    }
    set_thread_count(1);
    return text;
  };
  for (const int initialize : {0, 2}) {
    for (const bool exact : {false, true}) {
      const std::string one = table(initialize, exact, 1);
      ASSERT_GT(std::count(one.begin(), one.end(), '\n'), 3 * 4 * 2048);
      for (const int threads : {2, 3}) {
        EXPECT_EQ(table(initialize, exact, threads), one)
            << threads << " threads, start " << initialize << (exact ? ", exact rows" : "");
      }
    }
  }
}
