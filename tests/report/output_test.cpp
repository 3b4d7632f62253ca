/*
 * Checks the printed reports of haplotype estimation by capturing stdout and comparing the whole
 * text or single rows. Covered are the haplotype frequency tables, the diplotype profile, the
 * allele table, the LRC chi-square line, and format_fixed against snprintf. Most tests share
 * make_two_loci, which builds three subjects over two two-allele loci and fills an estimate_set
 * through setup_EM, combination and all_haplotype. Each test then overwrites frequencies or orders
 * on that set to get known numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "haplotype/genotype_fixture.h"
#include "haplotype/combination.h"
#include "report/output.h"
#include "haplotype/setup_EM.h"
#include "test_support.h"

namespace {
// Two loci with alleles A/G and C/T; haplotype codes 0..3 read AC, AT, GC, GT.
struct two_loci {
  // Genotypes the estimate set is built from; the print calls take both.
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
};

// setup_EM's own output is captured and discarded so that only the report under test reaches the
// compared text. The subject with every allele missing is later left out of the diplotype profile.
two_loci make_two_loci() {
  two_loci t;
  t.data = make_genotypes({{1, "0/1 0/1"}, {0, "*/* */*"}, {-1, "0/0 0/0"}}, {{"A", "G"}, {"C", "T"}});
  t.set = alloc_estimate_set();
  t.set->locus_count = 2;
  t.set->locus = {0, 1};
  capture_stdout([&] { setup_EM(*t.data, *t.set, 2); });
  combination(*t.set);
  all_haplotype(*t.set);
  return t;
}
}  // namespace

// The rows follow set.order (codes 0, 3, 2, 1, that is AC, GT, GC), and nonzero_count = 3 stops
// before AT. D is p minus p_noLD: 0.5 - 0.39 = 0.11 and 0.15 - 0.26 = -0.11. sum p accumulates to
// 0.5, 0.75 and 0.9, and the Total row adds only printed rows: 0.39 + 0.14 + 0.26 = 0.79.
TEST(PrintHaplotypeFrequency, RowsInOrderAndTotalsOverPrintedRows) {
  two_loci t = make_two_loci();
  estimate_set& set = *t.set;
  ASSERT_EQ(set.haplotype, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  set.frequency = {0.5, 0.1, 0.15, 0.25};
  set.order = {0, 3, 2, 1};
  set.nonzero_count = 3;
  const std::vector<double> noLD = {0.39, 0.21, 0.26, 0.14};
  std::string out = capture_stdout([&] { print_haplotype_frequency(set, noLD, *t.data); });
  EXPECT_EQ(out,
            "\nEstimated haplotype frequency : Loci  1 2\n"
            "     No       p  p_noLD       D   sum p  haplotype\n"
            "      1  0.5000  0.3900  0.1100  0.5000  AC\n"
            "      2  0.2500  0.1400  0.1100  0.7500  GT\n"
            "      3  0.1500  0.2600 -0.1100  0.9000  GC\n"
            "  Total  0.9000  0.7900  0.1100\n");

  // The p_0 column reads compared.frequency by haplotype code, not by row: AC 0.45, GT 0.3 and GC
  // 0.2 total 0.95.
  estimate_set compared;
  compared.frequency = {0.45, 0.05, 0.2, 0.3};
  out = capture_stdout([&] { print_haplotype_frequency_with_parameters(set, compared, noLD, *t.data); });
  EXPECT_EQ(out,
            "\nEstimated haplotype frequency : Loci  1 2\n"
            "     No       p     p_0  p_noLD       D   sum p  haplotype\n"
            "      1  0.5000  0.4500  0.3900  0.1100  0.5000  AC\n"
            "      2  0.2500  0.3000  0.1400  0.1100  0.7500  GT\n"
            "      3  0.1500  0.2000  0.2600 -0.1100  0.9000  GC\n"
            "  Total  0.9000  0.9500  0.7900  0.1100\n");
}

TEST(PrintDiplotypeProfile, PairsByProbabilitySkippingExcludedSubjects) {
  two_loci t = make_two_loci();
  t.set->frequency = {0.4, 0.1, 0.2, 0.3};
  std::string out = capture_stdout([&] { print_diplotype_profile(*t.set, *t.data); });
  EXPECT_EQ(out,
            "\nEstimated diplotype configuration probability without phenotype : Loci  1 2\n"
            "     No       name  phenotype  No probability  pop. freq.  diplotype configuration\n"
            "      1         S1          1   1      0.8571      0.1200  AC GT\n"
            "                                2      0.1429      0.0200  AT GC\n"
            "      3         S3         -1   1      1.0000      0.1600  AC AC\n");
  // A pair below 0.00005 is not listed.
  t.set->frequency = {0.5, 0.001, 0.002, 0.497};
  // Here AT GC has pop. freq. 0.001 * 0.002 = 2e-6, a probability near 8e-6 against 0.2485, so S1
  // shows one pair at 1.0000 and S3 follows directly.
  out = capture_stdout([&] { print_diplotype_profile(*t.set, *t.data); });
  EXPECT_NE(out.find("      1         S1          1   1      1.0000      0.2485  AC GT\n"
                     "      3         S3"),
            std::string::npos)
      << out;
}

TEST(PrintAlleleTable, InputAndEstimatedFrequenciesPerLocus) {
  two_loci t = make_two_loci();
  t.set->allele_frequency = {0.6, 0.65};
  // The second allele of each locus prints one minus the first: input 1 - 0.625 = 0.375, estimate
  // 1 - 0.6 = 0.4.
  std::string out = capture_stdout([&] { print_allele_table(*t.set, *t.data, {0.625, 0.75}); });
  EXPECT_EQ(out,
            "\nAllele frequency for each locus after haplotype inference\n"
            "  locus    name  input   estimate  name  input   estimate\n"
            "      1       A  0.6250  0.6000       G  0.3750  0.4000\n"
            "      2       C  0.7500  0.6500       T  0.2500  0.3500\n");
}

// The statistic printed is LRC times 2 ln 10 (1.0 gives 4.6052, 2.5 gives 11.5129), and a negative
// LRC prints 0.0000 with p 1. Zero degrees of freedom also give p 1. A count above the 32-bit
// signed range prints in full.
TEST(PrintPValueOfLRC, StatisticDegreesOfFreedomAndPValue) {
  struct lrc_case {
    long long df;
    double LRC;
    const char* text;
  };
  const lrc_case cases[] = {
      {1, 1.0, "= 4.6052\n                   degree_of_freedom = 1\n                             p_value = 3.1876e-02\n"},
      {2, 2.5, "= 11.5129\n                   degree_of_freedom = 2\n                             p_value = 3.1623e-03\n"},
      {3, -0.2, "= 0.0000\n                   degree_of_freedom = 3\n                             p_value = 1.0000e+00\n"},
      {0, 3.0, "= 13.8155\n                   degree_of_freedom = 0\n                             p_value = 1.0000e+00\n"},
      {4294967263LL, 0.0,
       "= 0.0000\n                   degree_of_freedom = 4294967263\n                             p_value = 1.0000e+00\n"},
  };
  for (const lrc_case& c : cases) {
    std::string out = capture_stdout([&] { print_p_value_of_LRC(c.df, c.LRC); });
    EXPECT_EQ(out, std::string("\nStatistic for chi-square test by LRC ") + c.text);
  }
}

// The fast fixed-point conversion of long tables against the C library's, on values of every
// size, exact ties (dyadic fractions such as 0.03125, which round half to even), negative values
// that round to zero, signed zeros, and the values left to the library.
TEST(FormatFixed, SameTextAsPrintf) {
  std::mt19937_64 generator(20240707);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values = {0.0, -0.0, 0.03125, -0.03125, 0.5, 1.5, 2.5, -2.5, 0.00005, -0.00005, 1e-300, -1e-300,
                                4.9e-324, 0x1p52, 0x1p53, -0x1p53, 1e300, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(), 0.0 / std::numeric_limits<double>::infinity()};
  for (int n = 1; n <= 24; n++) {
    // Exact multiples of 2^-n for n up to 24 hit the ties that must round half to even at each
    // precision.
    for (int k = -40; k <= 40; k++) values.push_back(std::ldexp(static_cast<double>(k), -n));
  }
  for (int i = 0; i < 50000; i++) {
    // The exponent runs from -12 to 11, so random values span magnitudes from 1e-12 up to nearly
    // 1e11.
    const double scale = std::pow(10.0, static_cast<int>(generator() % 24) - 12);
    values.push_back(uniform(generator) * scale);
  }
  // Both buffers use FORMAT_FIXED_ROOM, the room format_fixed writes into; values too long for the
  // fast path still fit here.
  char fast[FORMAT_FIXED_ROOM];
  char plain[FORMAT_FIXED_ROOM];
  for (const double value : values) {
    for (int precision = 0; precision <= 5; precision++) {
      for (int width : {0, 5, 7, 8, 13}) {
        const int length = format_fixed(fast, value, width, precision);
        std::snprintf(plain, sizeof plain, "%*.*f", width, precision, value);
        ASSERT_STREQ(fast, plain) << "value " << value << " width " << width << " precision " << precision;
        // The returned length must equal the text length, since callers can append after it
        // without rescanning.
        ASSERT_EQ(length, static_cast<int>(std::strlen(plain)));
      }
    }
  }
}
