#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "haplotype_set/haplotype_set_fixture.h"
#include "numeric/random.h"
#include "test_support.h"

namespace {
// The plain recursive search over drop sets, kept as the reference for omit_redundant_locus.
int reference_omit(int U, const unsigned char allele[][MAX_LOCI], unsigned char* c, int k, int s) {
  int best = k;
  std::vector<unsigned char> remembered;
  bool has_remembered = false;
  if (k <= s) return k;
  for (int d = s; d < k; d++) {
    std::vector<unsigned char> shorter;
    for (int q = 0; q < k; q++) {
      if (q != d) shorter.push_back(c[q]);
    }
    std::set<std::vector<unsigned char>> words;
    for (int h = 0; h < U; h++) {
      std::vector<unsigned char> word;
      for (unsigned char j : shorter) word.push_back(allele[h][j]);
      words.insert(word);
    }
    if (U == 1 || static_cast<int>(words.size()) == U) {
      int r = reference_omit(U, allele, shorter.data(), k - 1, d);
      if (r < best) {
        best = r;
        remembered.assign(shorter.begin(), shorter.begin() + r);
        has_remembered = true;
      }
    }
  }
  if (has_remembered) std::copy(remembered.begin(), remembered.end(), c);
  return best;
}

int random_below(int n) { return std::min(n - 1, static_cast<int>(random_number() * n)); }

std::string htsnp_report(haplotype_fixture& f, haplotype_set& haplotypes) {
  return capture_stdout([&] { get_htSNP_loci(f.data, f.set, haplotypes, f.option); });
}
}  // namespace

// Common haplotypes 000, 011, 101: every two loci tell them apart, so one locus goes, and it is
// the least polymorphic one (largest major allele frequency).
TEST(HtSNPSelection, DropsTheLeastPolymorphicRedundantLocus) {
  struct drop_case {
    double frequency[3];
    std::vector<int> htsnp;
    std::uint32_t mask;
    const char* final_line;
  };
  const std::vector<drop_case> cases = {
      {{0.6, 0.7, 0.8}, {0, 1}, 6, "\nFinal htSNP loci : 1 2\n"},
      {{0.8, 0.7, 0.6}, {1, 2}, 3, "\nFinal htSNP loci : 2 3\n"},
      {{0.7, 0.8, 0.6}, {0, 2}, 5, "\nFinal htSNP loci : 1 3\n"},
  };
  for (const drop_case& c : cases) {
    SCOPED_TRACE(c.final_line);
    haplotype_fixture f = make_fixture(
        {{"A", "G", c.frequency[0]}, {"C", "T", c.frequency[1]}, {"G", "T", c.frequency[2]}}, {0, 1, 2},
        {"000", "011", "101"}, {0.5, 0.3, 0.2});
    haplotype_set haplotypes;
    std::string out = htsnp_report(f, haplotypes);
    EXPECT_EQ(out, std::string("\nhtSNP defined by haplotype  \n"
                               "  locus  locus pattern\n"
                               "      1  AAG : informative\n"
                               "      2  CTC : informative\n"
                               "      3  GTT : informative\n") +
                       c.final_line);
    EXPECT_EQ(haplotypes.htsnp_count, 2);
    EXPECT_EQ(haplotypes.htsnp, c.htsnp);
    EXPECT_EQ(haplotypes.htsnp_mask, c.mask);
  }
}

// Loci 1 and 2 have complementary patterns over the four common haplotypes; locus 2 represents
// the pair only when its major allele frequency is strictly smaller. Locus 4 is monomorphic among
// the common haplotypes; locus 3 of the file is not selected, so the numbers skip it.
TEST(HtSNPSelection, ComplementaryLociAndNotInformativeLocus) {
  struct representative_case {
    double frequency2;
    const char* line1;
    const char* line2;
    std::vector<int> htsnp;
    const char* final_line;
  };
  const std::vector<representative_case> cases = {
      {0.6, " : informative\n", " : same as locus 1\n", {0, 2}, "\nFinal htSNP loci : 1 4\n"},
      {0.65, " : informative\n", " : same as locus 1\n", {0, 2}, "\nFinal htSNP loci : 1 4\n"},
      {0.55, " : same as locus 2\n", " : informative\n", {1, 2}, "\nFinal htSNP loci : 2 4\n"},
  };
  for (const representative_case& c : cases) {
    SCOPED_TRACE(c.frequency2);
    haplotype_fixture f = make_fixture(
        {{"A", "G", 0.6}, {"C", "T", c.frequency2}, {"A", "T", 0.5}, {"G", "T", 0.5}, {"C", "A", 0.97}},
        {0, 1, 3, 4}, {"0100", "1000", "1010", "0110"}, {0.4, 0.3, 0.2, 0.1});
    haplotype_set haplotypes;
    std::string out = htsnp_report(f, haplotypes);
    EXPECT_EQ(out, std::string("\nhtSNP defined by haplotype  \n"
                               "  locus  locus pattern\n"
                               "      1  AGGA") +
                       c.line1 + "      2  TCCT" + c.line2 +
                       "      4  GGTT : informative\n"
                       "      5  CCCC : not informative\n" +
                       c.final_line);
    EXPECT_EQ(haplotypes.htsnp, c.htsnp);
  }
}

