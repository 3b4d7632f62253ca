// The trait EMs (one visit of the pairs per iteration for the likelihood and the step, shortened
// pair lists, densities only for the classes present, products shared by the subjects of one
// genotype) against their straightforward versions (straightforward_trait.h), bit for bit, on
// random cohorts from fixed seeds, including the trace lines and the runs that end on a
// probability of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "analysis/association.h"
#include "model/emp.h"
#include "model/emq.h"
#include "model/trait.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/random_cohort.h"
#include "numeric/random.h"
#include "straightforward_trait.h"
#include "test_support.h"

namespace {
struct trait_case {
  int loci;
  int subjects;
  unsigned seed;
  double missing;
  int threshold;  // reject_missing of the packing
};

const trait_case kCases[] = {
    {1, 60, 61, 0.1, 0}, {3, 150, 62, 0.05, 0}, {6, 120, 63, 0.03, 0},
    {8, 80, 64, 0.0, 0}, {5, 120, 65, 0.3, 2}, {7, 90, 66, 0.15, 0},
};

// Trait values that depend on the first locus (so that the classes differ), with noise from a
// fixed seed; subjects of unknown phenotype carry none (phenotype -1, as the QTL reader marks them).
void give_trait_values(genotype_data& data, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  for (int s = 0; s < data.subject_count; s++) {
    subject_data& subject = data.subject[s];
    const unsigned first = subject.genotype[0];
    const double copies = (first & 0x0f) == 1 ? 2.0 : (first >> 4) == 1 ? 1.0 : 0.0;
    subject.QTL_value = 10.0 + 0.8 * copies + noise(generator);
    if (subject.phenotype != -1) subject.phenotype = 1;
  }
}

// The target: allele 1 at the first locus, and allele 0 at the last one when there are two or more.
void set_target(estimate_set& set, int mode) {
  const int L = set.locus_count;
  set.target_mask = 1U << (L - 1);
  set.target_pattern = 1U << (L - 1);
  if (L > 1) set.target_mask |= 1U;
  set_diplotype_class(set);
  set.model = mode;
  trait_inheritance_model(set, mode);
}

std::vector<double> start_frequencies(estimate_set& set, int method, unsigned seed) {
  std::vector<double> f;
  set_random_seed(seed);
  Init_frequency(set, f, method);
  return f;
}

::testing::AssertionResult same_parameters(const estimate_set& a, const estimate_set& b) {
  for (int k = 0; k < 3; k++) {
    if (!same_bits(a.penetrance[k], b.penetrance[k]) || !same_bits(a.non_penetrance[k], b.non_penetrance[k]))
      return ::testing::AssertionFailure() << "penetrance " << k << ": " << a.penetrance[k] << " against "
                                           << b.penetrance[k];
    if (!same_bits(a.class_count[k][0], b.class_count[k][0]) || !same_bits(a.class_count[k][1], b.class_count[k][1]))
      return ::testing::AssertionFailure() << "class count " << k;
    if (!same_bits(a.qtl.mean[k], b.qtl.mean[k]) || !same_bits(a.qtl.class_sigma[k], b.qtl.class_sigma[k]))
      return ::testing::AssertionFailure() << "mean or class sigma " << k << ": " << a.qtl.mean[k] << " against "
                                           << b.qtl.mean[k];
  }
  if (!same_bits(a.qtl.sigma, b.qtl.sigma))
    return ::testing::AssertionFailure() << "sigma " << a.qtl.sigma << " against " << b.qtl.sigma;
  return ::testing::AssertionSuccess();
}

// Runs both EMs of the fast code and of the straightforward code from the same start on the same
// set (the straightforward one on a copy that reads the same pairs and classes), with the trace,
// and compares every result bit for bit. Returns the final estimate.
std::vector<double> compare_runs(estimate_set& set, genotype_data& data, option_data& option, const std::vector<double>& start,
                  bool QTL) {
  const int H = set.haplotype_count;
  estimate_set plain = set;
  std::vector<double> old1, new1 = start, work1, old2, new2 = start;
  double L1 = 0.0;
  const std::string text = capture_stdout([&] {
    L1 = QTL ? EM_iteration_with_QTL(set, option, data, old1, new1, work1, 1)
             : EM_iteration_with_penetrance(set, option, old1, new1, work1, 1);
  });
  std::string expected;
  const double L2 = QTL ? straightforward::QTL_em(plain, data, option, old2, new2, 1, expected)
                        : straightforward::penetrance_em(plain, option, old2, new2, 1, expected);
  EXPECT_EQ(text, expected);
  EXPECT_TRUE(same_bits(L1, L2)) << L1 << " against " << L2;
  EXPECT_TRUE(same_bits(new1, new2, H));
  if (!(std::log10(option.EM_iteration_criteria) >= 100.0)) {
    EXPECT_TRUE(same_bits(old1, old2, H));
  }
  EXPECT_TRUE(same_parameters(set, plain));
  return new1;
}
}  // namespace

