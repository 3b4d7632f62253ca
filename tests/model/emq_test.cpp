#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "model/emq.h"
#include "model/trait.h"
#include "model/trait_fixture.h"
#include "test_support.h"

using namespace trait_test;

namespace {
struct qtl_case {
  std::unique_ptr<estimate_set> set;
  genotype_data data;
};

// One SNP, target allele 1, dominant mode: values 1, 2, 3 (0/0), 4, 5 (0/1) and 6 (1/1); then
// `unknown` subjects of genotype 1/1 without a value.
qtl_case six_subjects(int unknown = 0) {
  qtl_case c;
  std::vector<packed_spec> genotypes = {{{{0, 0}}, 1, 3}, {{{0, 1}}, 1, 2}, {{{1, 1}}, 1, 1}};
  if (unknown > 0) genotypes.push_back({{{1, 1}}, -1, static_cast<double>(unknown)});
  c.set = make_set(1, {0, 1}, genotypes);
  mark_target(*c.set, 1, 1);
  c.set->model = 1;
  trait_inheritance_model(*c.set, 1);
  add_loci(c.data, {{"A", "G"}});
  const int packed[6] = {0, 0, 0, 1, 1, 2};
  for (int s = 0; s < 6; s++) add_subject(c.data, *c.set, "s" + std::to_string(s + 1), packed[s], 1, s + 1.0);
  for (int s = 0; s < unknown; s++) add_subject(c.data, *c.set, "u" + std::to_string(s + 1), 3, -1);
  return c;
}

// The two-locus QTL sample of tests/tools/trait_em_reference.py. Subject 11 is excluded for
// missing data; subjects 10 and 13 have no value.
qtl_case two_locus(int mode, std::uint32_t pattern, std::uint32_t mask, double constant = NAN) {
  qtl_case c;
  c.set = make_set(2, {0, 1, 2, 3},
                   {{AA_CC, 1, 2}, {AG_CC, 1, 2}, {AG_CT, 1, 2}, {GG_CT, 1, 1}, {AA_CT, 1, 1}, {AG_MISSING, 1, 1},
                    {AA_MISSING, 1, 1}, {AG_CT, -1, 1}, {GG_TT, 1, 1}, {AA_CC, -1, 1}});
  mark_target(*c.set, pattern, mask);
  c.set->model = mode;
  trait_inheritance_model(*c.set, mode);
  add_loci(c.data, {{"A", "G"}, {"C", "T"}});
  struct subject {
    int packed, phenotype;
    double value;
  };
  const subject subjects[14] = {{0, 1, 1.2}, {0, 1, 0.7}, {1, 1, 2.1}, {2, 1, 2.9}, {2, 1, 1.5},
                                {3, 1, 3.8}, {4, 1, 1.1}, {5, 1, 2.5}, {6, 1, 0.9}, {7, -1, 0.0},
                                {-1, 1, 5.0}, {8, 1, 4.4}, {9, -1, 0.0}, {1, 1, 1.9}};
  for (int s = 0; s < 14; s++) {
    const double value = (std::isnan(constant) || subjects[s].phenotype < 0) ? subjects[s].value : constant;
    add_subject(c.data, *c.set, "s" + std::to_string(s + 1), subjects[s].packed, subjects[s].phenotype, value);
  }
  return c;
}

struct em_outcome {
  double likelihood;
  std::string text;
  std::vector<double> frequency;
};

em_outcome run_em(qtl_case& c, option_data& option, std::vector<double> start, int report) {
  em_outcome run;
  std::vector<double> old_frequency(start.size(), -1.0);
  std::vector<double> work(start.size(), 0.0);
  run.text = capture_stdout([&] {
    run.likelihood = EM_iteration_with_QTL(*c.set, option, c.data, old_frequency, start, work, report);
  });
  run.frequency = start;
  return run;
}

option_data default_options() {
  option_data option;
  init_option(option);
  return option;
}
}  // namespace

