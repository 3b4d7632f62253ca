#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genotype_fixture.h"
#include "haplotype/setup_EM.h"
#include "core/handler.h"
#include "test_support.h"

namespace {
std::unique_ptr<estimate_set> set_over(const std::vector<int>& loci) {
  auto set = alloc_estimate_set();
  set->locus_count = static_cast<int>(loci.size());
  set->locus = loci;
  return set;
}
}  // namespace

namespace {
// Index of the entry equal to the candidate (the last one found), or -1: the plain scan that the
// packing's hash index must agree with.
int compare_genotype(int count, const packed_genotype* table, const packed_genotype& candidate) {
  int found = -1;
  for (int i = 0; i < count; i++) {
    const packed_genotype& a = table[i];
    if (a.low_alleles == candidate.low_alleles && a.high_alleles == candidate.high_alleles &&
        a.missing_mask == candidate.missing_mask && a.double_missing_mask == candidate.double_missing_mask &&
        a.phenotype == candidate.phenotype)
      found = i;
  }
  return found;
}
}  // namespace

TEST(PackGenotype, BitWordsPerLocusCoding) {
  // The first selected locus is the highest bit; the table gives one locus at a time in the
  // middle of three so that neighbours show no stray bits.
  struct pack_case {
    const char* token;
    std::uint32_t low, high, missing, double_missing;
  };
  const pack_case cases[] = {
      {"0/0", 0, 0, 0, 0}, {"0/1", 0, 2, 0, 0}, {"1/1", 2, 2, 0, 0},
      {"1/*", 2, 0, 2, 0}, {"0/*", 0, 0, 2, 0}, {"*/*", 0, 0, 2, 2},
  };
  for (const pack_case& c : cases) {
    SCOPED_TRACE(c.token);
    auto data = make_genotypes({{1, std::string("0/0 ") + c.token + " 0/0"}});
    packed_genotype entry;
    const int locus[] = {0, 1, 2};
    EXPECT_EQ(pack_genotype(3, locus, data->subject[0].genotype, entry, 0), 0);
    EXPECT_EQ(entry.low_alleles, c.low);
    EXPECT_EQ(entry.high_alleles, c.high);
    EXPECT_EQ(entry.missing_mask, c.missing);
    EXPECT_EQ(entry.double_missing_mask, c.double_missing);
    EXPECT_EQ(entry.subject_count, 1.0);
  }
  // Selection order decides the bit order: loci 2 and 0 give 1/1 in bit 1, 0/1 in bit 0.
  auto data = make_genotypes({{1, "0/1 0/0 1/1"}});
  packed_genotype entry;
  const int reversed[] = {2, 0};
  pack_genotype(2, reversed, data->subject[0].genotype, entry, 0);
  EXPECT_EQ(entry.low_alleles, 2u);
  EXPECT_EQ(entry.high_alleles, 3u);
}

TEST(PackGenotype, MissingLocusThreshold) {
  struct threshold_case {
    const char* row;
    int threshold;
    int result;
  };
  const threshold_case cases[] = {
      {"0/* 0/0 0/1 */*", 2, 0},   // one half-missing locus among the three selected
      {"*/* */* 0/1 0/0", 2, 2},   // two missing loci
      {"*/* */* */* 0/0", 0, 0},   // 0 never excludes
      {"0/1 1/* 0/0 0/0", -1, 1},  // a negative threshold excludes any missing locus
      {"0/1 0/0 0/0 */*", -1, 0},  // locus 4 is not selected
  };
  for (const threshold_case& c : cases) {
    SCOPED_TRACE(c.row);
    auto data = make_genotypes({{1, c.row}});
    packed_genotype entry;
    const int locus[] = {0, 1, 2};
    EXPECT_EQ(pack_genotype(3, locus, data->subject[0].genotype, entry, c.threshold), c.result);
  }
}

