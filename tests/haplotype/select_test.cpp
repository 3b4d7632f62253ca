/*
 * Tests locus selection and the saving of nonzero haplotypes on hand-built genotype data that has
 * loci but no subjects. Each test calls `select_loci`, `filter_loci`, `select_window` or
 * `save_non_zero_haplotype_set` under `capture_stdout`. It compares the exact printed text, then
 * the fields of the returned estimate set and the `selection_index` written back into each locus.
 * Errors are checked twice: in interactive mode, where a null set comes back, and in death tests,
 * where a batch run exits with code 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "genotype_fixture.h"
#include "haplotype/select.h"
#include "core/handler.h"
#include "test_support.h"

namespace {
// Genotype data with the given allele-0 frequencies and allele counts, without subjects.
std::unique_ptr<genotype_data> loci_with_frequencies(const std::vector<double>& p, std::vector<int> counts = {}) {
  auto data = std::make_unique<genotype_data>();
  data->locus_count = static_cast<int>(p.size());
  data->locus.resize(p.size());
  for (std::size_t i = 0; i < p.size(); i++) {
    data->locus[i].major_allele_frequency = p[i];
    // Loci past the end of counts get two alleles, so a call with frequencies alone describes
    // biallelic loci.
    data->locus[i].allele_count = i < counts.size() ? counts[i] : 2;
    // Starting at 99, which is neither -1 nor a position in a selection, lets a test see that
    // selection rewrites the index of every locus.
    data->locus[i].selection_index = 99;
  }
  return data;
}

// Runs fn as an interactive run would, so that a checkpoint returns instead of ending the
// process, and gives back what it printed.
template <class F>
std::string interactive_capture(F fn) {
  set_interactive_run(true);
  // The error state is reset before and after, and stderr is captured and thrown away, so one
  // refused call leaves nothing behind for the next test.
  reset_error();
  testing::internal::CaptureStderr();
  std::string out = capture_stdout(fn);
  testing::internal::GetCapturedStderr();
  reset_error();
  set_interactive_run(false);
  return out;
}
}  // namespace

TEST(SelectLoci, ListIsTakenInFileOrderOnceAndOutOfRangeNumbersAreSkipped) {
  auto data = loci_with_frequencies({0.6, 0.7, 0.8, 0.9, 0.55});
  option_data option;
  // Numbers are 1-based, so 5 and 2 name indices 4 and 1. For 5 loci, 7 and 0 are out of range,
  // and the repeated 2 is taken once.
  option.select_loci = {5, 2, 7, 2, 0};
  option.select_loci_count = 5;
  std::unique_ptr<estimate_set> set;
  std::string out = capture_stdout([&] { set = select_loci(*data, option); });
  EXPECT_EQ(out,
            "$$$ Locus 7 is selected by option, but is not in genotype file.\n"
            "$$$ Locus 0 is selected by option, but is not in genotype file.\n"
            "\nNumber of loci to infer haplotype is 2\n"
            "  Loci number : 2 5\n");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->locus, (std::vector<int>{1, 4}));
  EXPECT_EQ(set->allele_frequency, (std::vector<double>{0.7, 0.55}));
  // The cases in DegreesOfFreedom fit the product of allele counts minus one, minus the sum of
  // each count minus one. For two biallelic loci that is 4 - 1 - 2 = 1.
  EXPECT_EQ(set->ld_df, 1);
  EXPECT_EQ(set->target_mask, 0u);
  EXPECT_EQ(set->target_pattern, 0u);
  std::vector<int> index;
  for (const locus_data& l : data->locus) index.push_back(l.selection_index);
  // Unselected loci get -1; selected ones get their position in the set.
  EXPECT_EQ(index, (std::vector<int>{-1, 0, -1, -1, 1}));
}

TEST(SelectLoci, RejectionRuleDiffersBetweenSelectionAndFilter) {
  struct rejection_case {
    double p;
    double rejection;
    bool selected;
    bool filtered;
  };
  // The 0.9 case at r = 0.1 is the boundary. Selection still keeps it, filtering drops it. At r =
  // 0 a monomorphic locus is selected but not filtered.
  const rejection_case cases[] = {
      {1.0, 0.0, true, false},    // monomorphic: used for inference, not for LD
      {0.9, 0.1, true, false},    // exactly at 1 - r
      {0.85, 0.1, true, true},
      {0.95, 0.1, false, false},
      {0.5, 0.0, true, true},
  };
  for (const rejection_case& c : cases) {
    SCOPED_TRACE(c.p);
    auto data = loci_with_frequencies({0.6, c.p});
    option_data option;
    option.SNP_rejection = c.rejection;
    std::unique_ptr<estimate_set> set;
    capture_stdout([&] { set = select_loci(*data, option); });
    ASSERT_NE(set, nullptr);
    // Locus 0 at 0.6 always passes, so each count is 1 plus the locus under test.
    EXPECT_EQ(set->locus_count, c.selected ? 2 : 1);
    int count = -1;
    std::vector<int> filtered = filter_loci(*data, option, &count);
    EXPECT_EQ(count, c.filtered ? 2 : 1);
    EXPECT_EQ(static_cast<int>(filtered.size()), count);
    EXPECT_EQ(data->locus[1].selection_index, c.filtered ? 1 : -1);
  }
  // A locus without any typed allele (frequency 0/0) is never kept.
  auto data = loci_with_frequencies({0.6, std::nan(""), 0.7});
  option_data option;
  std::unique_ptr<estimate_set> set;
  capture_stdout([&] { set = select_loci(*data, option); });
  EXPECT_EQ(set->locus, (std::vector<int>{0, 2}));
  int count = 0;
  EXPECT_EQ(filter_loci(*data, option, &count), (std::vector<int>{0, 2}));
}

TEST(SelectLoci, DegreesOfFreedom) {
  struct df_case {
    std::vector<int> allele_counts;
    long long df;
  };
  const df_case cases[] = {
      {{2, 2}, 1},
      {{2, 2, 2}, 4},
      {{2, 1, 2}, 1},  // a monomorphic locus adds nothing
      {{1}, 0},
      {std::vector<int>(32, 2), 4294967296LL - 33},
  };
  for (const df_case& c : cases) {
    auto data = loci_with_frequencies(std::vector<double>(c.allele_counts.size(), 0.6), c.allele_counts);
    option_data option;
    std::unique_ptr<estimate_set> set;
    capture_stdout([&] { set = select_loci(*data, option); });
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->ld_df, c.df);
  }
}

TEST(SelectLoci, TooManyOrNoLociStopTheRun) {
  // 33 loci is one more than the 32 loci the program can handle, a cap the test expects in the
  // message.
  auto many = loci_with_frequencies(std::vector<double>(33, 0.6));
  option_data option;
  std::unique_ptr<estimate_set> set;
  std::string out = interactive_capture([&] { set = select_loci(*many, option); });
  EXPECT_EQ(out, "\n*** The number of selected loci exceeds program capability of 32.\n");
  EXPECT_EQ(set, nullptr);

  // With r = 0.2, both 0.99 and 1.0 lie above 1 - 0.2 = 0.8, so nothing is left. A monomorphic
  // locus is not exempt once r exceeds 0.
  auto none = loci_with_frequencies({0.99, 1.0});
  option.SNP_rejection = 0.2;
  out = interactive_capture([&] { set = select_loci(*none, option); });
  EXPECT_EQ(out, "\n*** No loci fit the SNP rejection criteria and input selection.\n");
  EXPECT_EQ(set, nullptr);
}

TEST(SelectLociDeathTest, CapabilityErrorEndsABatchRun) {
  // In batch mode the checkpoint ends the process with code 1 and prints the fatal message to
  // stderr.
  EXPECT_EXIT(
      {
        auto many = loci_with_frequencies(std::vector<double>(33, 0.6));
        option_data option;
        set_interactive_run(false);
        select_loci(*many, option);
      },
      testing::ExitedWithCode(1), "Fatal error has occur. Execution terminated.");
}

TEST(SelectWindow, TakesConsecutiveFilteredLociAndRefusesImpossibleWindows) {
  auto data = loci_with_frequencies({0.6, 1.0, 0.7, 0.8, 0.65, 0.75});
  option_data option;
  int n = 0;
  // Locus 1 is monomorphic and is filtered out. Filtered position 1 therefore means locus 2.
  std::vector<int> filtered = filter_loci(*data, option, &n);
  ASSERT_EQ(filtered, (std::vector<int>{0, 2, 3, 4, 5}));
  option.window_size = 3;
  std::unique_ptr<estimate_set> set;
  std::string out = capture_stdout([&] { set = select_window(1, filtered, *data, option); });
  EXPECT_EQ(out, "");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->locus, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(set->allele_frequency, (std::vector<double>{0.7, 0.8, 0.65}));
  // Three biallelic loci: 8 - 1 - 3 = 4.
  EXPECT_EQ(set->ld_df, 4);

  struct refused {
    int window_size;
    int start;
    const char* message;
  };
  auto wide = loci_with_frequencies(std::vector<double>(40, 0.6));
  std::vector<int> all = filter_loci(*wide, option, &n);
  const refused cases[] = {
      {33, 0, "\n*** Window size 33 exceeds program capability of 32 loci.\n"},
      {10, 35, "\n*** Window of 10 loci from filtered locus 36 goes beyond the 40 filtered loci.\n"},
      {0, 0, "\n*** No loci fit the SNP rejection criteria and input selection.\n"},
  };
  for (const refused& c : cases) {
    option.window_size = c.window_size;
    out = interactive_capture([&] { set = select_window(c.start, all, *wide, option); });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(set, nullptr);
  }
}

namespace {
// A solved set of H haplotypes over 6 loci with the given frequencies, already ordered.
std::unique_ptr<estimate_set> solved_set(const std::vector<double>& frequency, double inverse_subjects) {
  auto set = alloc_estimate_set();
  const int H = static_cast<int>(frequency.size());
  set->locus_count = 6;
  set->haplotype_count = H;
  set->nonzero_count = H;
  set->inverse_subjects = inverse_subjects;
  set->frequency = frequency;
  set->order.resize(H);
  set->haplotype.resize(H);
  // The words h + 100 are distinct, so the tests can follow each haplotype through the compaction.
  for (int h = 0; h < H; h++) set->haplotype[h] = static_cast<std::uint32_t>(h + 100);
  // order by decreasing frequency, as the driver leaves it
  for (int h = 0; h < H; h++) set->order[h] = h;
  std::stable_sort(set->order.begin(), set->order.end(),
                   [&](int a, int b) { return frequency[a] > frequency[b]; });
  // Filled so that the test can see the saver empty them.
  set->combination.resize(3);
  set->genotype.resize(2);
  set->allele_frequency.resize(6);
  return set;
}
}  // namespace

TEST(SaveNonZeroHaplotypeSet, DerivedThresholdKeepsFrequencyEqualToIt) {
  // N = 100: threshold 5/N = 0.05, written back for later calls.
  auto set = solved_set({0.02, 0.6, 0.05, 0.3, 0.03}, 0.01);
  option_data option;
  std::string out = capture_stdout([&] { save_non_zero_haplotype_set(*set, option); });
  EXPECT_EQ(out, "");
  EXPECT_DOUBLE_EQ(option.haplotype_frequency_criteria, 0.05);
  EXPECT_EQ(set->nonzero_count, 3);
  EXPECT_EQ(set->frequency, (std::vector<double>{0.6, 0.3, 0.05}));
  EXPECT_EQ(set->haplotype, (std::vector<std::uint32_t>{101, 103, 102}));
  EXPECT_EQ(set->order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(set->haplotype_count, 5);
  EXPECT_TRUE(set->combination.empty());
  EXPECT_TRUE(set->genotype.empty());
  EXPECT_TRUE(set->allele_frequency.empty());

  // A later set of the same run reuses the first threshold, not its own 5/N.
  auto next = solved_set({0.5, 0.04, 0.46}, 0.001);
  save_non_zero_haplotype_set(*next, option);
  EXPECT_EQ(next->nonzero_count, 2);
}

TEST(SaveNonZeroHaplotypeSet, MoreThan32HaplotypesAreCut) {
  std::vector<double> frequency;
  // All 40 frequencies, from 0.02 to 0.0239, are above the criterion, so only the cap of 32 limits
  // the count.
  for (int h = 0; h < 40; h++) frequency.push_back(0.02 + 0.0001 * h);
  auto set = solved_set(frequency, 0.001);
  option_data option;
  // A criterion that is already set is used as given and is not overwritten.
  option.haplotype_frequency_criteria = 0.01;
  std::string out = capture_stdout([&] { save_non_zero_haplotype_set(*set, option); });
  EXPECT_EQ(out, "$$$ Number of non zero haplotype 40 exceeds the limit. Reset to 32.\n");
  ASSERT_EQ(set->nonzero_count, 32);
  // After sorting, the highest frequency is h = 39 (word 139). The 32nd highest is h = 8 (word
  // 108), and h = 0 to 7 are cut.
  EXPECT_EQ(set->haplotype.front(), 139u);
  EXPECT_EQ(set->haplotype.back(), 108u);
  EXPECT_DOUBLE_EQ(option.haplotype_frequency_criteria, 0.01);
}
