#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "model/emp.h"
#include "model/trait.h"
#include "model/trait_fixture.h"
#include "test_support.h"

using namespace trait_test;

namespace {
// One SNP (haplotype 0 = allele 0, 1 = allele 1), target allele 1, in the dominant mode:
// 0/0 with 20 unaffected and 10 affected, 0/1 with 10 and 10, 1/1 with 2 and 8.
std::unique_ptr<estimate_set> one_snp_set(int unaffected_code = 0, int affected_code = 1) {
  auto set = make_set(1, {0, 1},
                      {{{{0, 0}}, unaffected_code, 20}, {{{0, 0}}, affected_code, 10}, {{{0, 1}}, unaffected_code, 10},
                       {{{0, 1}}, affected_code, 10}, {{{1, 1}}, unaffected_code, 2}, {{{1, 1}}, affected_code, 8}});
  mark_target(*set, 1, 1);
  set->model = 1;
  trait_inheritance_model(*set, 1);
  return set;
}

// The two-locus case-control sample of tests/tools/trait_em_reference.py.
std::unique_ptr<estimate_set> two_locus_set() {
  return make_set(2, {0, 1, 2, 3},
                  {{AA_CC, 0, 12}, {AA_CC, 1, 5}, {AG_CC, 0, 6}, {AG_CC, 1, 4}, {AG_CT, 0, 5}, {AG_CT, 1, 7},
                   {AG_CT, -1, 3}, {GG_CT, 1, 3}, {AA_CT, 0, 4}, {AG_MISSING, 1, 2}, {AA_MISSING, 0, 2},
                   {GG_TT, -1, 1}, {AT_GT, 1, 2}});
}

struct em_outcome {
  double likelihood;
  std::string text;
  std::vector<double> frequency;
  std::vector<double> previous;
};

em_outcome run_em(estimate_set& set, option_data& option, std::vector<double> start, int report) {
  em_outcome run;
  std::vector<double> old_frequency(start.size(), -1.0);
  std::vector<double> work(start.size(), 0.0);
  run.text = capture_stdout(
      [&] { run.likelihood = EM_iteration_with_penetrance(set, option, old_frequency, start, work, report); });
  run.frequency = start;
  run.previous = old_frequency;
  return run;
}

option_data default_options() {
  option_data option;
  init_option(option);
  return option;
}
}  // namespace

TEST(EMWithPenetrance, WorkedExampleWithTrace) {
  auto set = one_snp_set();
  option_data option = default_options();
  option.extra_message = 1;
  em_outcome run = run_em(*set, option, {0.5, 0.5}, 1);
  // Initial likelihood with penetrances 0.9: 20 log10(0.025) + 10 log10(0.225) + 10 log10(0.05)
  // + 10 log10(0.45) + 2 log10(0.025) + 8 log10(0.225) = -63.38421; after the first step
  // f = (2/3, 1/3), penetrances (1/3, 0.6, 0) and L = -44.21315; the second step changes nothing.
  EXPECT_EQ(run.text,
            "Initial log10 likelihood                            = -6.338421e+01\n"
            "Loop     1 : new log10 likelihood       = -4.421e+01\n"
            "             old log10 likelihood       = -6.338e+01\n"
            "             log10 difference (new-old) =  1.917e+01 (criteria 4.342923e-06)\n"
            "             maximum frequency change   =  1.667e-01\n"
            "             sum of frequency change    =  3.333e-01\n"
            "Loop     2 : new log10 likelihood       = -4.421e+01\n"
            "             old log10 likelihood       = -4.421e+01\n"
            "             log10 difference (new-old) =  0.000e+00 (criteria 4.342923e-06)\n"
            "             maximum frequency change   =  0.000e+00\n"
            "             sum of frequency change    =  0.000e+00\n"
            "Number of iterations to get results                 =  2\n");
  EXPECT_NEAR(run.likelihood, -44.213147, 1e-6);
  EXPECT_NEAR(run.frequency[0], 2.0 / 3, 1e-15);
  EXPECT_NEAR(run.frequency[1], 1.0 / 3, 1e-15);
  const double penetrance[3] = {1.0 / 3, 0.6, 0.0};
  const double count[3][2] = {{20, 10}, {12, 18}, {0, 0}};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(set->penetrance[k], penetrance[k], 1e-15) << k;
    EXPECT_DOUBLE_EQ(set->non_penetrance[k], 1.0 - set->penetrance[k]) << k;
    EXPECT_NEAR(set->class_count[k][0], count[k][0], 1e-12) << k;
    EXPECT_NEAR(set->class_count[k][1], count[k][1], 1e-12) << k;
  }
  // Without extra_message only the first and last lines; without the report flag nothing.
  option.extra_message = 0;
  EXPECT_EQ(run_em(*set, option, {0.5, 0.5}, 1).text,
            "Initial log10 likelihood                            = -6.338421e+01\n"
            "Number of iterations to get results                 =  2\n");
  option.extra_message = 1;
  EXPECT_EQ(run_em(*set, option, {0.5, 0.5}, 0).text, "");
}

