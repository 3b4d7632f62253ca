/*
 * Checks haplotype inference without phenotypes: counting the reported haplotypes, allele
 * frequencies taken from the leading haplotypes, the full estimate_haplotype report with its
 * restarts and quiet modes, and the progressive EM's batch table. The fixtures build genotypes
 * with add_subjects and make_genotypes, a set over every locus, and read the report through
 * capture_stdout. Random restarts depend on set_random_seed, so two runs from one seed must print
 * and estimate the same. After a run, the set must hold frequencies summing to 1, their decreasing
 * order and the allele frequencies derived from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "haplotype/genotype_fixture.h"
#include "analysis/inference.h"
#include "analysis/prologue.h"
#include "core/option.h"
#include "haplotype/select.h"
#include "numeric/random.h"
#include "test_support.h"

TEST(CountNonzeroHaplotype, StopsAtFirstFrequencyBelowTheReportingLimit) {
  struct count_case {
    std::vector<double> frequency;  // already in decreasing order
    int count;
  };
  // A frequency counts while it is at least 0.00005, and the count stops at the first one below
  // that, so a lone 0.00001 gives 0.
  const count_case cases[] = {
      {{0.6, 0.39995, 0.00005}, 3},  // exactly 0.00005 counts
      {{0.6, 0.39996, 0.00004}, 2},
      {{0.5, 0.5}, 2},
      {{0.00001}, 0},
  };
  for (const count_case& c : cases) {
    std::vector<int> order;
    // The frequencies are already sorted, so the identity order is passed.
    for (std::size_t i = 0; i < c.frequency.size(); i++) order.push_back(static_cast<int>(i));
    EXPECT_EQ(count_nonzero_haplotype(static_cast<int>(c.frequency.size()), c.frequency, order), c.count);
  }
}

TEST(EstimatedAlleleFrequency, SumsLeadingHaplotypesWithAlleleZero) {
  estimate_set set;
  set.locus_count = 2;
  // The first locus is the high bit: allele 0 at locus 1 means haplotype 0 or 1, and allele 0 at
  // locus 2 means haplotype 0 or 2.
  set.haplotype = {0, 1, 2, 3};  // 00, 01, 10, 11
  const std::vector<double> frequency = {0.5, 0.00004, 0.3, 0.19996};
  const std::vector<int> order = {0, 2, 3, 1};
  std::vector<double> allele(2);
  // Only the first 3 haplotypes in order (0, 2, 3) count, so allele[0] sums haplotype 0 alone and
  // allele[1] sums haplotypes 0 and 2.
  estimated_allele_frequency(set, 3, order, frequency, allele);
  EXPECT_DOUBLE_EQ(allele[0], 0.5);        // 01 is beyond the first three
  EXPECT_DOUBLE_EQ(allele[1], 0.5 + 0.3);
}

namespace {
// Nineteen subjects. The last one misses two loci and the one before it misses one, so rejecting
// at two missing loci drops only subject 19 and leaves 18.
std::unique_ptr<genotype_data> three_locus_data() {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 6, 1, "0/0 0/0 0/0");
  add_subjects(subjects, 4, 0, "0/1 0/1 0/1");
  add_subjects(subjects, 3, 1, "1/1 1/1 0/1");
  add_subjects(subjects, 2, 0, "0/1 0/0 1/1");
  add_subjects(subjects, 2, 1, "0/1 0/1 0/0");
  add_subjects(subjects, 1, 1, "*/* 0/1 0/1");
  add_subjects(subjects, 1, 0, "0/0 */* */*");
  return make_genotypes(subjects, {{"A", "G"}, {"C", "T"}, {"G", "T"}});
}

std::unique_ptr<estimate_set> over_all_loci(const genotype_data& data) {
  auto set = alloc_estimate_set();
  set->locus_count = data.locus_count;
  set->ld_df = 4;
  for (int j = 0; j < data.locus_count; j++) {
    set->locus.push_back(j);
    set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  }
  return set;
}
}  // namespace