TEST(EMWithQTL, WorkedExampleStepByStep) {
  qtl_case c = six_subjects();
  estimate_set& set = *c.set;
  EXPECT_EQ(init_QTL_parameter(set, c.data), 0);
  for (int k = 0; k < 3; k++) EXPECT_EQ(set.qtl.mean[k], 3.5);
  EXPECT_NEAR(set.qtl.sigma, 1.707825127659933, 1e-14);

  std::vector<double> f = {0.5, 0.5};
  std::vector<double> next(2);
  std::vector<double> work(2);
  Pop_frequency_with_QTL(set, c.data, f, next, work);
  const double first_mean[3] = {2, 5, 0};
  const double first_sigma[3] = {1.707825127659933, 1.707825127659933, 0};  // deviations from 3.5
  const double count[3] = {3, 3, 0};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(set.qtl.mean[k], first_mean[k], 1e-14) << k;
    EXPECT_NEAR(set.qtl.class_sigma[k], first_sigma[k], 1e-14) << k;
    EXPECT_NEAR(set.class_count[k][0], count[k], 1e-14) << k;
  }
  EXPECT_NEAR(set.qtl.sigma, 1.707825127659933, 1e-14);
  EXPECT_NEAR(next[0], 2.0 / 3, 1e-15);
  EXPECT_NEAR(next[1], 1.0 / 3, 1e-15);

  f = next;
  Pop_frequency_with_QTL(set, c.data, f, next, work);
  EXPECT_NEAR(set.qtl.class_sigma[0], std::sqrt(2.0 / 3), 1e-14);  // 0.816497
  EXPECT_NEAR(set.qtl.class_sigma[1], std::sqrt(2.0 / 3), 1e-14);
  EXPECT_NEAR(set.qtl.sigma, std::sqrt(2.0 / 3), 1e-14);

  // The whole EM: the third step changes nothing. Final likelihood, by hand: f = (2/3, 1/3),
  // means 2 and 5, sigma sqrt(2/3): -5.884304.
  option_data option = default_options();
  qtl_case again = six_subjects();
  em_outcome run = run_em(again, option, {0.5, 0.5}, 1);
  EXPECT_EQ(run.text.substr(run.text.find("Number")), "Number of iterations to get results                 =  3\n");
  EXPECT_NEAR(run.likelihood, -5.884304373613194, 1e-12);
  EXPECT_NEAR(again.set->qtl.sigma, 0.816497, 1e-6);
  EXPECT_NEAR(run.frequency[0], 2.0 / 3, 1e-15);
}