// Expected values from tests/tools/trait_em_reference.py (an independent implementation of the
// same model), starting from uniform frequencies and the default initial penetrances.
TEST(EMWithPenetrance, TwoLocusSampleMatchesReference) {
  struct reference {
    const char* name;
    int mode;
    std::uint32_t pattern, mask;
    double initial, likelihood;
    int iterations;
    double frequency[4], previous[4], penetrance[3], class_count[6];
  };
  const reference table[] = {
      {"dominant G*", 1, 2, 2, -79.72237156745243, -52.08288577011322, 11,
       {0.6028998451760545, 0.06674301196680252, 0.1324737524614757, 0.19788339039566716},
       {0.6028969309313219, 0.0667459262115352, 0.13247654715308083, 0.19788059570406197},
       {0.21739130434782608, 0.6206896551724138, 0.0},
       {18.0, 5.0, 11.0, 18.0, 0.0, 0.0}},
      {"genotype GT", 3, 3, 3, -79.72237156745243, -51.76041731736648, 15,
       {0.5995396356827278, 0.07010322146012926, 0.13190383940568393, 0.1984533034514589},
       {0.599537832506672, 0.07010502463618515, 0.13190544473348645, 0.1984516981236564},
       {0.27713334661614536, 0.76953759514978, 0.0},
       {24.9800168131534, 9.576864039238862, 4.019983186846598, 13.423135960761138, 0.0, 0.0}},
      {"no association", 0, 0, 0, -79.72237156745243, -53.996475046313634, 11,
       {0.6028998451760545, 0.06674301196680252, 0.1324737524614757, 0.19788339039566719},
       {0.6028969309313219, 0.0667459262115352, 0.13247654715308085, 0.197880595704062},
       {0.4423076923076923, 0.0, 0.0},
       {29.0, 23.0, 0.0, 0.0, 0.0, 0.0}},
  };
  option_data option = default_options();
  for (const reference& r : table) {
    SCOPED_TRACE(r.name);
    auto set = two_locus_set();
    mark_target(*set, r.pattern, r.mask);
    set->model = r.mode;
    trait_inheritance_model(*set, r.mode);
    em_outcome run = run_em(*set, option, {0.25, 0.25, 0.25, 0.25}, 1);
    char initial[96];
    char count[96];
    snprintf(initial, sizeof initial, "Initial log10 likelihood                            = %13.6e\n", r.initial);
    snprintf(count, sizeof count, "Number of iterations to get results                 =  %d\n", r.iterations);
    EXPECT_EQ(run.text, std::string(initial) + count);
    EXPECT_NEAR(run.likelihood, r.likelihood, 1e-11);
    for (int h = 0; h < 4; h++) {
      EXPECT_NEAR(run.frequency[h], r.frequency[h], 1e-13) << h;
      EXPECT_NEAR(run.previous[h], r.previous[h], 1e-13) << h;
    }
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(set->penetrance[k], r.penetrance[k], 1e-13) << k;
      EXPECT_NEAR(set->class_count[k][0], r.class_count[2 * k], 1e-11) << k;
      EXPECT_NEAR(set->class_count[k][1], r.class_count[2 * k + 1], 1e-11) << k;
    }
    // The penetrances restart from the options: a second call gives the same numbers.
    em_outcome again = run_em(*set, option, {0.25, 0.25, 0.25, 0.25}, 0);
    EXPECT_EQ(again.likelihood, run.likelihood);
    EXPECT_EQ(again.frequency, run.frequency);
  }
}

