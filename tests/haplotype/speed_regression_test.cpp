// The fast packing, enumeration, EM and LD table against their straightforward versions
// (straightforward.h), bit for bit, on random cohorts from fixed seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "model/emp.h"
#include "model/emq.h"
#include "model/trait.h"
#include "genotype_fixture.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/setup_EM.h"
#include "analysis/ldmeasure.h"
#include "numeric/random.h"
#include "random_cohort.h"
#include "straightforward.h"
#include "test_support.h"

namespace {
struct cohort_case {
  int loci;
  int subjects;
  unsigned seed;
  double missing;
};

const cohort_case kCohorts[] = {
    {1, 40, 1, 0.05}, {2, 100, 2, 0.0}, {3, 80, 3, 0.1}, {5, 150, 4, 0.03},
    {8, 200, 5, 0.02}, {10, 150, 6, 0.04}, {12, 120, 7, 0.0}, {6, 60, 8, 0.3},
};
}  // namespace

TEST(SpeedRegression, PackingAndEnumerationMatchTheStraightforwardTables) {
  for (const cohort_case& c : kCohorts) {
    for (int threshold : {0, 1, 2, -1}) {
      SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << " threshold " << threshold);
      auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing);
      auto fast = fast_set(*data, all_loci(*data), threshold);
      if (data->effective_subject_count == 0) continue;
      std::vector<int> fast_index;
      for (const subject_data& s : data->subject) fast_index.push_back(s.packed_index);
      const int fast_effective = data->effective_subject_count;
      const int fast_unknown = data->phenotype_unknown_count;
      auto plain = straightforward::build(*data, all_loci(*data), threshold);

      ASSERT_EQ(fast->genotype_count, plain->genotype_count);
      for (int g = 0; g < plain->genotype_count; g++) {
        const packed_genotype& a = fast->genotype[g];
        const packed_genotype& b = plain->genotype[g];
        ASSERT_EQ(a.low_alleles, b.low_alleles) << g;
        ASSERT_EQ(a.high_alleles, b.high_alleles) << g;
        ASSERT_EQ(a.missing_mask, b.missing_mask) << g;
        ASSERT_EQ(a.double_missing_mask, b.double_missing_mask) << g;
        ASSERT_EQ(a.phenotype, b.phenotype) << g;
        ASSERT_TRUE(same_bits(a.subject_count, b.subject_count)) << g;
        ASSERT_EQ(a.diplotype_count, b.diplotype_count) << g;
        for (int p = 0; p < b.diplotype_count; p++) {
          ASSERT_EQ(a.diplotypes[p].first, b.diplotypes[p].first) << g << " pair " << p;
          ASSERT_EQ(a.diplotypes[p].second, b.diplotypes[p].second) << g << " pair " << p;
        }
      }
      for (int i = 0; i < data->subject_count; i++) ASSERT_EQ(fast_index[i], data->subject[i].packed_index) << i;
      EXPECT_EQ(fast_effective, data->effective_subject_count);
      EXPECT_EQ(fast_unknown, data->phenotype_unknown_count);
      EXPECT_TRUE(same_bits(fast->inverse_subjects, plain->inverse_subjects));
      EXPECT_TRUE(same_bits(fast->inverse_phenotyped, plain->inverse_phenotyped));
      EXPECT_EQ(fast->haplotype, plain->haplotype);
      EXPECT_EQ(fast->haplotype_count, plain->haplotype_count);
      EXPECT_EQ(fast->diplotype_total, plain->diplotype_total);
      EXPECT_EQ(fast->max_diplotypes, plain->max_diplotypes);
    }
  }
}

