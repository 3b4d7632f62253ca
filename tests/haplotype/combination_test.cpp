#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "genotype_fixture.h"
#include "haplotype/combination.h"
#include "haplotype/setup_EM.h"
#include "test_support.h"

namespace {
using pair_list = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Packs the subjects over all their loci and enumerates their pairs (as codes).
std::unique_ptr<estimate_set> enumerate(const std::vector<fixture_subject>& subjects) {
  auto data = make_genotypes(subjects);
  auto set = alloc_estimate_set();
  set->locus_count = data->locus_count;
  for (int j = 0; j < data->locus_count; j++) set->locus.push_back(j);
  setup_EM(*data, *set, 0);
  combination(*set);
  return set;
}

// A death test matches standard error: the child writes its report there.
void report_to_stderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

pair_list pairs_of(const packed_genotype& genotype) {
  pair_list pairs;
  for (int i = 0; i < genotype.diplotype_count; i++) {
    pairs.push_back({genotype.diplotypes[i].first, genotype.diplotypes[i].second});
  }
  return pairs;
}
}  // namespace

TEST(Combination, PhasesAndCompletionsInOrder) {
  struct enumeration_case {
    const char* row;
    pair_list pairs;
  };
  const enumeration_case cases[] = {
      {"1/1 0/0 1/1", {{5, 5}}},
      {"0/1 0/1 0/1", {{0, 7}, {1, 6}, {2, 5}, {3, 4}}},
      {"0/1 1/1 0/1", {{2, 7}, {3, 6}}},
      {"0/1 */*", {{0, 2}, {0, 3}, {1, 2}, {1, 3}}},
      {"0/1 1/*", {{0, 3}, {1, 2}, {1, 3}}},
      {"0/* 0/0", {{0, 0}, {0, 2}}},
      {"*/* 1/*", {{0, 1}, {1, 1}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}},
      // The lowest missing bit turns fastest: completions of loci 2 and 1 (bits 0 and 1).
      {"0/0 0/* 0/*", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 2}}},
  };
  for (const enumeration_case& c : cases) {
    SCOPED_TRACE(c.row);
    auto set = enumerate({{1, c.row}});
    ASSERT_EQ(set->genotype_count, 1);
    EXPECT_EQ(pairs_of(set->genotype[0]), c.pairs);
    EXPECT_EQ(set->diplotype_total, static_cast<int>(c.pairs.size()));
  }
}

TEST(Combination, PointersTotalsAndLargestCount) {
  auto set = enumerate({{1, "0/1 0/1 0/1"}, {1, "0/0 0/0 0/0"}, {0, "0/1 */* 0/0"}});
  ASSERT_EQ(set->genotype_count, 3);
  EXPECT_EQ(set->diplotype_total, 4 + 1 + 4);
  EXPECT_EQ(set->max_diplotypes, 4);
  EXPECT_EQ(set->genotype[0].diplotypes, set->combination.data());
  EXPECT_EQ(set->genotype[1].diplotypes, set->combination.data() + 4);
  EXPECT_EQ(set->genotype[2].diplotypes, set->combination.data() + 5);
  EXPECT_EQ(pairs_of(set->genotype[2]), (pair_list{{0, 4}, {0, 6}, {2, 4}, {2, 6}}));
}

TEST(SetGenotype, OdometerEndsAndRestartsAtZeroCount) {
  packed_genotype genotype;
  genotype.low_alleles = 0;
  genotype.high_alleles = 0;
  genotype.missing_mask = 5;         // loci in bits 0 and 2
  genotype.double_missing_mask = 4;  // bit 2 misses both alleles
  const std::uint32_t bit[] = {1, 2, 4};
  int odometer[3];
  std::uint32_t low = 0, het = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  while (set_genotype(genotype, 3, bit, odometer, 3, &low, &het)) {
    seen.push_back({low, het});
    genotype.diplotype_count++;
  }
  // bit 0 takes 0/0, 0/1; bit 2 takes 0/0, 0/1, 1/1
  EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                      {0, 0}, {0, 1}, {0, 4}, {0, 5}, {4, 0}, {4, 1}}));
  genotype.diplotype_count = 0;
  ASSERT_TRUE(set_genotype(genotype, 3, bit, odometer, 3, &low, &het));
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(het, 0u);
}

