/*
 * Checks the polymorphism measures (PIC, heterozygosity with its variance, the HWE statistic)
 * against hand-worked numbers, then drives the genotype summary through read_genotype_text on
 * small text inputs. Those tests cover allele recoding, the missing-data listing, duplicate-name
 * refusal and the printed tables. The last test builds a genotype record directly and compares
 * check_and_summarize_genotype with a count made one genotype at a time. Each genotype byte holds
 * two allele codes, one per nibble, with code 2 meaning a missing allele, so 0x22 is a wholly
 * missing call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "input/polymeasure.h"

namespace {
// Adds nothing to InputTest; it only gives the summary tests their own suite name.
class SummaryTest : public InputTest {};

// Concatenates the line the given number of times, so a count of zero or less gives an empty
// string; used to build many identical subject rows.
std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += line;
  return text;
}
}  // namespace

TEST(PolymorphismMeasures, PIC) {
  const double two[2] = {0.7, 0.3};
  // 1 - (0.49 + 0.09) - 2 * 0.49 * 0.09
  EXPECT_NEAR(calc_PIC(2, two), 0.3318, 1e-12);
  // 1 - (0.25 + 0.25) - 2 * 0.25 * 0.25 = 0.375.
  const double half[2] = {0.5, 0.5};
  EXPECT_NEAR(calc_PIC(2, half), 0.375, 1e-12);
  // One allele at frequency 1: 1 - 1 - 0 = 0.
  const double one[1] = {1.0};
  EXPECT_EQ(calc_PIC(1, one), 0.0);
  // With no alleles both sums are empty, so the result is 1 - 0 - 0 = 1.
  EXPECT_EQ(calc_PIC(0, nullptr), 1.0);
}

TEST(PolymorphismMeasures, HeterozygosityAndVariance) {
  const double two[2] = {0.7, 0.3};
  double variance = 0.0;
  // S2 = 0.58, S3 = 0.37: H = 100 * 0.42 / 99; V = 2/(100*99) * [2*98*(S3 - S2^2) + S2 - S2^2].
  EXPECT_NEAR(calc_Heterozygosity(2, 100, two, &variance), 42.0 / 99.0, 1e-12);
  // Worked out: 196 * 0.0336 + 0.2436 = 6.8292, times 2 / 9900 gives about 0.0013796.
  EXPECT_NEAR(variance, 2.0 / 9900.0 * (196.0 * (0.37 - 0.3364) + 0.58 - 0.3364), 1e-15);

  const double one[1] = {1.0};
  // A single allele gives S2 = S3 = 1, so H and both variance terms, S3 - S2^2 and S2 - S2^2, are
  // zero.
  EXPECT_EQ(calc_Heterozygosity(1, 40, one, &variance), 0.0);
  EXPECT_EQ(variance, 0.0);

  // No allele copy at all: n (1 - S2) / (n - 1) is -0 and the variance 0/0.
  const double none = calc_Heterozygosity(0, 0, nullptr, &variance);
  EXPECT_EQ(none, 0.0);
  EXPECT_TRUE(std::signbit(none));
  EXPECT_TRUE(std::isnan(variance));

  // Large cohorts: n (n - 1) is beyond an int.
  EXPECT_NEAR(calc_Heterozygosity(2, 200000, two, &variance), 0.42 * 200000.0 / 199999.0, 1e-12);
  EXPECT_GT(variance, 0.0);
  EXPECT_LT(variance, 1e-5);
}

TEST(PolymorphismMeasures, HWEStatistic) {
  // Genotype counts in the order code 0/0, 0/1, 1/1, with the expected statistic n * g^2 / ((a +
  // b/2)^2 * (c + b/2)^2), where g = a*c - (b/2)^2.
  struct case_t {
    int count[3];
    double statistic;
  } cases[] = {
      {{30, 50, 20}, 100.0 * 625.0 / (55.0 * 55.0 * 45.0 * 45.0)},  // about 0.0102
      {{25, 50, 25}, 0.0},
      {{50, 0, 50}, 100.0},  // e = 0, g = -2500: 100 * 2500^2 / (50^2 * 50^2)
      {{40, 0, 0}, 0.0},
      {{0, 0, 0}, 0.0},
      // Complete genotypes all 1/1 while code 0 is the major allele through half-missing
      // genotypes: one allele only, no departure (instead of 0/0).
      {{0, 0, 7}, 0.0},
  };
  // For 30, 50, 20: g = 600 - 625 = -25, which gives 100 * 625 / (55^2 * 45^2). Where a + b/2 or c
  // + b/2 is zero, as in 40, 0, 0 or 0, 0, 0, the expected value is 0.
  for (const auto& c : cases) {
    EXPECT_NEAR(calc_HWE_statistics(c.count), c.statistic, 1e-9) << c.count[0] << " " << c.count[1];
  }
  const int example[3] = {30, 50, 20};
  // 62500 / 6125625 is about 0.010203, which is 0.0102 to four places.
  EXPECT_NEAR(calc_HWE_statistics(example), 0.0102, 0.00005);
  // 60000 homozygotes of each kind: a * c is beyond an int.
  const int big[3] = {60000, 0, 60000};
  // g = -3.6e9 and n = 120000, so 120000 * 3.6e9^2 / (60000^2 * 60000^2) = 120000.
  EXPECT_NEAR(calc_HWE_statistics(big), 120000.0, 1e-6);
}

TEST_F(SummaryTest, MinorAlleleFirstSeenIsSwappedToCodeOne) {
  option_data option;
  // A is seen first but has 30 copies against 70 of B.
  const std::string text = repeat("S 1 A/A\n", 10) + repeat("S 1 A/B\n", 10) + repeat("S 1 B/B\n", 30);
  // A has 2 * 10 + 10 = 30 copies and B has 10 + 2 * 30 = 70, so B becomes code 0; B/B, A/B and
  // A/A then count 30, 10 and 10.
  read_result result = read_genotype_text(text, option);
  ASSERT_NE(result.data, nullptr);
  const locus_data& locus = result.data->locus[0];
  EXPECT_EQ(locus.allele_name[0], "B");
  EXPECT_EQ(locus.allele_name[1], "A");
  EXPECT_EQ(locus.allele_total[0], 70);
  EXPECT_EQ(locus.allele_total[1], 30);
  EXPECT_DOUBLE_EQ(locus.major_allele_frequency, 0.7);
  EXPECT_EQ(locus.genotype_total[0], 30);
  EXPECT_EQ(locus.genotype_total[1], 10);
  EXPECT_EQ(locus.genotype_total[2], 10);
  EXPECT_EQ(result.data->subject[0].genotype[0], 0x11);   // A/A is now 1/1
  EXPECT_EQ(result.data->subject[10].genotype[0], 0x10);  // A/B: codes 1, 0 reordered to 0/1
  EXPECT_EQ(result.data->subject[20].genotype[0], 0x00);
  EXPECT_NE(result.out.find("      1       B    70    0.7000     A    30    0.3000     *     0     100\n"),
            std::string::npos)
      << result.out;
}

TEST_F(SummaryTest, EqualTotalsKeepTheFirstSeenAllele) {
  option_data option;
  // G and T each have four copies; on the tie G, met first, stays code 0, and the two
  // heterozygotes are counted in genotype_total[1].
  read_result result = read_genotype_text("S1 1 G/T\nS2 1 T/G\nS3 0 T/T\nS4 0 G/G\n", option);
  ASSERT_NE(result.data, nullptr);
  EXPECT_EQ(result.data->locus[0].allele_name[0], "G");
  EXPECT_EQ(result.data->subject[1].genotype[0], 0x10);  // T/G stored low code first
  EXPECT_EQ(result.data->locus[0].genotype_total[1], 2);
}

TEST_F(SummaryTest, MissingDataListingAndRejectionMarks) {
  // S1 misses one allele at locus 1 and both at locus 2 (2 loci, 3 alleles); S3 the same at loci 1
  // and 3; S4 one allele at locus 1. S2 is complete and is not listed.
  const std::string text =
      "S1 1 A/* * C/C\n"
      "S2 1 A/A C/C C/C\n"
      "S3 0 */A C/C */*\n"
      "S4 0 A/A C/C /C\n";
  const std::string head =
      "\nMissing data in genotype file\n"
      "  subject No  subject name  number of loci  number of alleles\n";
  struct case_t {
    int reject_missing;
    std::string listing;
  } cases[] = {
      {0,
       head + "           1            S1               2                  3\n"
              "           3            S3               2                  3\n"
              "           4            S4               1                  1\n"
              "Number of subjects which have missing data is 3\n"},
      {2,
       head + "           1            S1               2                  3 : may be rejected\n"
              "           3            S3               2                  3 : may be rejected\n"
              "           4            S4               1                  1\n"
              "Number of subjects which have missing data is 3\n"},
      {1,
       head + "           1            S1               2                  3 : may be rejected\n"
              "           3            S3               2                  3 : may be rejected\n"
              "           4            S4               1                  1 : may be rejected\n"
              "Number of subjects which have missing data is 3\n"},
  };
  // The marks follow the missing-locus count: with reject_missing 2 the two subjects missing two
  // loci are marked, with 1 all three are, and with 0 none is.
  for (const auto& c : cases) {
    option_data option;
    option.reject_missing = c.reject_missing;
    read_result result = read_genotype_text(text, option);
    ASSERT_NE(result.data, nullptr);
    EXPECT_EQ(result.out.substr(0, c.listing.size()), c.listing) << c.reject_missing;
    // The 19 characters after the listing must be a newline and "Number of subjects", so the next
    // block follows the listing directly.
    EXPECT_EQ(result.out.substr(c.listing.size(), 19), "\nNumber of subjects");
  }
  option_data option;
  // A subject with no missing allele produces no missing-data block at all.
  read_result complete = read_genotype_text("S1 1 A/A\n", option);
  EXPECT_EQ(complete.out.find("Missing data"), std::string::npos);
}

TEST_F(SummaryTest, MonomorphicAndUntypedLoci) {
  option_data option;
  read_result result = read_genotype_text("S1 1 A/C G/G *\nS2 0 C/C G/G */*\nS3 1 A/C G/G *\n", option);
  ASSERT_NE(result.data, nullptr);
  const locus_data& mono = result.data->locus[1];
  // The absent second allele of a monomorphic locus is named by three spaces.
  EXPECT_EQ(mono.allele_name[1], "   ");
  EXPECT_EQ(mono.PIC, 0.0);
  EXPECT_EQ(mono.HWE_p_value, 1.0);
  const std::string& out = result.out;
  EXPECT_NE(out.find("      2       G     6    1.0000           0    0.0000     *     0       6\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("      2      0.0000          0.0000  0.00e+00              0.0000   1.00e+00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("      2         G/G     3                                          3\n"), std::string::npos)
      << out;
  // Without a typed allele the frequency and the variance are 0/0, printed as the C library does.
  EXPECT_NE(out.find("      3             0      -nan           0      -nan     *     6       6\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("      3      1.0000         -0.0000      -nan              0.0000   1.00e+00\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("      3           /     0           /     0           /     0      0\n"), std::string::npos)
      << out;
}

TEST_F(SummaryTest, DuplicateNamesAreErrorsOnlyWhenNamesAreKeys) {
  // X appears as subjects 1, 3 and 4 and Y as 2 and 5.
  const std::string text = "X 1 A/A\nY 1 A/A\nX 1 A/A\nX 0 A/A\nY 0 A/A\n";
  option_data by_order;
  read_result ok = read_genotype_text(text, by_order);
  EXPECT_NE(ok.data, nullptr);

  make_interactive();
  option_data by_name;
  // phenotype_format 0 makes subject names keys: every duplicate pair is then reported, grouped by
  // the earlier subject (3 and 4 against 1, 5 against 2, 4 against 3), and no record is returned.
  by_name.phenotype_format = 0;
  read_result refused = read_genotype_text(text, by_name);
  EXPECT_EQ(refused.data, nullptr);
  EXPECT_EQ(refused.out,
            "\n*** Subject ID 'X' of subject No 3 is same as ID of subject No 1\n"
            "\n*** Subject ID 'X' of subject No 4 is same as ID of subject No 1\n"
            "\n*** Subject ID 'Y' of subject No 5 is same as ID of subject No 2\n"
            "\n*** Subject ID 'X' of subject No 4 is same as ID of subject No 3\n");
  EXPECT_EQ(refused.err, "*** Fatal error has occur.\n");
}

TEST_F(SummaryTest, ExtraMessageListsEveryGenotype) {
  option_data option;
  option.extra_message = 1;
  read_result result = read_genotype_text("S1 1 A/C T/T\nLongName10 0 C/C */T\n", option);
  ASSERT_NE(result.data, nullptr);
  const std::string listing =
      "\nGenotype for each subject\n"
      "  subject name   genotype\n"
      "            S1   C/A T/T\n"
      "    LongName10   C/C T/*\n";
  ASSERT_GE(result.out.size(), listing.size());
  EXPECT_EQ(result.out.substr(result.out.size() - listing.size()), listing);
}

// The summary counts rows already in order (as the VCF and PLINK readers write them) by byte
// comparisons into counters emptied every 255 rows, and other rows byte by byte: a record of
// 600 subjects over 37 loci (two and a half counter rounds, loci beyond whole groups of 16)
// mixing both kinds of row, with one locus 0/0 throughout, gives the counts worked out one genotype at a time.
TEST(GenotypeSummary, CountsAgreeWithOneGenotypeAtATime) {
  // 600 rows make two whole rounds of 255 rows plus 90; 37 loci make two groups of 16 plus 5.
  const int N = 600, M = 37;
  genotype_data data;
  data.subject_count = N;
  data.locus_count = M;
  data.locus.resize(M);
  for (locus_data& locus : data.locus) {
    locus.allele_count = 2;
    // With allele_total[0] nonzero and [1] zero, code 0 remains the major allele, so the summary
    // must not swap codes.
    locus.allele_total[0] = 1;  // code 0 stays the major allele: no recoding
  }
  data.subject.resize(N);
  data.genotype_block.assign(static_cast<std::size_t>(N) * M, 0);
  const std::uint8_t ordered[] = {0x00, 0x10, 0x11, 0x20, 0x21, 0x22};
  const std::uint8_t unordered[] = {0x01, 0x02, 0x12};  // 1/0, */0, */1 as the text layouts store them
  std::mt19937 random(7);
  for (int i = 0; i < N; i++) {
    data.subject[i].genotype = data.genotype_block.data() + static_cast<std::size_t>(i) * M;
    data.subject[i].name = "S" + std::to_string(i);
    for (int l = 0; l < M; l++) data.subject[i].genotype[l] = ordered[random() % 6];
    // Locus 0 gets 600 calls of 0/0, more than a one-byte counter can hold before it wraps.
    data.subject[i].genotype[0] = 0x00;  // more 0/0 than one byte counter holds
    // Subjects 3, 10, ..., 598 (86 of them) each get one byte whose higher code sits in the low
    // nibble.
    if (i % 7 == 3) data.subject[i].genotype[random() % M] = unordered[random() % 3];
  }
  // Expected, one genotype at a time after putting the smaller code first.
  int total[M][3] = {};
  std::vector<int> missing_loci(N), missing_alleles(N);
  std::vector<std::uint8_t> expected_block(data.genotype_block.size());
  for (int i = 0; i < N; i++) {
    for (int l = 0; l < M; l++) {
      const std::uint8_t g = data.subject[i].genotype[l];
      // a is the smaller code and b the larger; since code 2 means missing, b == 2 marks a missing
      // call and a == 2 a call with both alleles missing. Otherwise a + b indexes 0/0, 0/1, 1/1.
      const int a = std::min(g & 0x0F, g >> 4), b = std::max(g & 0x0F, g >> 4);
      expected_block[static_cast<std::size_t>(i) * M + l] = static_cast<std::uint8_t>(a | b << 4);
      if (b == 2) {
        missing_loci[i]++;
        missing_alleles[i] += a == 2 ? 2 : 1;
      } else {
        total[l][a + b]++;
      }
    }
  }
  option_data option;
  option.phenotype_format = 1;
  ASSERT_EQ(check_and_summarize_genotype(data, option), 0);
  for (int l = 0; l < M; l++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(data.locus[l].genotype_total[k], total[l][k]) << l << " " << k;
  for (int i = 0; i < N; i++) {
    EXPECT_EQ(data.subject[i].missing_locus_count, missing_loci[i]) << i;
    EXPECT_EQ(data.subject[i].missing_allele_count, missing_alleles[i]) << i;
  }
  // Every byte must match its reordered form, so the unordered bytes are rewritten with the
  // smaller code in the low nibble.
  EXPECT_TRUE(std::equal(expected_block.begin(), expected_block.end(), data.genotype_block.begin()));
}