TEST(SetupEM, MergesEqualGenotypeAndPhenotypeAndExcludesSubjects) {
  auto data = make_genotypes({
      {1, "0/1 0/1 0/0"},
      {-1, "0/1 0/1 1/1"},
      {1, "*/* */* 0/0"},  // excluded: 2 missing loci
      {1, "0/1 0/1 */*"},
      {-1, "0/1 0/1 0/0"},
      {1, "0/* 0/0 0/1"},  // used: one missing locus
  });
  auto set = set_over({0, 1});
  std::string out = capture_stdout([&] { setup_EM(*data, *set, 2); });
  EXPECT_EQ(out, "Subject No     3, S3 (2 missing data loci) is not used for inference\n");
  // Subjects 1 and 4 share genotype and phenotype; 2 and 5 share the genotype with phenotype -1.
  ASSERT_EQ(set->genotype_count, 3);
  EXPECT_EQ(set->genotype[0].subject_count, 2.0);
  EXPECT_EQ(set->genotype[0].phenotype, 1);
  EXPECT_EQ(set->genotype[1].subject_count, 2.0);
  EXPECT_EQ(set->genotype[1].phenotype, -1);
  EXPECT_EQ(set->genotype[2].missing_mask, 2u);
  std::vector<int> index;
  for (const subject_data& s : data->subject) index.push_back(s.packed_index);
  EXPECT_EQ(index, (std::vector<int>{0, 1, -1, 0, 1, 2}));
  EXPECT_EQ(data->effective_subject_count, 5);
  EXPECT_EQ(data->phenotype_unknown_count, 2);
  EXPECT_DOUBLE_EQ(set->inverse_subjects, 1.0 / 5);
  EXPECT_DOUBLE_EQ(set->inverse_phenotyped, 1.0 / 3);

  packed_genotype candidate = set->genotype[1];
  EXPECT_EQ(compare_genotype(set->genotype_count, set->genotype.data(), candidate), 1);
  candidate.phenotype = 0;
  EXPECT_EQ(compare_genotype(set->genotype_count, set->genotype.data(), candidate), -1);
}

TEST(SetupEM, ManyDistinctGenotypesKeepFirstOccurrenceOrder) {
  // Enough distinct genotypes to make the look-up grow several times.
  std::vector<fixture_subject> subjects;
  const char* token[] = {"0/0", "0/1", "1/1", "0/*", "1/*", "*/*"};
  for (int k = 0; k < 3 * 216; k++) {
    const int v = (k * 37) % 216;
    subjects.push_back({k % 3 - 1, std::string(token[v % 6]) + " " + token[(v / 6) % 6] + " " + token[v / 36]});
  }
  auto data = make_genotypes(subjects);
  auto set = set_over({0, 1, 2});
  setup_EM(*data, *set, 0);
  // Check against the plain scan: entry k is the k-th distinct (genotype, phenotype) met.
  std::vector<packed_genotype> seen;
  for (int i = 0; i < data->subject_count; i++) {
    packed_genotype entry;
    pack_genotype(3, set->locus.data(), data->subject[i].genotype, entry, 0);
    entry.phenotype = data->subject[i].phenotype;
    int found = compare_genotype(static_cast<int>(seen.size()), seen.data(), entry);
    if (found < 0) {
      found = static_cast<int>(seen.size());
      seen.push_back(entry);
    } else {
      seen[found].subject_count += 1.0;
    }
    ASSERT_EQ(data->subject[i].packed_index, found);
  }
  ASSERT_EQ(set->genotype_count, static_cast<int>(seen.size()));
  for (std::size_t k = 0; k < seen.size(); k++) EXPECT_EQ(set->genotype[k].subject_count, seen[k].subject_count);
}

TEST(SetupEM, EverySubjectExcludedStopsWithAMessage) {
  auto data = make_genotypes({{1, "*/* 0/0"}, {0, "0/* */*"}});
  auto set = set_over({0, 1});
  set_interactive_run(true);
  reset_error();
  testing::internal::CaptureStderr();
  std::string out = capture_stdout([&] { setup_EM(*data, *set, 1); });
  testing::internal::GetCapturedStderr();
  reset_error();
  set_interactive_run(false);
  EXPECT_EQ(out,
            "Subject No     1, S1 (1 missing data loci) is not used for inference\n"
            "Subject No     2, S2 (2 missing data loci) is not used for inference\n"
            "\n*** No subject is left for inference (2 subjects, 2 excluded for missing data).\n");
  EXPECT_EQ(data->effective_subject_count, 0);
  EXPECT_EQ(set->genotype_count, 0);
  EXPECT_EQ(set->inverse_subjects, 0.0);
}

TEST(SetupEMDeathTest, EverySubjectExcludedEndsABatchRun) {
  EXPECT_EXIT(
      {
        auto data = make_genotypes({{1, "*/* 0/0"}});
        auto set = set_over({0, 1});
        set_interactive_run(false);
        setup_EM(*data, *set, 1);
      },
      testing::ExitedWithCode(1), "Fatal error has occur. Execution terminated.");
}