TEST(AllHaplotype, DistinctSortedCodesAndIndices) {
  auto set = alloc_estimate_set();
  set->combination = {{5, 0}, {5, 3}};
  set->diplotype_total = 2;
  set->genotype_count = 1;
  set->genotype.resize(1);
  set->genotype[0].diplotype_count = 2;
  set->genotype[0].diplotypes = set->combination.data();
  all_haplotype(*set);
  EXPECT_EQ(set->haplotype, (std::vector<std::uint32_t>{0, 3, 5}));
  EXPECT_EQ(set->haplotype_count, 3);
  EXPECT_EQ(pairs_of(set->genotype[0]), (pair_list{{2, 0}, {2, 1}}));
  ASSERT_EQ(set->genotype[0].member_count, 3);
  EXPECT_EQ(std::vector<int>(set->genotype[0].member_haplotypes, set->genotype[0].member_haplotypes + 3),
            (std::vector<int>{0, 1, 2}));
}

// Each genotype's distinct haplotypes in ascending index order, as the EM step walks them: the
// phases of a fully typed genotype (firsts in pair order, then seconds in reverse pair order), the
// single haplotype of a homozygous genotype, or the member list of a genotype with missing alleles.
TEST(AllHaplotype, MemberListsHoldEachGenotypesHaplotypes) {
  auto set = enumerate({{1, "0/1 0/1 0/1"}, {1, "1/1 0/0 1/1"}, {0, "0/1 */* 1/*"}, {1, "0/1 0/0 0/0"}});
  all_haplotype(*set);
  const std::uint8_t layouts[] = {PAIRS_PHASES, PAIRS_HOMOZYGOUS, PAIRS_UNKNOWN, PAIRS_PHASES};
  for (int g = 0; g < set->genotype_count; g++) {
    const packed_genotype& genotype = set->genotype[g];
    std::vector<int> expected;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      expected.push_back(static_cast<int>(genotype.diplotypes[i].first));
      expected.push_back(static_cast<int>(genotype.diplotypes[i].second));
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(genotype.layout, layouts[g]) << g;
    std::vector<int> walked;
    if (genotype.layout == PAIRS_PHASES) {
      for (int i = 0; i < genotype.diplotype_count; i++) walked.push_back(static_cast<int>(genotype.diplotypes[i].first));
      for (int i = genotype.diplotype_count - 1; i >= 0; i--)
        walked.push_back(static_cast<int>(genotype.diplotypes[i].second));
      EXPECT_EQ(genotype.member_haplotypes, nullptr);
    } else if (genotype.layout == PAIRS_HOMOZYGOUS) {
      walked.push_back(static_cast<int>(genotype.diplotypes[0].first));
    } else {
      walked.assign(genotype.member_haplotypes, genotype.member_haplotypes + genotype.member_count);
    }
    EXPECT_EQ(walked, expected) << g;
  }
  // Codes in ascending order, every code used by a pair.
  for (int h = 1; h < set->haplotype_count; h++) EXPECT_LT(set->haplotype[h - 1], set->haplotype[h]);
}

TEST(SetDiplotypeClass, TargetFlagsPerHaplotypeOfEachPair) {
  auto set = enumerate({{1, "0/1 0/1"}, {1, "1/1 0/1"}});
  all_haplotype(*set);
  // No target: every haplotype matches.
  set_diplotype_class(*set);
  ASSERT_EQ(static_cast<int>(set->diplotype_class.size()), set->diplotype_total);
  for (const diplotype_class_entry& c : set->diplotype_class) {
    EXPECT_EQ(c.first_is_target, 1);
    EXPECT_EQ(c.second_is_target, 1);
  }
  // Target: allele 1 at the first locus (mask 2, pattern 2). Pairs in codes:
  // genotype 0: (0,3), (1,2); genotype 1: (2,3).
  set->diplotype_class[0].diplotype_class = 7;
  set->target_mask = 2;
  set->target_pattern = 2;
  set_diplotype_class(*set);
  std::vector<std::pair<int, int>> flags;
  for (int g = 0; g < set->genotype_count; g++) {
    const packed_genotype& genotype = set->genotype[g];
    EXPECT_EQ(genotype.classes, set->diplotype_class.data() + (genotype.diplotypes - set->combination.data()));
    for (int i = 0; i < genotype.diplotype_count; i++) {
      flags.push_back({genotype.classes[i].first_is_target, genotype.classes[i].second_is_target});
    }
  }
  EXPECT_EQ(flags, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}, {1, 1}}));
  EXPECT_EQ(set->diplotype_class[0].diplotype_class, 7);  // bytes 2 and 3 are left alone
}

