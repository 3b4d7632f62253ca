#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "haplotype_set/haplotype_set_fixture.h"
#include "numeric/random.h"
#include "test_support.h"

namespace {
struct group_row {
  std::uint32_t pattern;
  std::uint32_t mask;
  std::uint32_t members;
  bool operator==(const group_row&) const = default;
};

std::vector<group_row> rows_of(const haplotype_set& haplotypes) {
  std::vector<group_row> rows;
  for (int g = 0; g < haplotypes.group_count; g++) {
    rows.push_back({haplotypes.group[g].pattern, haplotypes.group[g].mask, haplotypes.group[g].members});
  }
  return rows;
}

void PrintTo(const group_row& row, std::ostream* os) {
  *os << "{" << row.pattern << ", " << row.mask << ", " << row.members << "}";
}

// The four passes as a plain walk through every value of the counters, kept as the reference for
// find_set_of_haplotype_set.
std::vector<group_row> plain_groups(const std::vector<std::uint32_t>& codes, int L, const std::vector<int>& htsnp) {
  std::vector<group_row> table;
  const int H = static_cast<int>(htsnp.size());
  std::uint32_t htsnp_mask = 0;
  std::vector<std::uint32_t> bit;
  for (int p : htsnp) {
    bit.push_back(1U << (L - 1 - p));
    htsnp_mask |= bit.back();
  }
  auto offer = [&](std::uint32_t pattern, std::uint32_t mask, bool pattern_check) {
    std::uint32_t members = 0;
    for (std::size_t i = 0; i < codes.size(); i++) {
      if ((codes[i] & mask) == pattern) members |= 1U << i;
    }
    if (members == 0) return;
    for (const group_row& g : table) {
      if (pattern_check ? (g.pattern == pattern && g.mask == mask) : g.members == members) return;
    }
    table.push_back({pattern, mask, members});
  };
  const std::uint32_t all_loci = L == 32 ? 0xffffffffU : (1U << L) - 1U;
  for (std::uint32_t code : codes) offer(code, all_loci, false);
  std::vector<int> digit(H + 1, 0);
  for (long long v = 0; v < (1LL << H); v++) {
    std::uint32_t pattern = 0;
    for (int j = 0; j < H; j++) pattern |= digit[j] == 1 ? bit[j] : 0;
    offer(pattern, htsnp_mask, true);
    count_up_haplotype_set(H, 2, digit.data());
  }
  for (int j = 0; j < H; j++) {
    offer(bit[j], bit[j], false);
    offer(0, bit[j], false);
  }
  long long last = 1;
  for (int j = 0; j < H; j++) last *= 3;
  std::fill(digit.begin(), digit.end(), 0);
  digit[0] = 2;
  for (long long v = 2; v <= last - 2; v++) {
    std::uint32_t pattern = 0;
    std::uint32_t mask = htsnp_mask;
    for (int j = 0; j < H; j++) {
      if (digit[j] == 1) pattern |= bit[j];
      if (digit[j] == 2) mask &= ~bit[j];
    }
    offer(pattern, mask, false);
    count_up_haplotype_set(H, 3, digit.data());
  }
  return table;
}

const std::vector<locus_spec> three_loci = {{"A", "G", 0.6}, {"C", "T", 0.7}, {"G", "T", 0.8}};

haplotype_set with_htsnps(const std::vector<int>& positions, int L) {
  haplotype_set haplotypes;
  haplotypes.htsnp = positions;
  haplotypes.htsnp_count = static_cast<int>(positions.size());
  for (int p : positions) haplotypes.htsnp_mask |= 1U << (L - 1 - p);
  return haplotypes;
}
}  // namespace