TEST(EstimateHaplotype, ReportsInOrderAndLeavesTheSetFilled) {
  auto data = three_locus_data();
  auto set = over_all_loci(*data);
  option_data option;
  // reject_missing 2 excludes subjects with two missing loci, which puts the exclusion line first
  // in the report.
  option.reject_missing = 2;
  std::string out = capture_stdout([&] { estimate_haplotype(*data, *set, option); });
  const char* lines[] = {
      "Subject No    19, S19 (2 missing data loci) is not used for inference\n",
      "\nNumber of effective subjects to be used             =  18\n",
      "Number of genotype for EM calculation               =  6\n",
      "Number of possible haplotypes in the problem        =  ",
      "Initial log10 likelihood",
      "Number of iterations to get results",
      "log10 likelihood assuming no linkage disequilibrium",
      "Final log10 Likelihood",
      "Likelihood Ratio Criteria (LRC)",
      "\nStatistic for chi-square test by LRC = ",
      "                   degree_of_freedom = 4\n",
      "\nAllele frequency for each locus after haplotype inference\n",
      "\nEstimated haplotype frequency : Loci  1 2 3\n",
  };
  std::size_t at = 0;
  // Each line is searched from where the previous one was found, so the report must show them in
  // this order.
  for (const char* line : lines) {
    const std::size_t next = out.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n--- in ---\n" << out;
    at = next;
  }
  // Without restarts or diplotype_output, the report has neither section.
  EXPECT_EQ(out.find("Restart"), std::string::npos);
  EXPECT_EQ(out.find("Estimated diplotype"), std::string::npos);

  // The set holds the estimate, its order and the estimated allele frequencies.
  double total = 0;
  for (double f : set->frequency) total += f;
  EXPECT_NEAR(total, 1.0, 1e-12);
  for (int i = 1; i < set->haplotype_count; i++) {
    EXPECT_GE(set->frequency[set->order[i - 1]], set->frequency[set->order[i]]);
  }
  double p0 = 0;
  // Locus 1 is bit 4 of a three-locus haplotype. Summing the first nonzero_count haplotypes that
  // lack that bit must give the stored allele frequency.
  for (int i = 0; i < set->nonzero_count; i++) {
    if ((set->haplotype[set->order[i]] & 4) == 0) p0 += set->frequency[set->order[i]];
  }
  EXPECT_DOUBLE_EQ(set->allele_frequency[0], p0);
  EXPECT_EQ(option.LRC_search_detail, 0);
}

TEST(EstimateHaplotype, RestartsAreRepeatableWithTheSeedAndRestoreOptions) {
  std::string first;
  std::vector<double> first_frequency;
  for (int run = 0; run < 2; run++) {
    auto data = three_locus_data();
    auto set = over_all_loci(*data);
    option_data option;
    option.maximum_LRC_search = 5;
    option.LRC_search_detail = 1;
    option.diplotype_output = 1;
    // Both runs use the same seed, so every restart draws the same starts and the second run must
    // print and estimate exactly what the first did.
    set_random_seed(20240601);
    std::string out = capture_stdout([&] { estimate_haplotype(*data, *set, option); });
    // initialize is back at 0 after the restarts, while the user's LRC_search_detail stays as set.
    EXPECT_EQ(option.initialize, 0);
    EXPECT_EQ(option.LRC_search_detail, 1);
    EXPECT_NE(out.find("Restart count to search maximum LRC                 =  5\n"
                       "\nInformation for first EM iteration of given initialization method as follows\n"),
              std::string::npos);
    EXPECT_NE(out.find("\nInformation of restart to search maximum LRC\n"), std::string::npos);
    EXPECT_NE(out.find("\nRestart No. 5\n"), std::string::npos);
    EXPECT_NE(out.find("  Final LRC                                         = "), std::string::npos);
    EXPECT_NE(out.find("  Same LRC came out "), std::string::npos);
    EXPECT_NE(out.find("\nEstimated diplotype configuration probability without phenotype : Loci  1 2 3\n"),
              std::string::npos);
    if (run == 0) {
      first = out;
      first_frequency = set->frequency;
    } else {
      EXPECT_EQ(out, first);
      EXPECT_EQ(set->frequency, first_frequency);
    }
  }
}