TEST(EMWithPenetrance, UnknownOrUnaffectedSamplesLeaveNoPenetrance) {
  // Every subject unknown: the frequency-only EM (f = 80/120 after the first step, 2 iterations),
  // nothing in the class counts. Every subject unaffected: the same frequencies and penetrances
  // 0, so the likelihood is the frequency-only one.
  const double frequency_only = 30 * std::log10(4.0 / 9) + 20 * std::log10(4.0 / 9) + 10 * std::log10(1.0 / 9);
  for (int code : {-1, 0}) {
    SCOPED_TRACE(code);
    auto set = one_snp_set(code, code);
    option_data option = default_options();
    em_outcome run = run_em(*set, option, {0.5, 0.5}, 1);
    EXPECT_NE(run.text.find("Number of iterations to get results                 =  2\n"), std::string::npos);
    EXPECT_NEAR(run.frequency[0], 2.0 / 3, 1e-15);
    EXPECT_NEAR(run.likelihood, frequency_only, 1e-12);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(set->penetrance[k], 0.0);
      EXPECT_EQ(set->non_penetrance[k], 1.0);
      EXPECT_EQ(set->class_count[k][1], 0.0);
    }
    const double unaffected[3] = {30, 30, 0};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(set->class_count[k][0], code == 0 ? unaffected[k] : 0.0, 1e-12);
  }
}