// Expected values from tests/tools/trait_em_reference.py (an independent implementation of the
// same model), from uniform frequencies.
TEST(EMWithQTL, TwoLocusSampleMatchesReference) {
  struct reference {
    const char* name;
    int mode;
    std::uint32_t pattern, mask;
    double initial, likelihood;
    int iterations;
    double frequency[4], mean[3], sigma, class_sigma[3], class_count[3];
  };
  const reference table[] = {
      {"dominant G*", 1, 2, 2, -18.59121426548423, -14.691834179302813, 5,
       {0.5633862233361017, 0.05199839204851378, 0.13513955901886512, 0.24947582559651948},
       {0.975, 2.7285714285714286, 0.0},
       0.7840330300489848,
       {0.1920286436967152, 0.9720586192116573, 0.0},
       {4.0, 7.0, 0.0}},
      {"genotype GT", 3, 3, 3, -18.59121426548423, -13.704941967254134, 12,
       {0.5589572663641477, 0.056427349020467754, 0.13006072580714112, 0.2545546588082435},
       {1.392306903407335, 2.704684396151781, 4.4},
       0.6587501521504745,
       {0.5752273804928625, 0.8613152872893679, 0.0},
       {6.436291393457044, 3.563708606542957, 1.0}},
      {"no association", 0, 0, 0, -18.59121426548423, -16.52865172761526, 5,
       {0.5633862233361017, 0.05199839204851378, 0.13513955901886512, 0.24947582559651948},
       {2.090909090909091, 0.0, 0.0},
       1.1516427361536812,
       {1.1516427361536812, 0.0, 0.0},
       {11.0, 0.0, 0.0}},
  };
  option_data option = default_options();
  for (const reference& r : table) {
    SCOPED_TRACE(r.name);
    qtl_case c = two_locus(r.mode, r.pattern, r.mask);
    em_outcome run = run_em(c, option, {0.25, 0.25, 0.25, 0.25}, 1);
    char expected[160];
    snprintf(expected, sizeof expected,
             "Initial log10 likelihood                            = %13.6e\n"
             "Number of iterations to get results                 =  %d\n",
             r.initial, r.iterations);
    EXPECT_EQ(run.text, expected);
    EXPECT_NEAR(run.likelihood, r.likelihood, 1e-11);
    for (int h = 0; h < 4; h++) EXPECT_NEAR(run.frequency[h], r.frequency[h], 1e-13) << h;
    const QTL_parameter& qtl = c.set->qtl;
    EXPECT_NEAR(qtl.sigma, r.sigma, 1e-12);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(qtl.mean[k], r.mean[k], 1e-12) << k;
      EXPECT_NEAR(qtl.class_sigma[k], r.class_sigma[k], 1e-12) << k;
      EXPECT_NEAR(c.set->class_count[k][0], r.class_count[k], 1e-12) << k;
    }
    // A copy whose packed genotypes point at the original's pairs and classes gives the same result.
    qtl_case copy = two_locus(r.mode, r.pattern, r.mask);
    estimate_set shadow = *c.set;
    shadow.combination.clear();
    shadow.diplotype_class.clear();
    std::vector<double> old_frequency(4), start = {0.25, 0.25, 0.25, 0.25}, work(4);
    const double likelihood = EM_iteration_with_QTL(shadow, option, copy.data, old_frequency, start, work, 0);
    EXPECT_EQ(likelihood, run.likelihood);
    EXPECT_EQ(start, run.frequency);
  }
}

TEST(EMWithQTL, SubjectsWithoutValueMoveFrequenciesOnly) {
  // Two more subjects of genotype 1/1 without a value: allele frequencies become 8/16, while the
  // means, sigma and class counts stay those of the six subjects with a value.
  qtl_case c = six_subjects(2);
  option_data option = default_options();
  em_outcome run = run_em(c, option, {0.5, 0.5}, 0);
  EXPECT_NEAR(run.frequency[0], 0.5, 1e-12);
  EXPECT_NEAR(run.frequency[1], 0.5, 1e-12);
  const QTL_parameter& qtl = c.set->qtl;
  EXPECT_NEAR(qtl.mean[0], 2.0, 1e-12);
  EXPECT_NEAR(qtl.mean[1], 5.0, 1e-12);
  EXPECT_NEAR(qtl.sigma, std::sqrt(2.0 / 3), 1e-12);
  EXPECT_NEAR(c.set->class_count[0][0], 3.0, 1e-12);
  EXPECT_NEAR(c.set->class_count[1][0], 3.0, 1e-12);
  // The starting values take only the six values: the placeholder 0 of the subjects without one
  // would pull the mean to 21/8 and widen the spread.
  init_QTL_parameter(*c.set, c.data);
  EXPECT_EQ(qtl.mean[0], 3.5);
  EXPECT_NEAR(qtl.sigma, 1.707825127659933, 1e-14);
}