TEST(EstimateHaplotype, SilentWithoutFullReportApartFromExclusions) {
  auto data = three_locus_data();
  auto set = over_all_loci(*data);
  option_data option;
  // full_report 0 silences everything, restarts and diplotypes included, except the exclusion of
  // subject 19.
  option.full_report = 0;
  option.reject_missing = 2;
  option.maximum_LRC_search = 3;
  option.LRC_search_detail = 1;
  option.diplotype_output = 1;
  set_random_seed(7);
  std::string out = capture_stdout([&] { estimate_haplotype(*data, *set, option); });
  EXPECT_EQ(out, "Subject No    19, S19 (2 missing data loci) is not used for inference\n");
  EXPECT_EQ(option.LRC_search_detail, 1);
  EXPECT_GT(set->nonzero_count, 0);
}

// With the first run at LRC exactly 0 the tolerance is 0: every restart above it wins and none
// counts as equal. One locus makes every LRC 0, so no restart can win either.
TEST(EstimateHaplotype, ZeroFirstLRCGivesZeroTolerance) {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 5, 1, "0/1");
  add_subjects(subjects, 5, 1, "0/0");
  auto data = make_genotypes(subjects);
  auto set = over_all_loci(*data);
  // With one locus ld_df is 0, and the report must show that df with p-value 1.
  set->ld_df = 0;
  option_data option;
  option.maximum_LRC_search = 4;
  set_random_seed(3);
  std::string out = capture_stdout([&] { estimate_haplotype(*data, *set, option); });
  EXPECT_NE(out.find("  Final LRC                                         =  0.000000e+00 at 0\n"
                     "  Same LRC came out 0 times\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("                   degree_of_freedom = 0\n"
                     "                             p_value = 1.0000e+00\n"),
            std::string::npos);
}

// The report of the progressive EM's batches, on phase-known data worked by hand: four subjects
// homozygous at every locus (haplotypes 0000 twice, 1111, 0101), loci added two at a time. Each
// genotype has one pair, so each batch's EM ends at the haplotype counts: over loci 1-2, 00 at
// 4/8 and 11, 01 at 2/8 each; over loci 1-4 the same proportions for 0000, 1111, 0101. The log10
// likelihood is 2 log10(0.5^2) + 2 log10(0.25^2) = -3.6123599 in both batches.
TEST(PrepareInferenceProblem, ProgressiveBatchesAreReported) {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 2, 1, "0/0 0/0 0/0 0/0");
  add_subjects(subjects, 1, 1, "1/1 1/1 1/1 1/1");
  add_subjects(subjects, 1, 1, "0/0 1/1 0/0 1/1");
  auto data = make_genotypes(subjects);
  option_data option;
  init_option(option);
  // Loci are added two per batch, and a trim of 0 drops no haplotype, so Kept equals Haplotypes in
  // each batch.
  option.progressive_EM = 1;
  option.progressive_trim = 0.0;
  option.progressive_batch = 2;
  // select_loci makes the set from the options; the set is released with free_estimate_set at the
  // end.
  std::unique_ptr<estimate_set> set = select_loci(*data, option);
  ASSERT_TRUE(set);
  bool prepared = false;
  // prepare_inference_problem must succeed, and the printed text is compared from the batch
  // table's heading onward.
  const std::string report = capture_stdout([&] { prepared = prepare_inference_problem(*data, *set, option, true); });
  ASSERT_TRUE(prepared);
  const std::string expected =
      "\nProgressive EM: loci added 2 at a time, haplotypes below 0.000000e+00 dropped after each batch\n"
      "  Loci  Genotypes        Pairs  Haplotypes       Kept  log10 Likelihood\n"
      "     2          3            3           3          3     -3.612360e+00\n"
      "     4          3            3           3          3     -3.612360e+00\n"
      "Number of candidate haplotypes in the problem       =  3\n";
  const std::size_t at = report.find("\nProgressive EM:");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.substr(at), expected);
  free_estimate_set(set);
}