// Common haplotypes 000, 011, 101 with htSNPs at loci 1 and 2: the three singles, the htSNP
// patterns 00, 10 and 01 (11 has no member), then locus 1 allele 0 and locus 2 allele 0.
TEST(HaplotypeSets, WorkedExampleGivesEightGroups) {
  haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {"000", "011", "101"});
  haplotype_set haplotypes = with_htsnps({0, 1}, 3);
  EXPECT_EQ(find_set_of_haplotype_set(f.data, f.set, haplotypes), 0);
  EXPECT_EQ(rows_of(haplotypes), (std::vector<group_row>{{0, 7, 1},
                                                        {3, 7, 2},
                                                        {5, 7, 4},
                                                        {0, 6, 1},
                                                        {4, 6, 4},
                                                        {2, 6, 2},
                                                        {0, 4, 3},
                                                        {0, 2, 5}}));
  EXPECT_EQ(haplotypes.group.size(), 8U);  // shrunk to the groups stored
}

TEST(HaplotypeSets, WithoutHtSNPsTheSinglesAndOneGroupOfAll) {
  haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {"000", "011", "101", "111"});
  haplotype_set haplotypes = with_htsnps({}, 3);
  find_set_of_haplotype_set(f.data, f.set, haplotypes);
  EXPECT_EQ(rows_of(haplotypes), (std::vector<group_row>{{0, 7, 1}, {3, 7, 2}, {5, 7, 4}, {7, 7, 8}, {0, 0, 15}}));
}

// Group tables of random cases, checked against tests/tools/haplotype_set_reference.py (an
// independent implementation of the four passes). The last case stores more than 1024 groups.
TEST(HaplotypeSets, MatchIndependentReference) {
  std::ifstream in(std::string(HAPLOTRAIT_TEST_DATA) + "/haplotype_set_reference/cases.txt");
  ASSERT_TRUE(in.good());
  std::string word;
  int cases = 0;
  while (in >> word) {
    ASSERT_EQ(word, "case");
    int U, L, H;
    in >> U >> L >> H >> word;
    std::vector<std::uint32_t> codes(U);
    for (auto& code : codes) in >> code;
    in >> word;
    std::vector<int> htsnp(H);
    for (auto& p : htsnp) in >> p;
    int count;
    in >> word >> count;
    std::vector<group_row> expected(count);
    for (auto& row : expected) in >> row.pattern >> row.mask >> row.members;
    ASSERT_FALSE(in.fail());

    std::vector<locus_spec> loci(L, {"A", "G", 0.6});
    std::vector<int> selected;
    for (int j = 0; j < L; j++) selected.push_back(j);
    haplotype_fixture f = make_fixture(loci, selected, {});
    f.set.haplotype = codes;
    f.set.nonzero_count = U;
    haplotype_set haplotypes = with_htsnps(htsnp, L);
    find_set_of_haplotype_set(f.data, f.set, haplotypes);
    SCOPED_TRACE("case " + std::to_string(cases + 1));
    EXPECT_EQ(rows_of(haplotypes), expected);
    EXPECT_EQ(haplotypes.group.size(), static_cast<std::size_t>(count));
    cases++;
  }
  EXPECT_EQ(cases, 15);
}

