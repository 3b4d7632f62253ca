#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "genotype_fixture.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "test_support.h"

namespace {
// A fully enumerated problem over every locus of the data.
struct problem {
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
};

problem build(const std::vector<fixture_subject>& subjects) {
  problem p;
  p.data = make_genotypes(subjects);
  p.set = alloc_estimate_set();
  p.set->locus_count = p.data->locus_count;
  for (int j = 0; j < p.data->locus_count; j++) {
    p.set->locus.push_back(j);
    p.set->allele_frequency.push_back(p.data->locus[j].major_allele_frequency);
  }
  capture_stdout([&] { setup_EM(*p.data, *p.set, 0); });
  combination(*p.set);
  all_haplotype(*p.set);
  return p;
}

problem single_locus_30_20_10() {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 30, 1, "0/0");
  add_subjects(subjects, 20, 1, "0/1");
  add_subjects(subjects, 10, 1, "1/1");
  return build(subjects);
}

// Random genotypes over L loci with missing alleles, from a fixed seed.
problem random_problem(int L, int N, unsigned seed) {
  std::mt19937 generator(seed);
  const char* token[] = {"0/0", "0/1", "1/1", "0/0", "0/1", "0/*", "1/*", "*/*"};
  std::vector<fixture_subject> subjects;
  for (int i = 0; i < N; i++) {
    std::string row;
    for (int j = 0; j < L; j++) {
      const unsigned r = generator() % 40;
      row += (j ? " " : "") + std::string(token[r < 35 ? r % 5 : 5 + r % 3]);
    }
    subjects.push_back({static_cast<int>(generator() % 3) - 1, row});
  }
  return build(subjects);
}

double sum(const std::vector<double>& f) {
  double s = 0;
  for (double x : f) s += x;
  return s;
}
}  // namespace

TEST(EMIteration, SingleLocusWorkedExampleStopsAfterTwoIterations) {
  problem p = single_locus_30_20_10();
  option_data option;
  std::vector<double> old_frequency, new_frequency, work;
  double L = 0;
  std::string out = capture_stdout([&] { L = EM_iteration(*p.set, option, old_frequency, new_frequency, work, 1); });
  EXPECT_EQ(out,
            "Initial log10 likelihood                            = -3.010300e+01\n"
            "Number of iterations to get results                 =  2\n");
  EXPECT_DOUBLE_EQ(new_frequency[0], 80.0 / 120);
  EXPECT_DOUBLE_EQ(new_frequency[1], 40.0 / 120);
  // The second step repeats the first up to the rounding of count x work / S.
  EXPECT_NEAR(old_frequency[0], new_frequency[0], 1e-15);
  EXPECT_NEAR(L, 30 * std::log10(4.0 / 9) + 20 * std::log10(4.0 / 9) + 10 * std::log10(1.0 / 9), 1e-12);
  EXPECT_DOUBLE_EQ(L, Total_likelihood(*p.set, new_frequency));
}

// The second loop's last-bit changes were reproduced by a Python calculation of the same update
// (count x work / S, summed in genotype order, then times 1/N).
TEST(EMIteration, TraceLinesOnlyWithReportFlagAndExtraMessage) {
  problem p = single_locus_30_20_10();
  option_data option;
  option.extra_message = 1;
  std::vector<double> old_frequency, new_frequency, work;
  std::string out = capture_stdout([&] { EM_iteration(*p.set, option, old_frequency, new_frequency, work, 0); });
  EXPECT_EQ(out, "");
  out = capture_stdout([&] { EM_iteration(*p.set, option, old_frequency, new_frequency, work, 1); });
  EXPECT_EQ(out,
            "Initial log10 likelihood                            = -3.010300e+01\n"
            "Loop     1 : new log10 likelihood       = -2.715e+01\n"
            "             old log10 likelihood       = -3.010e+01\n"
            "             log10 difference (new-old) =  2.951e+00 (criteria 4.342923e-06)\n"
            "             maximum frequency change   =  1.667e-01\n"
            "             sum of frequency change    =  3.333e-01\n"
            "Loop     2 : new log10 likelihood       = -2.715e+01\n"
            "             old log10 likelihood       = -2.715e+01\n"
            "             log10 difference (new-old) =  3.553e-15 (criteria 4.342923e-06)\n"
            "             maximum frequency change   =  5.551e-17\n"
            "             sum of frequency change    =  5.551e-17\n"
            "Number of iterations to get results                 =  2\n");
}

TEST(EMIteration, HugeCriterionReturnsTheStartWithoutSteps) {
  problem p = single_locus_30_20_10();
  option_data option;
  option.EM_iteration_criteria = 1e100;
  option.initialize = 1;  // equilibrium start from p = 80/120
  std::vector<double> old_frequency, new_frequency, work;
  double L = 0;
  std::string out = capture_stdout([&] { L = EM_iteration(*p.set, option, old_frequency, new_frequency, work, 1); });
  EXPECT_EQ(out.substr(out.find('\n') + 1), "Number of iterations to get results                 =  0\n");
  EXPECT_DOUBLE_EQ(new_frequency[0], 80.0 / 120);
  EXPECT_DOUBLE_EQ(L, Total_likelihood(*p.set, new_frequency));
}