// Locus 3 takes over the group opened by locus 1 and is listed once, in locus 1's place, before
// locus 2. With equal frequencies that place decides which candidate the sort puts first, and
// so which of them is dropped: candidates 3, 2, 4 sort to 2, 3, 4 and locus 2 goes.
TEST(HtSNPSelection, TakenOverGroupIsListedInItsOpenersPlace) {
  haplotype_fixture f =
      make_fixture({{"A", "G", 0.7}, {"C", "T", 0.6}, {"G", "T", 0.6}, {"A", "C", 0.5}}, {0, 1, 2, 3},
                   {"0001", "0100", "1010"}, {0.5, 0.3, 0.2});
  haplotype_set haplotypes;
  std::string out = htsnp_report(f, haplotypes);
  EXPECT_EQ(out,
            "\nhtSNP defined by haplotype  \n"
            "  locus  locus pattern\n"
            "      1  AAG : same as locus 3\n"
            "      2  CTC : informative\n"
            "      3  GGT : informative\n"
            "      4  CAA : informative\n"
            "\nFinal htSNP loci : 3 4\n");
  EXPECT_EQ(haplotypes.htsnp, (std::vector<int>{2, 3}));
  EXPECT_EQ(haplotypes.htsnp_mask, 3U);
}

// A group of three (locus 3 complementary to loci 1 and 2): the most polymorphic member
// represents it and every other member points to it, the opener included; on a tie the earlier
// locus stays the representative.
TEST(HtSNPSelection, GroupOfThreeRepointsToItsMostPolymorphicMember) {
  struct group_case {
    double frequency2;
    const char* lines;
    const char* final_line;
  };
  const std::vector<group_case> cases = {
      {0.7,
       "      1  AGA : same as locus 3\n"
       "      2  CTC : same as locus 3\n"
       "      3  TGT : informative\n",
       "\nFinal htSNP loci : 3 4\n"},
      {0.6,
       "      1  AGA : same as locus 2\n"
       "      2  CTC : informative\n"
       "      3  TGT : same as locus 2\n",
       "\nFinal htSNP loci : 2 4\n"},
  };
  for (const group_case& c : cases) {
    SCOPED_TRACE(c.frequency2);
    haplotype_fixture f = make_fixture({{"A", "G", 0.8}, {"C", "T", c.frequency2}, {"G", "T", 0.6}, {"A", "C", 0.6}},
                                       {0, 1, 2, 3}, {"0010", "1100", "0011"}, {0.5, 0.3, 0.2});
    haplotype_set haplotypes;
    std::string out = htsnp_report(f, haplotypes);
    EXPECT_EQ(out, std::string("\nhtSNP defined by haplotype  \n"
                               "  locus  locus pattern\n") +
                       c.lines + "      4  AAC : informative\n" + c.final_line);
  }
}

TEST(HtSNPSelection, SingleCommonHaplotypeHasNoHtSNP) {
  haplotype_fixture f = make_fixture({{"A", "G", 0.9}, {"C", "T", 0.8}}, {0, 1}, {"01"}, {0.9});
  haplotype_set haplotypes;
  std::string out = htsnp_report(f, haplotypes);
  EXPECT_EQ(out,
            "\nhtSNP defined by haplotype  \n"
            "  locus  locus pattern\n"
            "      1  A : not informative\n"
            "      2  T : not informative\n"
            "\nFinal htSNP loci :\n");
  EXPECT_EQ(haplotypes.htsnp_count, 0);
  EXPECT_EQ(haplotypes.htsnp_mask, 0U);
  EXPECT_TRUE(haplotypes.htsnp.empty());
}

TEST(HtSNPSelection, SilentWithoutFullReport) {
  haplotype_fixture f = make_fixture({{"A", "G", 0.6}, {"C", "T", 0.7}, {"G", "T", 0.8}}, {0, 1, 2},
                                     {"000", "011", "101"});
  f.option.full_report = 0;
  haplotype_set haplotypes;
  EXPECT_EQ(htsnp_report(f, haplotypes), "");
  EXPECT_EQ(haplotypes.htsnp, (std::vector<int>{0, 1}));
  f.option.select_htSNP = {2};
  f.option.select_htSNP_count = 1;
  EXPECT_EQ(capture_stdout([&] { set_htSNP_loci(f.set, haplotypes, f.option); }), "");
}