// 2^31 phases for one genotype cannot be counted in the int totals of the program: the run ends
// with the table's out-of-memory message instead of overflowing. So does a subject missing all
// 32 loci, whose (4^32 + 2^32) / 2 pairs come from 3^32 completions that are never walked.
TEST(CombinationDeathTest, TableBeyondIntRangeEndsTheRun) {
  struct too_large {
    std::uint32_t high, missing, double_missing;
    const char* message;
  };
  const too_large cases[] = {
      {0xffffffffU, 0, 0,
       "\\*\\*\\* Haplotype combination table was not allocated: 2147483648 haplotype pairs compatible with the "
       "genotypes \\(17179869184 bytes\\), more than the 2147483647 the program can index\\."},
      {0, 0xffffffffU, 0xffffffffU,
       "\\*\\*\\* Haplotype combination table was not allocated: 9223372039002259456 haplotype pairs"},
  };
  for (const too_large& c : cases) {
    EXPECT_EXIT(
        {
          report_to_stderr();
          auto set = alloc_estimate_set();
          set->locus_count = 32;
          set->genotype_count = 1;
          set->genotype.resize(1);
          set->genotype[0].low_alleles = 0;
          set->genotype[0].high_alleles = c.high;
          set->genotype[0].missing_mask = c.missing;
          set->genotype[0].double_missing_mask = c.double_missing;
          combination(*set);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

// The pair count from the bit words against a walk of every completion (set_genotype) adding
// 2^(k-1) phases for k heterozygous loci, over random genotypes of 7 loci: typed, missing one or
// both alleles, and words the packing never makes (a higher allele set at a missing locus) whose
// completions repeat. Each well-formed genotype's pairs hold exactly its span of haplotypes.
TEST(Combination, PairCountFromTheBitWordsMatchesTheCompletions) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return state >> 8;
  };
  const std::uint32_t bit[7] = {1, 2, 4, 8, 16, 32, 64};
  for (int trial = 0; trial < 400; trial++) {
    packed_genotype genotype;
    const std::uint32_t missing = next() & next() & 0x7f;
    genotype.missing_mask = missing;
    genotype.double_missing_mask = missing & next();
    genotype.low_alleles = next() & 0x7f & ~genotype.double_missing_mask;
    genotype.high_alleles = (genotype.low_alleles | next()) & 0x7f;
    const bool well_formed = trial % 2 == 0;
    if (well_formed) {
      genotype.high_alleles &= ~missing;  // as the packing writes them
      genotype.low_alleles &= ~genotype.double_missing_mask;
    }
    SCOPED_TRACE(testing::Message() << "low " << genotype.low_alleles << " high " << genotype.high_alleles
                                    << " missing " << missing << " double " << genotype.double_missing_mask);
    int odometer[7];
    std::uint32_t low = 0, het = 0;
    long long walked = 0;
    while (set_genotype(genotype, 7, bit, odometer, 7, &low, &het)) {
      const int k = __builtin_popcount(het);
      walked += k == 0 ? 1 : 1LL << (k - 1);
      genotype.diplotype_count++;
    }
    genotype.diplotype_count = 0;
    EXPECT_EQ(compatible_pair_count(genotype), static_cast<double>(walked));
    if (!well_formed) continue;
    auto set = alloc_estimate_set();
    set->locus_count = 7;
    set->genotype_count = 1;
    set->genotype.push_back(genotype);
    combination(*set);
    all_haplotype(*set);
    EXPECT_EQ(set->diplotype_total, walked);
    EXPECT_EQ(static_cast<double>(set->haplotype_count), haplotype_span(genotype));
  }
}