TEST(InitFrequency, UniformEquilibriumAndRandomStarts) {
  // Two loci, only haplotypes 0 and 3 possible; allele-0 frequencies 0.6 and 0.7.
  auto set = alloc_estimate_set();
  set->locus_count = 2;
  set->haplotype_count = 2;
  set->haplotype = {0, 3};
  set->allele_frequency = {0.6, 0.7};
  std::vector<double> f;
  Init_frequency(*set, f, 1);
  EXPECT_DOUBLE_EQ(f[0], 0.42);
  EXPECT_DOUBLE_EQ(f[1], 0.12);  // not rescaled
  Init_frequency(*set, f, 0);
  EXPECT_EQ(f, (std::vector<double>{0.5, 0.5}));
  Init_frequency(*set, f, 7);  // unknown methods start uniform
  EXPECT_EQ(f, (std::vector<double>{0.5, 0.5}));

  set_random_seed(2024);
  Init_frequency(*set, f, 2);
  set_random_seed(2024);
  const double r0 = random_number();
  const double r1 = random_number();
  EXPECT_EQ(f[0], r0 / (r0 + r1));
  EXPECT_EQ(f[1], r1 / (r0 + r1));
  std::vector<double> g;
  Init_frequency(*set, g, 2);  // the stream moves on
  EXPECT_NE(f, g);
}