// The pruned walk must store the same groups in the same order as the plain walk through every
// counter value, whatever the shape of the haplotypes.
TEST(HaplotypeSets, MatchThePlainWalk) {
  set_random_seed(3141);
  for (int trial = 0; trial < 300; trial++) {
    const int L = 1 + std::min(11, static_cast<int>(random_number() * 12));
    const int U = 1 + std::min((1 << std::min(L, 5)) - 1, static_cast<int>(random_number() * 32));
    std::vector<std::uint32_t> codes;
    while (static_cast<int>(codes.size()) < U) {
      std::uint32_t code = 0;
      for (int j = 0; j < L; j++) code = (code << 1) | (random_number() < (trial % 2 ? 0.5 : 0.2) ? 1U : 0U);
      if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    std::vector<int> htsnp;
    for (int j = 0; j < L; j++) {
      if (random_number() < 0.7) htsnp.push_back(j);
    }
    std::vector<locus_spec> loci(L, {"A", "G", 0.6});
    std::vector<int> selected;
    for (int j = 0; j < L; j++) selected.push_back(j);
    haplotype_fixture f = make_fixture(loci, selected, {});
    f.set.haplotype = codes;
    f.set.nonzero_count = U;
    haplotype_set haplotypes = with_htsnps(htsnp, L);
    find_set_of_haplotype_set(f.data, f.set, haplotypes);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(rows_of(haplotypes), plain_groups(codes, L, htsnp));
  }
}

TEST(HaplotypeSets, RegisterRefusesRepeats) {
  haplotype_set haplotypes;
  int capacity = 2;
  haplotypes.group.resize(2);
  haplotype_group candidate;
  candidate.pattern = 1;
  candidate.mask = 3;
  candidate.members = 5;
  EXPECT_EQ(register_haplotype_set(haplotypes, candidate, capacity), 1);
  candidate.pattern = 2;  // other pattern, same members
  EXPECT_EQ(register_haplotype_set(haplotypes, candidate, capacity), 0);
  EXPECT_EQ(register_haplotype_set_with_patterncheck(haplotypes, candidate, capacity), 1);
  // The count reached the capacity: the table grew by 1024, keeping the stored groups.
  EXPECT_EQ(capacity, 1026);
  EXPECT_EQ(haplotypes.group.size(), 1026U);
  candidate.members = 6;  // same pattern and mask, other members
  EXPECT_EQ(register_haplotype_set_with_patterncheck(haplotypes, candidate, capacity), 0);
  EXPECT_EQ(register_haplotype_set(haplotypes, candidate, capacity), 1);
  EXPECT_EQ(rows_of(haplotypes), (std::vector<group_row>{{1, 3, 5}, {2, 3, 5}, {2, 3, 6}}));
  // The candidate may be built in the slot after the last group.
  haplotype_group& slot = haplotypes.group[haplotypes.group_count];
  slot.pattern = 0;
  slot.mask = 0;
  slot.members = 7;
  EXPECT_EQ(register_haplotype_set(haplotypes, slot, capacity), 1);
  EXPECT_EQ(haplotypes.group_count, 4);
  EXPECT_EQ(haplotypes.group[3].members, 7U);
}

TEST(HaplotypeSets, CountUpCarries) {
  int digit[3] = {1, 2, 0};
  count_up_haplotype_set(3, 3, digit);  // 1 + 2*3 + 1 = 8 = 2 + 2*3
  EXPECT_EQ(std::vector<int>(digit, digit + 3), (std::vector<int>{2, 2, 0}));
  count_up_haplotype_set(3, 3, digit);  // 9 = 0 + 0*3 + 1*9
  EXPECT_EQ(std::vector<int>(digit, digit + 3), (std::vector<int>{0, 0, 1}));
  int top[2] = {1, 1};
  EXPECT_EQ(count_up_haplotype_set(2, 2, top), 1);  // the last digit is never reset
  EXPECT_EQ(std::vector<int>(top, top + 2), (std::vector<int>{0, 2}));
  int untouched = 5;
  count_up_haplotype_set(0, 2, &untouched);  // no digits: nothing to count
  EXPECT_EQ(untouched, 5);
}

// Both reports of set_haplotype_set, written out by hand for the worked example with the
// htSNPs listed in the option file. Groups: 1-3 the singles, 4-6 the htSNP patterns 00, 10 and
// 01, 7 locus 1 allele A, 8 locus 2 allele C. A member line starts with 40 blanks; the filler
// after a group text is 33 - L = 30 blanks.
TEST(HaplotypeSets, ReportsOfTheWorkedExample) {
  haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {"000", "011", "101"}, {0.5, 0.3, 0.2});
  f.option.select_htSNP = {2, 1};
  f.option.select_htSNP_count = 2;
  f.option.test_of_haplotype_set = 1;
  std::unique_ptr<haplotype_set> haplotypes;
  std::string out = capture_stdout([&] { haplotypes = set_haplotype_set(f.data, f.set, f.option); });
  const std::string filler(30, ' ');
  const std::string indent(40, ' ');
  EXPECT_EQ(out, "\nSpecified htSNP loci : 1 2\n"
                 "\nHaplotype represented by htSNP\n"
                 "     No       p   sum p  haplotype\n"
                 "      1  0.5000  0.5000  ACG => AC*\n"
                 "      2  0.3000  0.8000  ATT => AT*\n"
                 "      3  0.2000  1.0000  GCT => GC*\n"
                 "\nInformation of SNP anchored haplotype set\n"
                 "  No.  haplotype set representation     member of haplotype set\n"
                 "    1  ACG" + filler + "AC* (ACG)\n"
                 "    2  ATT" + filler + "AT* (ATT)\n"
                 "    3  GCT" + filler + "GC* (GCT)\n"
                 "    4  AC*" + filler + "AC* (ACG)\n"
                 "    5  GC*" + filler + "GC* (GCT)\n"
                 "    6  AT*" + filler + "AT* (ATT)\n"
                 "    7  A**" + filler + "AC* (ACG)\n" + indent + "AT* (ATT)\n"
                 "    8  *C*" + filler + "AC* (ACG)\n" + indent + "GC* (GCT)\n");
  ASSERT_NE(haplotypes, nullptr);
  EXPECT_EQ(haplotypes->group_count, 8);
  EXPECT_EQ(haplotypes->htsnp, (std::vector<int>{0, 1}));
}