// Every mode of inheritance, both traits and the three start methods, with the per-iteration trace.
TEST(TraitEMRegression, MatchesTheStraightforwardEMBitForBit) {
  for (const trait_case& c : kCases) {
    auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing, USUAL_CODES);
    for (bool QTL : {false, true}) {
      if (QTL) give_trait_values(*data, c.seed);
      auto set = fast_set(*data, all_loci(*data), c.threshold);
      for (int mode = 0; mode <= 4; mode++) {
        for (int method : {0, 1, 2}) {
          SCOPED_TRACE(testing::Message() << "loci " << c.loci << " seed " << c.seed << (QTL ? " QTL" : " case-control")
                                          << " mode " << mode << " method " << method);
          set_target(*set, mode);
          option_data option;
          option.extra_message = 1;
          compare_runs(*set, *data, option, start_frequencies(*set, method, c.seed + mode), QTL);
        }
      }
    }
  }
}

// Long runs with a fine criterion from random starts: most frequencies fall to zero or below the
// normal range, so the passes walk shortened lists (and go back to the full ones when a small
// frequency grows again). Also on a copy of the set whose genotypes carry neither pair layouts nor
// member lists, and whose lists the EM then makes itself.
TEST(TraitEMRegression, LongRunsWithShortenedListsMatchBitForBit) {
  // The last cohort keeps every haplotype possible and frequent enough: its lists stay full.
  const trait_case cases[] = {{6, 150, 71, 0.03, 0}, {8, 100, 72, 0.05, 0}, {4, 100, 73, 0.3, 0}};
  for (const trait_case& c : cases) {
    const bool shortened = c.loci > 4;
    auto data = random_cohort(c.loci, c.subjects, c.seed, c.missing, USUAL_CODES);
    for (bool QTL : {false, true}) {
      if (QTL) give_trait_values(*data, c.seed);
      auto set = fast_set(*data, all_loci(*data), c.threshold);
      for (int mode : {0, 1, 3}) {
        for (bool without_lists : {false, true}) {
          SCOPED_TRACE(testing::Message() << "loci " << c.loci << (QTL ? " QTL" : " case-control") << " mode " << mode
                                          << (without_lists ? " without lists" : ""));
          set_target(*set, mode);
          estimate_set copy = *set;
          if (without_lists) {
            for (packed_genotype& g : copy.genotype) {
              g.layout = PAIRS_UNKNOWN;
              g.member_haplotypes = nullptr;
            }
          }
          option_data option;
          option.EM_iteration_criteria = 1.0 + 1e-10;
          const std::vector<double> f = compare_runs(copy, *data, option, start_frequencies(copy, 2, c.seed + mode), QTL);
          int small = 0;
          for (double x : f) small += x < 0x1p-540;
          if (shortened) {
            EXPECT_GT(small, copy.haplotype_count / 4);
          }
        }
      }
    }
  }
}