TEST(EMWithQTL, LargeCriterionTakesNoStep) {
  qtl_case c = six_subjects();
  option_data option = default_options();
  option.EM_iteration_criteria = 1e100;
  em_outcome run = run_em(c, option, {0.5, 0.5}, 1);
  EXPECT_EQ(run.text.substr(run.text.find("Number")), "Number of iterations to get results                 =  0\n");
  EXPECT_EQ(run.frequency, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(c.set->qtl.mean[1], 3.5);
  EXPECT_NEAR(c.set->qtl.sigma, 1.707825127659933, 1e-14);
}

TEST(EMWithQTL, NormalDensity) {
  struct row {
    double x, m, s, density;
  };
  const row table[] = {
      {0, 0, 1, 0.3989422804014327},   // 1 / sqrt(2 pi) at the mean
      {3, 3, 2, 0.19947114020071635},  // halves with s
      {1, 0, 1, 0.24197072451914337},
      {-1, 0, 1, 0.24197072451914337},
      {10, 0, 0.5, 1.1041896724319527e-87},
  };
  for (const row& r : table) EXPECT_NEAR(normal_distribution(r.x, r.m, r.s), r.density, r.density * 1e-14) << r.x;
  EXPECT_EQ(normal_distribution(1e3, 0, 1e-3), 0.0);  // underflows
  EXPECT_TRUE(std::isnan(normal_distribution(2, 2, 0)));
}

TEST(EMWithQTL, SubjectLikelihoods) {
  qtl_case c = six_subjects(1);
  c.set->qtl.mean[0] = c.set->qtl.mean[1] = c.set->qtl.mean[2] = 3.5;
  c.set->qtl.sigma = std::sqrt(35.0 / 12);
  add_subject(c.data, *c.set, "gone", -1, 1, 7.0);  // excluded for missing data, with a value
  std::vector<double> per_subject(c.data.subject_count, 99.0);
  const std::vector<double> f = {0.5, 0.5};
  const double total = Subject_likelihood_with_QTL(*c.set, c.data, f, per_subject);
  // By hand: log10(0.25 N(1; 3.5, s)), log10(0.5 N(4; 3.5, s)), log10(0.25 N(6; 3.5, s)).
  EXPECT_NEAR(per_subject[0], -1.698908840983258, 1e-14);
  EXPECT_NEAR(per_subject[3], -0.9511759496473605, 1e-14);
  EXPECT_NEAR(per_subject[5], -1.698908840983258, 1e-14);
  EXPECT_EQ(per_subject[6], 99.0);  // no value: untouched
  EXPECT_EQ(per_subject[7], 0.0);   // excluded with a value
  double sum = 0;
  for (int s = 0; s < 6; s++) sum += per_subject[s];
  sum += std::log10(0.25);  // the subject without a value, frequency-only
  EXPECT_NEAR(total, sum, 1e-13);
  EXPECT_EQ(Total_likelihood_with_QTL(*c.set, c.data, f), total);
  double printed = 0;
  EXPECT_EQ(capture_stdout([&] { printed = noLD_likelihood_with_QTL(*c.set, c.data, f, 1); }),
            "log10 likelihood assuming no linkage disequilibrium = -8.704443e+00\n");
  EXPECT_NEAR(total, -8.704443393659826, 1e-13);
  EXPECT_EQ(printed, total);
}

TEST(EMWithQTL, DiplotypeWeightsForOneValue) {
  // Double heterozygote, GT as target, dominant: pair AC/GT is class 1, AT/GC class 0.
  auto set = make_set(2, {0, 1, 2, 3}, {{AG_CT, 1, 1}});
  mark_target(*set, 3, 3);
  set->model = 1;
  dominant_model(*set);
  set->qtl.mean[0] = 1.0;
  set->qtl.mean[1] = 3.0;
  set->qtl.sigma = 1.0;
  const std::vector<double> f = {0.4, 0.3, 0.2, 0.1};
  const packed_genotype& g = set->genotype[0];
  double q[2];
  const double first = 0.04 * normal_distribution(2.5, 3.0, 1.0);
  const double second = 0.06 * normal_distribution(2.5, 1.0, 1.0);
  EXPECT_NEAR(diplotype_probability_with_QTL(2, g.diplotypes, g.classes, 2.5, *set, f, q), first + second, 1e-16);
  EXPECT_NEAR(q[0], first / (first + second), 1e-15);
  EXPECT_NEAR(q[1], second / (first + second), 1e-15);
  // A set whose sigma is 0 (constant trait): the pair frequencies alone.
  set->qtl.sigma = 0.0;
  EXPECT_NEAR(diplotype_probability_with_QTL(2, g.diplotypes, g.classes, 2.5, *set, f, q), 0.1, 1e-16);
  EXPECT_NEAR(q[0], 0.4, 1e-15);
  double untouched = 42;
  EXPECT_EQ(diplotype_probability_with_QTL(0, g.diplotypes, g.classes, 2.5, *set, f, &untouched), 0.0);
  EXPECT_EQ(untouched, 42);
}

TEST(EMWithQTL, ConstantTraitEndsWithFrequencyOnlyEstimates) {
  // Every subject with a value carries 2.5. The trait cannot tell classes apart: the frequencies
  // and likelihood are those of the frequency-only EM (reference: -9.075547301698329, 5
  // iterations), the means are 2.5, the spreads 0, and both hypotheses reach the same likelihood.
  const double frequency_only[4] = {0.5633862233361017, 0.05199839204851378, 0.13513955901886512,
                                    0.24947582559651948};
  option_data option = default_options();
  double likelihood[2];
  const int modes[2] = {3, 0};
  for (int i = 0; i < 2; i++) {
    qtl_case c = two_locus(modes[i], 3 * (modes[i] != 0), 3 * (modes[i] != 0), 2.5);
    EXPECT_EQ(QTL_trait_is_constant(*c.set, c.data), 1);
    em_outcome run = run_em(c, option, {0.25, 0.25, 0.25, 0.25}, 1);
    EXPECT_EQ(run.text.substr(run.text.find("Number")), "Number of iterations to get results                 =  5\n");
    likelihood[i] = run.likelihood;
    EXPECT_NEAR(run.likelihood, -9.075547301698329, 1e-12);
    for (int h = 0; h < 4; h++) EXPECT_NEAR(run.frequency[h], frequency_only[h], 1e-13) << h;
    const QTL_parameter& qtl = c.set->qtl;
    EXPECT_EQ(qtl.sigma, 0.0);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(qtl.class_sigma[k], 0.0);
      if (c.set->class_count[k][0] > 0) {
        EXPECT_NEAR(qtl.mean[k], 2.5, 1e-14) << k;
      }
    }
  }
  EXPECT_EQ(likelihood[0], likelihood[1]);  // LRC exactly 0

  // One subject with a value is constant too; two different values are not.
  genotype_data data;
  estimate_set used;
  add_subject(data, used, "a", 0, 1, 4.0);
  add_subject(data, used, "b", 0, -1, 0.0);
  add_subject(data, used, "c", -1, 1, 9.0);
  EXPECT_EQ(QTL_trait_is_constant(used, data), 1);
  add_subject(data, used, "d", 0, 1, 4.5);
  EXPECT_EQ(QTL_trait_is_constant(used, data), 0);
}