// The htSNPs chosen from the haplotypes drive the groups too; multi-character allele names keep
// the filler at 33 - L.
TEST(HaplotypeSets, ReportWithChosenHtSNPsAndLongAlleleNames) {
  haplotype_fixture f =
      make_fixture({{"A", "del", 0.6}, {"C", "T", 0.9}}, {0, 1}, {"00", "11"}, {0.62, 0.31});
  f.option.test_of_haplotype_set = 1;
  std::unique_ptr<haplotype_set> haplotypes;
  std::string out = capture_stdout([&] { haplotypes = set_haplotype_set(f.data, f.set, f.option); });
  const std::string filler(31, ' ');
  const std::string indent(40, ' ');
  // Loci 1 and 2 are the same pattern; locus 1 is the more polymorphic and stays. Groups: the
  // two singles (the htSNP patterns A* and del* repeat them but are stored with their own
  // pattern), then nothing new from the single htSNP alleles.
  EXPECT_EQ(out, "\nhtSNP defined by haplotype  \n"
                 "  locus  locus pattern\n"
                 "      1  Adel : informative\n"
                 "      2  CT : same as locus 1\n"
                 "\nFinal htSNP loci : 1\n"
                 "\nHaplotype represented by htSNP\n"
                 "     No       p   sum p  haplotype\n"
                 "      1  0.6200  0.6200  AC => A*\n"
                 "      2  0.3100  0.9300  delT => del*\n"
                 "\nInformation of SNP anchored haplotype set\n"
                 "  No.  haplotype set representation     member of haplotype set\n"
                 "    1  AC" + filler + "A* (AC)\n"
                 "    2  delT" + filler + "del* (delT)\n"
                 "    3  A*" + filler + "A* (AC)\n"
                 "    4  del*" + filler + "del* (delT)\n");
  EXPECT_EQ(haplotypes->group_count, 4);
}

TEST(HaplotypeSets, OnlyHtSNPsWithoutTheSetTestAndSilentWithoutFullReport) {
  haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {"000", "011", "101"}, {0.5, 0.3, 0.2});
  std::unique_ptr<haplotype_set> haplotypes;
  std::string out = capture_stdout([&] { haplotypes = set_haplotype_set(f.data, f.set, f.option); });
  EXPECT_EQ(out.find("Information of SNP anchored haplotype set"), std::string::npos);
  EXPECT_NE(out.find("\nHaplotype represented by htSNP\n"), std::string::npos);
  EXPECT_EQ(haplotypes->group_count, 0);
  EXPECT_TRUE(haplotypes->group.empty());
  EXPECT_EQ(haplotypes->htsnp_count, 2);

  f.option.full_report = 0;
  f.option.test_of_haplotype_set = 1;
  out = capture_stdout([&] { haplotypes = set_haplotype_set(f.data, f.set, f.option); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(haplotypes->group_count, 8);
}