// Runs that leave a genotype or a subject with probability zero (all its pairs in a class of
// penetrance 0; a trait value so far out that every density is 0), a trait whose spread is below
// what the densities can carry, a constant trait, no step at all, and phenotype codes other than 0
// and 1: the same bits, not-a-number signs included.
TEST(TraitEMRegression, ZeroProbabilitiesAndOddTraitsMatchBitForBit) {
  auto data = random_cohort(5, 120, 81, 0.05, ANY_CODES);
  auto set = fast_set(*data, all_loci(*data), 0);
  const int H = set->haplotype_count;
  const std::vector<double> uniform(H, 1.0 / H);
  struct odd_case {
    const char* name;
    bool QTL;
    int mode;
    double initial_penetrance;
    double criterion;
    void (*values)(genotype_data& data);
  };
  const odd_case cases[] = {
      {"penetrance 0 for affected subjects", false, 1, 0.0, 1.00001, nullptr},
      {"penetrance 1 for unaffected subjects", false, 3, 1.0, 1.00001, nullptr},
      {"phenotype codes other than 0 and 1", false, 4, 0.9, 1.00001, nullptr},
      {"no step", false, 1, 0.9, 1e100, nullptr},
      {"outlying trait value", true, 1, 0.9, 1.00001,
       [](genotype_data& d) {
         for (int s = 0; s < d.subject_count; s++) d.subject[s].QTL_value = 1.0 + 0.1 * (s % 7);
         d.subject[3].QTL_value = 1e6;
       }},
      {"spread below the range of the densities", true, 3, 0.9, 1.00001,
       [](genotype_data& d) {
         for (int s = 0; s < d.subject_count; s++) d.subject[s].QTL_value = 1e-160 * (s % 5);
       }},
      {"constant trait", true, 1, 0.9, 1.00001,
       [](genotype_data& d) {
         for (int s = 0; s < d.subject_count; s++) d.subject[s].QTL_value = 2.5;
       }},
      {"no step, trait", true, 3, 0.9, 1e100,
       [](genotype_data& d) {
         for (int s = 0; s < d.subject_count; s++) d.subject[s].QTL_value = 0.5 * (s % 9);
       }},
  };
  for (const odd_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.values != nullptr) {
      // Trait values for everybody: the phenotype field marks a value (1) or none (-1).
      for (int s = 0; s < data->subject_count; s++) data->subject[s].phenotype = s % 11 == 0 ? -1 : 1;
      c.values(*data);
      set = fast_set(*data, all_loci(*data), 0);
    }
    set_target(*set, c.mode);
    option_data option;
    option.extra_message = 1;
    option.EM_iteration_criteria = c.criterion;
    for (double& p : option.initial_penetrance) p = c.initial_penetrance;
    compare_runs(*set, *data, option, uniform, c.QTL);
  }
}

// The null hypothesis of the drivers runs on a copy whose packed genotypes point at the set's pairs
// and whose classes are its own; a random start serves both hypotheses, as in a restart.
TEST(TraitEMRegression, NullSetCopiesMatchBitForBit) {
  auto data = random_cohort(6, 150, 91, 0.05, USUAL_CODES);
  for (bool QTL : {false, true}) {
    if (QTL) give_trait_values(*data, 91);
    auto set = fast_set(*data, all_loci(*data), 0);
    set_target(*set, 3);
    auto null_set = make_null_set(*set);
    set_diplotype_class(*null_set);
    no_association_model(*null_set);
    option_data option;
    const std::vector<double> start = start_frequencies(*set, 2, 92);
    SCOPED_TRACE(QTL ? "QTL" : "case-control");
    compare_runs(*set, *data, option, start, QTL);
    compare_runs(*null_set, *data, option, start, QTL);
  }
}

// A criterion below the rounding level of the likelihood (0 written, or 1e-20) still ends both
// trait EMs, with frequencies that sum to 1.
TEST(TraitEMRegression, EndsForCriteriaBelowRoundingLevel) {
  auto data = random_cohort(6, 200, 91, 0.03, USUAL_CODES);
  give_trait_values(*data, 91);
  auto set = fast_set(*data, all_loci(*data), 0);
  for (bool QTL : {false, true}) {
    for (double stored : {1.0, 1.0 + 1e-20}) {
      SCOPED_TRACE(testing::Message() << (QTL ? "QTL" : "case-control") << " stored " << stored);
      set_target(*set, 1);
      option_data option;
      option.EM_iteration_criteria = stored;
      std::vector<double> old_frequency, new_frequency = start_frequencies(*set, 2, 91), work;
      const double L = QTL ? EM_iteration_with_QTL(*set, option, *data, old_frequency, new_frequency, work, 0)
                           : EM_iteration_with_penetrance(*set, option, old_frequency, new_frequency, work, 0);
      EXPECT_TRUE(std::isfinite(L));
      double total = 0.0;
      for (int h = 0; h < set->haplotype_count; h++) total += new_frequency[h];
      EXPECT_NEAR(total, 1.0, 1e-12);
    }
  }
}