TEST(Likelihood, GenotypeProbabilitiesAndDiplotypeWeights) {
  // One subject 0/1 0/1 (pairs (0,3), (1,2)), one 0/0 1/1 (pair (1,1)).
  problem p = build({{1, "0/1 0/1"}, {1, "0/0 1/1"}});
  ASSERT_EQ(p.set->haplotype, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  const std::vector<double> f = {0.4, 0.3, 0.2, 0.1};
  std::vector<double> per_genotype;
  const double total = Subject_likelihood(*p.set, f, per_genotype);
  EXPECT_DOUBLE_EQ(per_genotype[0], std::log10(2 * 0.4 * 0.1 + 2 * 0.3 * 0.2));
  EXPECT_DOUBLE_EQ(per_genotype[1], std::log10(0.3 * 0.3));
  EXPECT_EQ(total, Total_likelihood(*p.set, f));

  double q[2];
  const double s = diplotype_probability(2, p.set->genotype[0].diplotypes, f, q);
  EXPECT_DOUBLE_EQ(s, 0.4 * 0.1 + 0.3 * 0.2);
  EXPECT_DOUBLE_EQ(q[0], 0.04 / 0.1);
  EXPECT_DOUBLE_EQ(q[1], 0.06 / 0.1);

  std::vector<double> g;
  const double p_allele[] = {0.7, 0.4};
  noLD_frequency(*p.set, p_allele, g);
  EXPECT_DOUBLE_EQ(g[0], 0.7 * 0.4);
  EXPECT_DOUBLE_EQ(g[1], 0.7 * 0.6);
  EXPECT_DOUBLE_EQ(g[2], 0.3 * 0.4);
  EXPECT_DOUBLE_EQ(g[3], 0.3 * 0.6);
  double L0 = 0;
  std::string out = capture_stdout([&] { L0 = noLD_likelihood(*p.set, g, 1); });
  EXPECT_EQ(L0, Total_likelihood(*p.set, g));
  char expected[100];
  std::snprintf(expected, sizeof expected, "log10 likelihood assuming no linkage disequilibrium = %13.6e\n", L0);
  EXPECT_EQ(out, expected);
}

TEST(PopFrequency, HomozygousPairsInMixedCompletionsWeighWithoutFactorTwo) {
  // One subject 0/*: pairs (0,0) and (0,1); with f = (0.5, 0.5) the work array gets
  // 2 * 0.25 + 0.25 for haplotype 0 and 0.25 for haplotype 1.
  problem p = build({{1, "0/*"}});
  std::vector<double> next(2), work(2);
  Pop_frequency(*p.set, {0.5, 0.5}, next, work);
  EXPECT_DOUBLE_EQ(next[0], 0.75);
  EXPECT_DOUBLE_EQ(next[1], 0.25);
}

// The per-genotype haplotype lists and pair layouts must give bit for bit the result of scanning
// every possible haplotype, which is also what a copied set without them does.
TEST(PopFrequency, MemberListsGiveTheSameBitsAsTheFullScan) {
  for (unsigned seed : {1u, 2u, 3u}) {
    problem p = random_problem(5, 60, seed);
    estimate_set copy;
    copy.genotype_count = p.set->genotype_count;
    copy.haplotype_count = p.set->haplotype_count;
    copy.inverse_subjects = p.set->inverse_subjects;
    copy.locus_count = p.set->locus_count;
    copy.genotype = p.set->genotype;
    for (packed_genotype& g : copy.genotype) {
      g.member_haplotypes = nullptr;
      g.layout = PAIRS_UNKNOWN;
    }

    option_data option;
    option.EM_iteration_criteria = 1.0000001;
    std::vector<double> old1, new1, work1, old2, new2, work2;
    const double L1 = EM_iteration(*p.set, option, old1, new1, work1, 0);
    const double L2 = EM_iteration(copy, option, old2, new2, work2, 0);
    ASSERT_EQ(0, std::memcmp(new1.data(), new2.data(), new1.size() * sizeof(double)));
    ASSERT_EQ(0, std::memcmp(&L1, &L2, sizeof L1));
    EXPECT_NEAR(sum(new1), 1.0, 1e-12);
  }
}

// A criterion at or below the rounding level of the likelihood (0 written as 1e-20, negative
// values) must still end the EM, with frequencies that sum to 1.
TEST(EMIteration, EndsForCriteriaBelowRoundingLevel) {
  problem p = random_problem(6, 200, 11);
  for (double stored : {1.0 + 1e-20, 1.0, 0.5, 0.0, -1.0, 1.0 + 1e-15}) {
    SCOPED_TRACE(stored);
    option_data option;
    option.EM_iteration_criteria = stored;
    std::vector<double> old_frequency, new_frequency, work;
    const double L = EM_iteration(*p.set, option, old_frequency, new_frequency, work, 0);
    EXPECT_TRUE(std::isfinite(L));
    EXPECT_NEAR(sum(new_frequency), 1.0, 1e-12);
  }
}

TEST(EMIteration, RandomStartsAreRepeatableFromTheSeed) {
  problem p = random_problem(4, 50, 5);
  option_data option;
  option.initialize = 2;
  std::vector<double> old_frequency, first, second, work;
  set_random_seed(99);
  const double L1 = EM_iteration(*p.set, option, old_frequency, first, work, 0);
  set_random_seed(99);
  const double L2 = EM_iteration(*p.set, option, old_frequency, second, work, 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(L1, L2);
}

// The convergence test without logarithms may leave a decision open, but a decision it makes is
// the one EM_converged makes on the exact sums (each item adding weight x log10(P) in item order).
// The cases put eps on both sides of the exact difference, closer and closer, and include
// probabilities far from 1 (normal densities above 1, tiny ones), large weights, and steps from
// far away (changes of more than half) down to changes in the last bits.
TEST(ConvergedWithoutLogs, NeverContradictsTheExactComparison) {
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto exact = [](const std::vector<double>& weight, const std::vector<double>& P) {
    double L = 0.0;
    for (std::size_t i = 0; i < P.size(); i++) L += weight[i] * std::log10(P[i]);
    return L;
  };
  int far_cases = 0, far_decided = 0;
  for (int c = 0; c < 4000; c++) {
    const int count = 1 + static_cast<int>(rng() % 400);
    const double scale = std::pow(10.0, -200.0 * unit(rng) + 3.0 * unit(rng));
    const double step = std::pow(10.0, -16.0 * unit(rng));
    std::vector<double> weight(count), P0(count), P1(count);
    for (int i = 0; i < count; i++) {
      weight[i] = rng() % 4 == 0 ? 1.0 + static_cast<double>(rng() % 300) : 1.0;
      P0[i] = scale * (0.01 + unit(rng));
      P1[i] = P0[i] * (1.0 + step * (2.0 * unit(rng) - 1.0) * (c % 5 == 0 ? 60.0 : 1.0));
      if (!(P1[i] > 0.0)) P1[i] = P0[i];
    }
    const double L0 = exact(weight, P0), L1 = exact(weight, P1);
    const double difference = std::fabs(L1 - L0);
    // eps just below, at and just above the exact difference, and far off either way.
    const double epsilons[] = {difference * (1 - 1e-3), difference, difference * (1 + 1e-3), difference * (1 + 1e-9),
                               difference * 0.5, difference * 2, 1e-300};
    for (double eps : epsilons) {
      const convergence_decision d =
          converged_without_logs(count, weight.data(), P0.data(), P1.data(), count, eps);
      const bool far = (eps == difference * 0.5 || eps == difference * 2) && step > 1e-6 && step < 1e-3;
      far_cases += far ? 1 : 0;
      if (d == convergence_decision::open) continue;
      far_decided += far ? 1 : 0;
      ASSERT_EQ(d == convergence_decision::yes, EM_converged(L0, L1, eps))
          << "case " << c << " count " << count << " eps " << eps << " difference " << difference;
    }
  }
  // Small steps whose difference is well above rounding level, eps a factor of two away: decided
  // without logarithms.
  EXPECT_GT(far_decided, 0.95 * far_cases);
}