// Every start method, with the per-iteration trace, on cohorts with and without missing alleles:
// the same report lines, the same final and previous estimates and the same likelihood, bit for bit.
TEST(SpeedRegression, EMMatchesTheStraightforwardLoopBitForBit) {
  for (const cohort_case& c : kCohorts) {
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << " method " << method);
      auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing);
      auto fast = fast_set(*data, all_loci(*data), 0);
      auto plain = straightforward::build(*data, all_loci(*data), 0);
      option_data option;
      option.initialize = method;
      option.extra_message = 1;

      std::vector<double> old1, new1, work, old2, new2;
      double L1 = 0;
      set_random_seed(4242 + c.seed);
      const std::string text = capture_stdout([&] { L1 = EM_iteration(*fast, option, old1, new1, work, 1); });
      std::string expected;
      set_random_seed(4242 + c.seed);
      const double L2 = straightforward::em(*plain, option, old2, new2, 1, expected, random_number);
      EXPECT_EQ(text, expected);
      EXPECT_TRUE(same_bits(L1, L2));
      const std::size_t H = plain->haplotype_count;
      EXPECT_TRUE(same_bits(new1, new2, H));
      EXPECT_TRUE(same_bits(old1, old2, H));
      // The work array is handed back cleared, ready for the next caller.
      for (std::size_t h = 0; h < H; h++) ASSERT_EQ(work[h], 0.0);
    }
  }
}

// One step and the likelihoods from arbitrary frequencies, zeros included: a genotype whose pairs
// all have frequency 0 has the sum 0, which makes every next frequency undefined, as in the plain
// loop over all haplotypes.
TEST(SpeedRegression, SingleStepAndLikelihoodsFromArbitraryFrequencies) {
  for (const cohort_case& c : kCohorts) {
    auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing);
    auto fast = fast_set(*data, all_loci(*data), 0);
    auto plain = straightforward::build(*data, all_loci(*data), 0);
    const int H = plain->haplotype_count;
    std::mt19937 generator(c.seed * 31 + 7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (double zero_share : {0.0, 0.3, 1.0}) {
      SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << " zeros " << zero_share);
      std::vector<double> f(H);
      for (double& x : f) x = uniform(generator) < zero_share ? 0.0 : uniform(generator) / H;
      std::vector<double> next1, work, next2;
      Pop_frequency(*fast, f, next1, work);
      straightforward::pop_frequency(*plain, f, next2);
      EXPECT_TRUE(same_bits(next1, next2, H));
      EXPECT_TRUE(same_bits(Total_likelihood(*fast, f), straightforward::total_likelihood(*plain, f)));
      std::vector<double> per_genotype;
      const double total = Subject_likelihood(*fast, f, per_genotype);
      EXPECT_TRUE(same_bits(total, straightforward::total_likelihood(*plain, f)));
    }
  }
}