// The six values with a large common part: the spread must survive it (E[x^2] - E[x]^2 loses it
// from about 1e8 on and goes negative), and beyond a thousand standard deviations from zero the
// means are held from the values' average, which the first step then moves by the same amounts.
TEST(EMWithQTL, StartAndStepDoNotDependOnACommonOffset) {
  const double offsets[] = {0.0, 1e4, 1e9, 1e11, 1e14};
  for (const double offset : offsets) {
    SCOPED_TRACE(offset);
    qtl_case c = six_subjects();
    for (int s = 0; s < c.data.subject_count; s++) c.data.subject[s].QTL_value += offset;
    estimate_set& set = *c.set;
    EXPECT_EQ(init_QTL_parameter(set, c.data), 0);
    EXPECT_EQ(set.qtl.origin, offset > 1024 * 1.7078 ? offset + 3.5 : 0.0);
    EXPECT_NEAR(set.qtl.origin + set.qtl.mean[0] - offset, 3.5, 1e-15 * std::fabs(offset) + 1e-14);
    EXPECT_NEAR(set.qtl.sigma, 1.707825127659933, 1e-14);
    std::vector<double> f = {0.5, 0.5}, next(2), work(2);
    Pop_frequency_with_QTL(set, c.data, f, next, work);
    const double first_mean[2] = {2, 5};
    for (int k = 0; k < 2; k++) {
      EXPECT_NEAR(set.qtl.origin + set.qtl.mean[k] - offset, first_mean[k], 1e-15 * std::fabs(offset) + 1e-14) << k;
    }
    EXPECT_NEAR(set.qtl.sigma, 1.707825127659933, 1e-14);
    EXPECT_NEAR(next[0], 2.0 / 3, 1e-15);
  }
}