TEST(HtSNPSelection, ListedLoci) {
  struct listed_case {
    std::vector<int> listed;
    std::vector<int> htsnp;
    std::uint32_t mask;
    const char* line;
  };
  const std::vector<listed_case> cases = {
      {{3, 1, 3}, {0, 2}, 10, "\nSpecified htSNP loci : 1 3\n"},
      {{7, 0, 4, -1}, {3}, 1, "\nSpecified htSNP loci : 4\n"},  // unselected numbers are ignored
      {{9}, {}, 0, "\nSpecified htSNP loci :\n"},
  };
  for (const listed_case& c : cases) {
    SCOPED_TRACE(c.line);
    haplotype_fixture f = make_fixture({{"A", "G", 0.6}, {"C", "T", 0.7}, {"G", "T", 0.8}, {"A", "C", 0.9}},
                                       {0, 1, 2, 3}, {"0000", "1111"});
    f.option.select_htSNP = c.listed;
    f.option.select_htSNP_count = static_cast<int>(c.listed.size());
    haplotype_set haplotypes;
    std::string out = capture_stdout([&] { set_htSNP_loci(f.set, haplotypes, f.option); });
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(haplotypes.htsnp, c.htsnp);
    EXPECT_EQ(haplotypes.htsnp_count, static_cast<int>(c.htsnp.size()));
    EXPECT_EQ(haplotypes.htsnp_mask, c.mask);
  }
}

// The pruned search must return exactly what the plain recursion returns: the same size and the
// same subset in the same order, for any start position.
TEST(OmitRedundantLocus, MatchesThePlainRecursion) {
  set_random_seed(20240611);
  for (int trial = 0; trial < 800; trial++) {
    const int U = 1 + random_below(trial % 3 == 0 ? 6 : trial % 5 == 4 ? 12 : 20);
    const int k = random_below(15);
    const int L = std::max(k, 1 + random_below(MAX_LOCI));
    unsigned char allele[MAX_COMMON_HAPLOTYPES][MAX_LOCI] = {};
    // Some cases draw alleles at random; others make rare alleles, copy loci, or take the loci
    // from the clades of a random tree (no recombination), so that some candidate lists do not
    // separate the haplotypes at all and many subsets tie.
    const int style = trial % 5;
    std::vector<std::uint32_t> clades;
    if (style == 4) {
      std::vector<std::uint32_t> active;
      for (int s = 0; s < U; s++) active.push_back(1U << s);
      while (active.size() > 1) {
        const std::uint32_t first = active[random_below(static_cast<int>(active.size()))];
        active.erase(std::find(active.begin(), active.end(), first));
        const std::uint32_t second = active[random_below(static_cast<int>(active.size()))];
        active.erase(std::find(active.begin(), active.end(), second));
        clades.push_back(first);
        clades.push_back(second);
        active.push_back(first | second);
      }
    }
    for (int j = 0; j < L; j++) {
      const int copy = style == 3 && j > 0 && random_number() < 0.3 ? random_below(j) : -1;
      const std::uint32_t clade = clades.empty() ? 0 : clades[random_below(static_cast<int>(clades.size()))];
      for (int s = 0; s < U; s++) {
        if (copy >= 0) {
          allele[s][j] = allele[s][copy];
        } else if (style == 4) {
          allele[s][j] = (clade >> s & 1U) != 0 ? 1 : 0;
        } else if (style == 1) {
          allele[s][j] = random_number() < 0.15 ? 1 : 0;
        } else {
          allele[s][j] = random_number() < 0.5 ? 1 : 0;
        }
      }
    }
    std::vector<unsigned char> positions(L);
    for (int j = 0; j < L; j++) positions[j] = static_cast<unsigned char>(j);
    for (int j = L - 1; j > 0; j--) std::swap(positions[j], positions[random_below(j + 1)]);
    std::vector<unsigned char> fast(positions.begin(), positions.begin() + k);
    std::vector<unsigned char> plain = fast;
    const int start = trial % 5 == 0 ? random_below(k + 2) : 0;
    estimate_set set;
    set.nonzero_count = U;
    set.locus_count = L;
    const int expected = reference_omit(U, allele, plain.data(), k, start);
    const int got = omit_redundant_locus(set, allele, fast.data(), k, start);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(got, expected);
    ASSERT_EQ(fast, plain);
  }
}

// A candidate list that cannot separate the haplotypes is left as it is; with one haplotype
// every candidate goes.
TEST(OmitRedundantLocus, UnseparableListAndSingleHaplotype) {
  unsigned char allele[MAX_COMMON_HAPLOTYPES][MAX_LOCI] = {{0, 1, 0}, {0, 1, 0}, {1, 0, 1}};
  estimate_set set;
  set.nonzero_count = 3;
  set.locus_count = 3;
  unsigned char list[] = {2, 0, 1};
  EXPECT_EQ(omit_redundant_locus(set, allele, list, 3, 0), 3);
  EXPECT_EQ(std::vector<unsigned char>(list, list + 3), (std::vector<unsigned char>{2, 0, 1}));
  set.nonzero_count = 1;
  EXPECT_EQ(omit_redundant_locus(set, allele, list, 3, 0), 0);
  set.nonzero_count = 2;  // haplotypes 0 and 1 are identical: nothing can be dropped
  EXPECT_EQ(omit_redundant_locus(set, allele, list, 3, 0), 3);
}