// The LD rows against packing both loci of every pair from the subjects' rows: cohorts with rare
// and common missing codes, loci whose most frequent genotype is not 0/0, one phenotype only,
// other phenotype codes, more than 64 subjects and fewer, and a locus holding a genotype byte
// outside the six codes (its pairs are packed the general way).
TEST(SpeedRegression, LDTableMatchesPackingEveryPairFromTheRows) {
  struct ld_case {
    cohort_case cohort;
    phenotype_mix mix;
    bool odd_byte;
  };
  const ld_case cases[] = {
      {{6, 150, 11, 0.03}, USUAL_CODES, false}, {{5, 90, 12, 0.2}, USUAL_CODES, false},
      {{4, 200, 13, 0.0}, ALL_AFFECTED, false}, {{6, 130, 14, 0.01}, ANY_CODES, false},
      {{5, 300, 15, 0.05}, USUAL_CODES, true},  {{7, 40, 16, 0.1}, USUAL_CODES, false},
      {{4, 700, 17, 0.002}, USUAL_CODES, false},
  };
  for (const ld_case& t : cases) {
    const cohort_case& c = t.cohort;
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << " method " << method);
      auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing, t.mix);
      // A byte with the missing allele in the low half is none of the six codes.
      if (t.odd_byte) data->subject[c.subjects / 2].genotype[1] = 0x12;
      option_data option;
      option.initialize = method;
      set_random_seed(77);
      const std::string text = capture_stdout([&] { estimate_LD_measure(*data, option); });
      set_random_seed(77);
      const std::string expected = "\nLoci pair linkage disequilibrium measure based on pair iteration\n"
                                   "     i     j       D      D'     r^2       Q     LRC Distance Entropy\n" +
                                   straightforward::ld_rows(*data, option, all_loci(*data), random_number);
      EXPECT_EQ(text, expected);

      // The packed table of every pair (entries, order, counts) and the EM's bits.
      set_random_seed(77);
      const std::vector<LD_pair_result> results = LD_pair_results(*data, option);
      set_random_seed(77);
      std::size_t k = 0;
      for (int a = 0; a < c.loci; a++) {
        for (int b = a + 1; b < c.loci; b++, k++) {
          SCOPED_TRACE(testing::Message() << "pair " << a + 1 << " " << b + 1);
          ASSERT_LT(k, results.size());
          estimate_set plain;
          plain.locus_count = 2;
          plain.locus = {a, b};
          plain.allele_frequency = {data->locus[a].major_allele_frequency, data->locus[b].major_allele_frequency};
          straightforward::pack(*data, plain, 0);
          straightforward::enumerate(plain);
          plain.haplotype = {0, 1, 2, 3};
          plain.haplotype_count = 4;
          const std::vector<packed_genotype>& table = results[k].genotype;
          ASSERT_EQ(table.size(), plain.genotype.size());
          for (std::size_t g = 0; g < table.size(); g++) {
            EXPECT_EQ(table[g].low_alleles, plain.genotype[g].low_alleles) << g;
            EXPECT_EQ(table[g].high_alleles, plain.genotype[g].high_alleles) << g;
            EXPECT_EQ(table[g].missing_mask, plain.genotype[g].missing_mask) << g;
            EXPECT_EQ(table[g].double_missing_mask, plain.genotype[g].double_missing_mask) << g;
            EXPECT_EQ(table[g].phenotype, plain.genotype[g].phenotype) << g;
            EXPECT_TRUE(same_bits(table[g].subject_count, plain.genotype[g].subject_count)) << g;
          }
          std::vector<double> old_frequency, f;
          std::string ignored;
          const double L = straightforward::em(plain, option, old_frequency, f, 0, ignored, random_number);
          EXPECT_TRUE(same_bits(results[k].likelihood, L));
          for (int h = 0; h < 4; h++) EXPECT_TRUE(same_bits(results[k].frequency[h], f[h])) << h;
          const double p1 = f[0] + f[1], p2 = f[0] + f[2];
          const std::vector<double> g = {p1 * p2, p1 * (1.0 - p2), (1.0 - p1) * p2, (1.0 - p1) * (1.0 - p2)};
          EXPECT_TRUE(same_bits(results[k].noLD_likelihood, straightforward::total_likelihood(plain, g)));
        }
      }
      EXPECT_EQ(k, results.size());
    }
  }
}

