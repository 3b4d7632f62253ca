/*
 * Exercises Outlier_by_genotype_set and Outlier_by_subject without a real model: each outlier_case
 * builds subjects grouped by packed genotype and loads the shared fake_values, and the two fake
 * likelihood functions copy those values into the output vector, so every entry's log10 likelihood
 * is set directly by the test. The tests then compare the captured report text and the returned
 * count against hand-worked quartiles and fences. Each case must be built before its call, since
 * constructing a case overwrites fake_values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/outlier.h"
#include "test_support.h"

namespace {
// Shared between the constructor and both fakes; a later outlier_case replaces the values of an
// earlier one.
std::vector<double> fake_values;

// Writes fake_values.size() entries, so out must already hold at least that many; the estimate and
// the frequencies are ignored and the result is always 0.
double fake_genotype_likelihood(const estimate_set&, const std::vector<double>&, std::vector<double>& out) {
  for (std::size_t i = 0; i < fake_values.size(); i++) out[i] = fake_values[i];
  return 0;
}
double fake_subject_likelihood(const estimate_set&, const genotype_data&, const std::vector<double>&,
                               std::vector<double>& out) {
  for (std::size_t i = 0; i < fake_values.size(); i++) out[i] = fake_values[i];
  return 0;
}

// One subject per value; subject s is named S<s+1> and belongs to packed genotype group[s].
struct outlier_case {
  genotype_data data;
  estimate_set set;
  option_data option;
  // Subjects are numbered in a row across genotypes: for {1, 4, 1}, S1 is in genotype 0, S2 to S5
  // in genotype 1 and S6 in genotype 2.
  outlier_case(const std::vector<double>& values, const std::vector<int>& subjects_per_genotype) {
    fake_values = values;
    set.genotype_count = static_cast<int>(subjects_per_genotype.size());
    set.genotype.resize(subjects_per_genotype.size());
    int s = 0;
    for (std::size_t g = 0; g < subjects_per_genotype.size(); g++) {
      set.genotype[g].subject_count = subjects_per_genotype[g];
      for (int k = 0; k < subjects_per_genotype[g]; k++) add_subject(static_cast<int>(g), s++);
    }
    data.subject_count = s;
  }
  void add_subject(int genotype, int s) {
    subject_data subject;
    // Tests set this to -1 afterwards to mark a subject left out of the fit.
    subject.packed_index = genotype;
    // A phenotype of 1 gives every subject a trait value; a test sets -1 to remove one from the
    // per-subject distribution.
    subject.phenotype = 1;
    subject.name = "S" + std::to_string(s + 1);
    data.subject.push_back(subject);
  }
  int by_genotype(std::string& out) {
    int listed = 0;
    out = capture_stdout([&] {
      // set.frequency is never filled here; the fakes do not read it.
      listed = Outlier_by_genotype_set(set, data, set.frequency, fake_genotype_likelihood);
    });
    return listed;
  }
  int by_subject(std::string& out) {
    int listed = 0;
    out = capture_stdout([&] { listed = Outlier_by_subject(set, data, set.frequency, fake_subject_likelihood); });
    return listed;
  }
};

const std::vector<double> ten_values = {-2.0, -2.1, -2.2, -2.3, -2.4, -2.5, -2.6, -2.7, -2.8, -9.0};
}  // namespace

// Expected text computed independently with Python's %-formatting.
TEST(Outlier, PackedDistributionQuartilesAndFarOutSubject) {
  // Sorted values put the quartiles at ranks 3, 5 and 8 (-2.7, -2.5, -2.2); IQR 0.5 gives fences
  // -2.7 - 0.75 = -3.45 and -2.7 - 1.5 = -4.2 below, -1.45 and -0.7 above, so only -9.0 (S10) lies
  // beyond the outer fence.
  outlier_case c(ten_values, std::vector<int>(10, 1));
  std::string out;
  EXPECT_EQ(c.by_genotype(out), 1);
  EXPECT_EQ(out,
            "\nDistribution of log10 likelihood of each subject\n  order  log10 likelihood     N  sum N\n"
            "      1      -9.00000e+00     1      1\n      2      -2.80000e+00     1      2\n"
            "      3      -2.70000e+00     1      3  1st quartile\n      4      -2.60000e+00     1      4\n"
            "      5      -2.50000e+00     1      5  Median\n      6      -2.40000e+00     1      6\n"
            "      7      -2.30000e+00     1      7\n      8      -2.20000e+00     1      8  3rd quartile\n"
            "      9      -2.10000e+00     1      9\n     10      -2.00000e+00     1     10\n"
            "\n  IQR (3rd quartile - 1st quartile) =  5.00000e-01\n"
            "  Inner fence of 1st quartile       = -3.45000e+00\n"
            "  Outer fence of 1st quartile       = -4.20000e+00\n"
            "  Far out of 1st quartile\n    Subject 'S10', log10 likelihood = -9.00000e+00\n"
            "  Inner fence of 3rd quartile       = -1.45000e+00\n"
            "  Outer fence of 3rd quartile       = -7.00000e-01\n");
}

TEST(Outlier, PerSubjectQuartilesSitOneRankHigher) {
  outlier_case c(ten_values, std::vector<int>(10, 1));
  std::string out;
  c.by_subject(out);
  EXPECT_NE(out.find("      4      -2.60000e+00     1      4  1st quartile\n"), std::string::npos);
  EXPECT_NE(out.find("      6      -2.40000e+00     1      6  Median\n"), std::string::npos);
  EXPECT_NE(out.find("      9      -2.10000e+00     1      9  3rd quartile\n"), std::string::npos);
  EXPECT_NE(out.find("Subject 'S10'"), std::string::npos);
}

TEST(Outlier, OneGenotypeCanHoldSeveralQuartiles) {
  // Cumulative counts 1, 5, 6 put ranks for all three quartiles inside genotype 1, so its row
  // carries every label and the IQR is 0.
  outlier_case c({-3.0, -2.0, -1.0}, {1, 4, 1});
  std::string out;
  EXPECT_EQ(c.by_genotype(out), 1);
  EXPECT_NE(out.find("      2      -2.00000e+00     4      5  1st quartile  Median  3rd quartile\n"), std::string::npos);
  // With all quartiles on one genotype the fences have zero width: the two single subjects lie
  // beyond them on both sides.
  EXPECT_NE(out.find("  Far out of 1st quartile\n    Subject 'S1'"), std::string::npos) << out;
  EXPECT_NE(out.find("  Far out of 3st quartile\n    Subject 'S6'"), std::string::npos) << out;
}

TEST(Outlier, EqualValuesListNobody) {
  // All values equal give IQR 0 and fences on the values themselves, so nothing lies beyond them.
  outlier_case c({-1.5, -1.5, -1.5, -1.5}, {1, 1, 1, 1});
  std::string out;
  EXPECT_EQ(c.by_genotype(out), 0);
  EXPECT_NE(out.find("IQR (3rd quartile - 1st quartile) =  0.00000e+00"), std::string::npos);
  EXPECT_EQ(out.find("Subject"), std::string::npos);
}

TEST(Outlier, UpperOutliersAreListedFromTheLargest) {
  // S10 (-1.0) lies beyond the outer upper fence and S11 (-9.0) only beyond the inner one; the far
  // group must print first.
  outlier_case c({-10.0, -10.1, -10.2, -10.3, -10.4, -10.5, -10.6, -10.7, -10.8, -1.0, -9.0}, std::vector<int>(11, 1));
  std::string out;
  EXPECT_EQ(c.by_genotype(out), 1);
  const auto far = out.find("  Far out of 3st quartile\n    Subject 'S10'");
  const auto outside = out.find("  Outside data of 3st quartile\n    Subject 'S11'");
  EXPECT_NE(far, std::string::npos) << out;
  EXPECT_NE(outside, std::string::npos) << out;
  EXPECT_LT(far, outside);
}

TEST(Outlier, PerSubjectLeavesOutSubjectsExcludedFromTheFit) {
  // An excluded subject carries the value 0, far above everybody else: it must not be listed.
  outlier_case c({-10.0, -10.1, -10.2, -10.3, -10.4, 0.0}, std::vector<int>(6, 1));
  // With S6 gone the five remaining values put the 3rd quartile on rank 5, -10.0.
  c.data.subject[5].packed_index = -1;
  std::string out;
  EXPECT_EQ(c.by_subject(out), 0);
  EXPECT_EQ(out.find("S6"), std::string::npos) << out;
  EXPECT_NE(out.find("      5      -1.00000e+01     1      5  3rd quartile\n"), std::string::npos) << out;
}

TEST(Outlier, PerSubjectWithOneOrTwoSubjectsAndSubjectsWithoutValue) {
  for (int n : {1, 2}) {
    std::vector<double> values(n + 1, -1.0);
    outlier_case c(values, std::vector<int>(n + 1, 1));
    // The distribution keeps only n subjects, and the 3rd quartile row must be the last before the
    // IQR line.
    c.data.subject[n].phenotype = -1;  // no trait value: not part of the distribution
    std::string out;
    c.by_subject(out);
    EXPECT_EQ(out.find("S" + std::to_string(n + 1)), std::string::npos);
    EXPECT_NE(out.find("3rd quartile\n\n  IQR"), std::string::npos) << out;
  }
}