TEST(EMWithPenetrance, LargeCriterionTakesNoStep) {
  auto set = one_snp_set();
  option_data option = default_options();
  option.EM_iteration_criteria = 1e100;
  option.initial_penetrance[1] = 0.4;
  em_outcome run = run_em(*set, option, {0.5, 0.5}, 1);
  // 20 log10(0.025) + 10 log10(0.225) + 10 log10(0.3) + 10 log10(0.2) + 2 log10(0.15) + 8 log10(0.1)
  EXPECT_EQ(run.text,
            "Initial log10 likelihood                            = -6.038568e+01\n"
            "Number of iterations to get results                 =  0\n");
  EXPECT_EQ(run.frequency, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(run.previous, (std::vector<double>{-1.0, -1.0}));
  EXPECT_EQ(set->penetrance[1], 0.4);
  EXPECT_EQ(set->non_penetrance[1], 0.6);
  EXPECT_EQ(set->penetrance[0], 0.9);
}

TEST(EMWithPenetrance, ZeroProbabilityEndsTheIteration) {
  // Affected subjects with a starting penetrance of 0: their genotypes have probability 0, the
  // likelihood is not finite and the loop ends after one step instead of running on.
  auto set = one_snp_set();
  option_data option = default_options();
  option.initial_penetrance[0] = option.initial_penetrance[1] = option.initial_penetrance[2] = 0.0;
  em_outcome run = run_em(*set, option, {0.5, 0.5}, 1);
  EXPECT_NE(run.text.find("Initial log10 likelihood                            =          -inf\n"),
            std::string::npos);
  EXPECT_NE(run.text.find("Number of iterations to get results                 =  1\n"), std::string::npos);
  EXPECT_FALSE(std::isfinite(run.likelihood));
}

TEST(EMWithPenetrance, CopiedSetReadsPairsThroughItsPointers) {
  // A copy with its own packed genotype table that points at the original's pairs and classes
  // (as the null-hypothesis set does) gives the original's result, though its own tables are empty.
  auto set = two_locus_set();
  mark_target(*set, 3, 3);
  trait_inheritance_model(*set, 3);
  set->model = 3;
  estimate_set copy = *set;
  copy.combination.clear();
  copy.diplotype_class.clear();
  option_data option = default_options();
  em_outcome original = run_em(*set, option, {0.25, 0.25, 0.25, 0.25}, 0);
  em_outcome copied = run_em(copy, option, {0.25, 0.25, 0.25, 0.25}, 0);
  EXPECT_EQ(copied.likelihood, original.likelihood);
  EXPECT_EQ(copied.frequency, original.frequency);
}

TEST(EMWithPenetrance, LikelihoodsAndDiplotypeWeights) {
  auto set = one_snp_set();
  set->penetrance[0] = 0.2;
  set->penetrance[1] = 0.5;
  set->non_penetrance[0] = 0.8;
  set->non_penetrance[1] = 0.5;
  const std::vector<double> f = {0.7, 0.3};
  std::vector<double> per_genotype;
  const double total = Subject_likelihood_with_penetrance(*set, f, per_genotype);
  ASSERT_EQ(per_genotype.size(), 6u);
  // log10 P(g): 0/0 unaffected 0.49 x 0.8, 0/1 affected 2 x 0.21 x 0.5, 1/1 unaffected 0.09 x 0.5.
  EXPECT_NEAR(per_genotype[0], std::log10(0.49 * 0.8), 1e-15);
  EXPECT_NEAR(per_genotype[3], std::log10(0.42 * 0.5), 1e-15);
  EXPECT_NEAR(per_genotype[4], std::log10(0.09 * 0.5), 1e-15);
  const double expected = 20 * std::log10(0.392) + 10 * std::log10(0.098) + 10 * std::log10(0.42 * 0.5) +
                          10 * std::log10(0.21) + 2 * std::log10(0.045) + 8 * std::log10(0.045);
  EXPECT_NEAR(total, expected, 1e-12);
  EXPECT_EQ(Total_likelihood_with_penetrance(*set, f), total);
  double reported = 0;
  EXPECT_EQ(capture_stdout([&] { reported = noLD_likelihood_with_penetrance(*set, f, 1); }),
            "log10 likelihood assuming no linkage disequilibrium = -4.524551e+01\n");
  EXPECT_NEAR(expected, -45.245507, 1e-6);
  EXPECT_EQ(reported, total);
  EXPECT_EQ(capture_stdout([&] { noLD_likelihood_with_penetrance(*set, f, 0); }), "");

  // Posterior weights of a double heterozygote (pairs AC/GT and AT/GC) with GT as target under
  // the dominant mode: weights 0.4 x 0.1 x q1 and 0.2 x 0.3 x q0 for an affected subject.
  auto two = make_set(2, {0, 1, 2, 3}, {{AG_CT, 1, 1}});
  mark_target(*two, 3, 3);
  dominant_model(*two);
  two->penetrance[0] = 0.2;
  two->penetrance[1] = 0.5;
  two->non_penetrance[0] = 0.8;
  two->non_penetrance[1] = 0.5;
  const std::vector<double> g = {0.4, 0.3, 0.2, 0.1};
  const packed_genotype& genotype = two->genotype[0];
  double q[2] = {-1, -1};
  struct row {
    int phenotype;
    double first, second;
  };
  for (const row& r : {row{1, 0.04 * 0.5, 0.06 * 0.2}, row{0, 0.04 * 0.5, 0.06 * 0.8}, row{-1, 0.04, 0.06}}) {
    const double sum =
        diplotype_probability_with_penetrance(2, genotype.diplotypes, genotype.classes, r.phenotype, *two, g, q);
    EXPECT_NEAR(sum, r.first + r.second, 1e-16) << r.phenotype;
    EXPECT_NEAR(q[0], r.first / (r.first + r.second), 1e-15) << r.phenotype;
    EXPECT_NEAR(q[1], r.second / (r.first + r.second), 1e-15) << r.phenotype;
  }
  double untouched = 42;
  EXPECT_EQ(diplotype_probability_with_penetrance(0, genotype.diplotypes, genotype.classes, 1, *two, g, &untouched),
            0.0);
  EXPECT_EQ(untouched, 42);
}

TEST(EMWithPenetrance, HomozygousCompletionsWeighWithoutFactorTwoInsideAStep) {
  // Locus 1 A/A, locus 2 missing: pairs (AC,AC), (AC,AT), (AT,AT). Inside a step each pair weighs
  // f[a] f[b] v[c]; with f = (0.6, 0.4) and every factor 1 the expected counts are
  // AC: 2(0.36) + 0.24 = 0.96, AT: 0.24 + 2(0.16) = 0.56, S = 1.52, so f' = (0.96, 0.56) / 1.52.
  auto set = make_set(2, {0, 1}, {{{{0, 0}, {0, 1}, {1, 1}}, -1, 1}});
  std::vector<double> next(2, 9.0);
  std::vector<double> work(2, 5.0);  // left dirty on purpose: the step clears it
  Pop_frequency_with_penetrance(*set, {0.6, 0.4}, next, work);
  EXPECT_NEAR(next[0], 0.96 / 1.52, 1e-15);
  EXPECT_NEAR(next[1], 0.56 / 1.52, 1e-15);
  // The likelihood keeps the factor 2 of the heterozygous pair: 0.36 + 0.48 + 0.16 = 1.
  EXPECT_NEAR(Total_likelihood_with_penetrance(*set, {0.6, 0.4}), 0.0, 1e-15);
}