// The EM walks shorter lists once many frequencies are zero or negligible (products that are
// exactly zero). Frequencies that settle, settle further, come back (a zero haplotype turning
// positive, a negligible one growing), turn into not-a-number, or give subnormal products: every
// step and likelihood must still be the plain one, bit for bit, and some passes must have used
// the shorter lists.
TEST(SpeedRegression, ShortenedListsFollowTheFrequenciesBitForBit) {
  for (const cohort_case& c : {cohort_case{10, 150, 21, 0.04}, cohort_case{12, 100, 22, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed);
    auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing);
    auto fast = fast_set(*data, all_loci(*data), 0);
    auto plain = straightforward::build(*data, all_loci(*data), 0);
    const int H = plain->haplotype_count;
    std::mt19937 generator(c.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> f(H);
    for (double& x : f) x = uniform(generator) / H;
    // The haplotypes of each genotype's first pair keep their frequency, so that no genotype gets
    // probability zero (which would make every step not a number).
    std::vector<char> kept(H, 0);
    std::vector<std::vector<int>> partners(H);
    for (int g = 0; g < plain->genotype_count; g++) {
      const packed_genotype& genotype = plain->genotype[g];
      kept[genotype.diplotypes[0].first] = 1;
      kept[genotype.diplotypes[0].second] = 1;
      for (int i = 0; i < genotype.diplotype_count; i++) {
        const int a = static_cast<int>(genotype.diplotypes[i].first);
        const int b = static_cast<int>(genotype.diplotypes[i].second);
        partners[a].push_back(b);
        partners[b].push_back(a);
      }
    }
    // A haplotype whose pairs all meet haplotypes of its own tiny size: at 2^-530 their products
    // (about 2^-1060) still count, at 2^-545 they round to zero.
    int lonely = -1;
    for (int h = 0; h < H && lonely < 0; h++) {
      bool free = !kept[h] && !partners[h].empty();
      for (int b : partners[h]) free = free && !kept[b];
      if (free) lonely = h;
    }
    ASSERT_GE(lonely, 0);
    auto set_lonely = [&](double tiny) {
      f[lonely] = tiny;
      for (int b : partners[lonely]) f[b] = tiny;
    };
    set_lonely(0x1p-530);
    kept[lonely] = 1;
    for (int b : partners[lonely]) kept[b] = 1;

    std::vector<std::vector<double>> sequence = {f};
    auto settle = [&](double share, double value) {
      for (int h = 0; h < H; h++) {
        if (!kept[h] && f[h] != 0.0 && uniform(generator) < share) f[h] = value;
      }
      sequence.push_back(f);
    };
    settle(0.8, 0.0);                 // many zeros: the lists are shortened
    settle(0.3, 0x1p-600);            // negligible ones
    settle(0.3, 0.0);                 // more zeros: shortened again
    for (double& x : f) {
      if (x == 0x1p-600) x = 0x1p-700;  // negligible ones stay negligible
    }
    sequence.push_back(f);
    set_lonely(0x1p-545);             // now negligible
    settle(0.5, 0.0);
    settle(0.2, 1e-160);              // products of these are subnormal
    for (double& x : f) {
      if (x == 1e-160) x = 0x1p-1070;  // subnormal frequencies
    }
    sequence.push_back(f);
    for (int h = 0; h < H; h++) {
      if (f[h] == 0.0) {
        f[h] = 1e-3;  // a zero haplotype comes back
        break;
      }
    }
    sequence.push_back(f);
    sequence.push_back(f);
    settle(0.5, 0.0);
    settle(0.5, 0.0);
    for (double& x : f) {
      if (x == 0x1p-700) x = 0x1p-500;  // negligible ones grow: their products are no longer zero
    }
    sequence.push_back(f);
    settle(0.5, 0.0);
    f[H / 2] = std::numeric_limits<double>::quiet_NaN();
    sequence.push_back(f);

    std::vector<std::vector<double>> steps;
    int pruned_passes = 0;
    const std::vector<double> likelihood = EM_passes(*fast, sequence, steps, &pruned_passes);
    EXPECT_GE(pruned_passes, 3);
    for (std::size_t k = 0; k < sequence.size(); k++) {
      SCOPED_TRACE(testing::Message() << "pass " << k);
      std::vector<double> expected;
      straightforward::pop_frequency(*plain, sequence[k], expected);
      // Until the not-a-number at the end, the steps are numbers, tiny ones included.
      if (k + 1 < sequence.size()) {
        ASSERT_TRUE(std::isfinite(expected[0]));
      }
      EXPECT_TRUE(same_bits(steps[k], expected, H));
      EXPECT_TRUE(same_bits(likelihood[k], straightforward::total_likelihood(*plain, sequence[k])));
    }
  }
}

// Long runs, in which many haplotypes die away and the EM shortens its lists.
TEST(SpeedRegression, LongEMRunsMatchTheStraightforwardLoop) {
  for (const cohort_case& c : {cohort_case{11, 300, 31, 0.02}, cohort_case{9, 250, 32, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed);
    auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing);
    auto fast = fast_set(*data, all_loci(*data), 0);
    auto plain = straightforward::build(*data, all_loci(*data), 0);
    option_data option;
    option.EM_iteration_criteria = 1.0 + 1e-13;
    std::vector<double> old1, new1, work, old2, new2;
    double L1 = 0;
    const std::string text = capture_stdout([&] { L1 = EM_iteration(*fast, option, old1, new1, work, 1); });
    std::string expected;
    const double L2 = straightforward::em(*plain, option, old2, new2, 1, expected);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(same_bits(L1, L2));
    EXPECT_TRUE(same_bits(new1, new2, plain->haplotype_count));
    EXPECT_TRUE(same_bits(old1, old2, plain->haplotype_count));
    int zeros = 0;
    for (int h = 0; h < plain->haplotype_count; h++) zeros += new1[h] == 0.0;
    EXPECT_GT(zeros, plain->haplotype_count / 2);
  }
}

// The trait EMs find each genotype's haplotypes through the pair layouts and member lists instead
// of sorting them at every step: the same bits as a copy of the set without them (which sorts).
TEST(SpeedRegression, TraitEMsMatchTheSortingStepBitForBit) {
  const cohort_case cases[] = {{6, 200, 41, 0.03}, {9, 150, 42, 0.0}, {4, 80, 43, 0.3}};
  for (const cohort_case& c : cases) {
    for (int mode : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << " mode " << mode);
      auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing, USUAL_CODES);
      for (subject_data& subject : data->subject) subject.QTL_value = subject.phenotype + 0.01 * subject.name[1];
      auto set = fast_set(*data, all_loci(*data), 0);
      set->target_mask = 1U << (c.loci - 1);
      set->target_pattern = 0;
      set_diplotype_class(*set);
      set->model = mode;
      trait_inheritance_model(*set, mode);
      estimate_set sorting = *set;  // the copy keeps the set's pairs and classes
      for (packed_genotype& g : sorting.genotype) {
        g.layout = PAIRS_UNKNOWN;
        g.member_haplotypes = nullptr;
      }
      option_data option;
      const int H = set->haplotype_count;
      std::vector<double> start(H, 1.0 / H);

      std::vector<double> old1, new1 = start, work1, old2, new2 = start, work2;
      const double L1 = EM_iteration_with_penetrance(*set, option, old1, new1, work1, 0);
      const double L2 = EM_iteration_with_penetrance(sorting, option, old2, new2, work2, 0);
      EXPECT_TRUE(same_bits(L1, L2));
      EXPECT_TRUE(same_bits(new1, new2, H));
      for (int k = 0; k < 3; k++) EXPECT_TRUE(same_bits(set->penetrance[k], sorting.penetrance[k]));

      old1.clear(), new1 = start, work1.clear(), old2.clear(), new2 = start, work2.clear();
      const double Q1 = EM_iteration_with_QTL(*set, option, *data, old1, new1, work1, 0);
      const double Q2 = EM_iteration_with_QTL(sorting, option, *data, old2, new2, work2, 0);
      EXPECT_TRUE(same_bits(Q1, Q2));
      EXPECT_TRUE(same_bits(new1, new2, H));
      for (int k = 0; k < 3; k++) EXPECT_TRUE(same_bits(set->qtl.mean[k], sorting.qtl.mean[k]));

      // A step from frequencies that leave some genotype with probability zero.
      std::vector<double> f(H, 0.0);
      for (int h = 0; h < H; h += 2) f[h] = 2.0 / H;
      std::vector<double> next1, next2;
      work1.assign(H, 0.0);
      work2.assign(H, 0.0);
      Pop_frequency_with_penetrance(*set, f, next1, work1);
      Pop_frequency_with_penetrance(sorting, f, next2, work2);
      EXPECT_TRUE(same_bits(next1, next2, H));
      Pop_frequency_with_QTL(*set, *data, f, next1, work1);
      Pop_frequency_with_QTL(sorting, *data, f, next2, work2);
      EXPECT_TRUE(same_bits(next1, next2, H));
    }
  }
}
