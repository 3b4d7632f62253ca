#include "haplotype/progressive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "genotype_fixture.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "random_cohort.h"
#include "test_support.h"

namespace {
// A cohort whose haplotypes copy one of a few founders of unequal weight, switching founder
// between neighbouring loci with probability `recombination` and flipping an allele with
// probability `mutation`: the loci are in LD and the haplotypes range from common to rare, as
// in real data. Alleles go missing one by one with probability `missing`.
std::unique_ptr<genotype_data> founder_cohort(int L, int N, unsigned seed, double missing,
                                              double recombination = 0.02, double mutation = 0.005) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const int F = 8;
  std::vector<std::vector<int>> founder(F, std::vector<int>(L));
  for (auto& f : founder) {
    for (int& a : f) a = uniform(generator) < 0.35 ? 1 : 0;
  }
  std::vector<double> weight(F);
  for (double& w : weight) w = std::pow(uniform(generator), 2) + 0.02;
  std::discrete_distribution<int> pick(weight.begin(), weight.end());
  std::vector<fixture_subject> subjects;
  for (int i = 0; i < N; i++) {
    int h[2][32];
    for (auto& haplotype : h) {
      int k = pick(generator);
      for (int j = 0; j < L; j++) {
        if (j > 0 && uniform(generator) < recombination) k = pick(generator);
        haplotype[j] = founder[k][j] ^ (uniform(generator) < mutation ? 1 : 0);
      }
    }
    std::string row;
    for (int j = 0; j < L; j++) {
      int a = h[0][j], b = h[1][j];
      if (uniform(generator) < missing) a = 2;
      if (uniform(generator) < missing) b = 2;
      if (a > b) std::swap(a, b);
      const char name[] = "01*";
      row += (j ? " " : "") + std::string(1, name[a]) + "/" + std::string(1, name[b]);
    }
    subjects.push_back({static_cast<int>(generator() % 2), row});
  }
  return make_genotypes(subjects);
}

// A set packed over every locus and built by the progressive EM instead of the full enumeration.
std::unique_ptr<estimate_set> progressive_set(genotype_data& data, const progressive_settings& progressive,
                                              std::vector<progressive_stage>* stages = nullptr) {
  auto set = alloc_estimate_set();
  set->locus_count = data.locus_count;
  set->locus = all_loci(data);
  for (int j = 0; j < data.locus_count; j++) set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  capture_stdout([&] { setup_EM(data, *set, 0); });
  option_data option;
  init_option(option);
  const std::vector<progressive_stage> done = progressive_candidates(*set, EM_settings(option), progressive);
  if (stages != nullptr) *stages = done;
  return set;
}

// Each genotype's pairs as codes, every pair written (smaller, larger), in order.
std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pairs_by_genotype(const estimate_set& set) {
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> all(set.genotype_count);
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    for (int p = 0; p < genotype.diplotype_count; p++) {
      const std::uint32_t a = set.haplotype[genotype.diplotypes[p].first];
      const std::uint32_t b = set.haplotype[genotype.diplotypes[p].second];
      all[g].push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(all[g].begin(), all[g].end());
  }
  return all;
}

// Whether haplotypes a and b (codes) together give the packed genotype at every typed allele.
bool compatible(const packed_genotype& genotype, int L, std::uint32_t a, std::uint32_t b) {
  for (int j = 0; j < L; j++) {
    const std::uint32_t bit = 1U << j;
    if (genotype.double_missing_mask & bit) continue;
    const int x = (a & bit) != 0, y = (b & bit) != 0;
    const int low = (genotype.low_alleles & bit) != 0, high = (genotype.high_alleles & bit) != 0;
    if (genotype.missing_mask & bit) {
      if (x != low && y != low) return false;
    } else if (std::min(x, y) != std::min(low, high) || std::max(x, y) != std::max(low, high)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// With nothing trimmed, extending the kept pairs batch by batch must give every genotype exactly
// the pairs the full enumeration gives it, whatever the batch size and the missing alleles: the
// phases of the new loci, once per unordered pair, over every completion.
TEST(ProgressiveCandidates, NothingTrimmedGivesEveryCompatiblePair) {
  struct enumeration_case {
    int L;
    int N;
    unsigned seed;
    double missing;
    int batch;
  } cases[] = {
      {5, 60, 1, 0.0, 1}, {7, 80, 2, 0.08, 3}, {10, 120, 3, 0.05, 4}, {12, 100, 4, 0.1, 5}, {9, 50, 5, 0.15, 9},
  };
  for (const enumeration_case& c : cases) {
    SCOPED_TRACE("L=" + std::to_string(c.L) + " batch=" + std::to_string(c.batch));
    auto data = random_cohort(c.L, c.N, c.seed, c.missing);
    auto full = fast_set(*data, all_loci(*data), 0);
    progressive_settings progressive;
    progressive.trim = 0.0;
    progressive.batch = c.batch;
    std::vector<progressive_stage> stages;
    auto set = progressive_set(*data, progressive, &stages);
    ASSERT_EQ(set->genotype_count, full->genotype_count);
    EXPECT_EQ(set->diplotype_total, full->diplotype_total);
    EXPECT_EQ(set->haplotype, full->haplotype);
    EXPECT_TRUE(set->trimmed_pairs);
    EXPECT_EQ(pairs_by_genotype(*set), pairs_by_genotype(*full));
    ASSERT_EQ(static_cast<int>(stages.size()), (c.L + c.batch - 1) / c.batch);
    EXPECT_EQ(stages.back().locus_count, c.L);
    EXPECT_EQ(stages.back().kept_count, full->haplotype_count);
  }
}

// Trimmed hard (nothing reaches the trim frequency), every genotype still keeps pairs, each of
// them compatible with it, and the EM over the candidates has a finite likelihood.
TEST(ProgressiveCandidates, HardTrimKeepsACompatiblePairForEveryGenotype) {
  auto data = random_cohort(14, 300, 11, 0.05, USUAL_CODES);
  progressive_settings progressive;
  progressive.trim = 0.49;
  progressive.batch = 3;
  auto set = progressive_set(*data, progressive);
  for (int g = 0; g < set->genotype_count; g++) {
    const packed_genotype& genotype = set->genotype[g];
    ASSERT_GE(genotype.diplotype_count, 1) << g;
    for (int p = 0; p < genotype.diplotype_count; p++) {
      const std::uint32_t a = set->haplotype[genotype.diplotypes[p].first];
      const std::uint32_t b = set->haplotype[genotype.diplotypes[p].second];
      EXPECT_TRUE(compatible(genotype, set->locus_count, a, b)) << g << " " << a << " " << b;
    }
  }
  option_data option;
  init_option(option);
  std::vector<double> old_frequency, new_frequency, work;
  EXPECT_TRUE(std::isfinite(EM_iteration(*set, EM_settings(option), old_frequency, new_frequency, work)));
}

// Where the full EM runs (16 to 20 loci), the progressive candidates lose nothing the full
// problem needs: the full EM started next to the progressive estimate (1% of uniform mixed in,
// so that every possible haplotype can grow back) comes back to it, within 1e-4 on every
// haplotype of frequency 0.001 or more, so it is a maximum of the full likelihood too. It is
// never a lower one than the full EM finds from its uniform start, and where both reach the same
// maximum their frequencies agree to 1e-4. (On two of these cohorts the uniform start stops at
// a slightly lower maximum than the progressive EM.) Both EMs converge to 1e-10.
TEST(ProgressiveEM, FrequenciesMatchTheFullEM) {
  struct cohort_case {
    int L;
    int N;
    unsigned seed;
    double missing;
  } cases[] = {{16, 2000, 16, 0.0}, {18, 2000, 18, 0.01}, {20, 1500, 20, 0.005}};
  option_data option;
  init_option(option);
  option.EM_iteration_criteria = 1.0 + 1e-10;
  const em_settings settings = EM_settings(option);
  auto within = [](const std::map<std::uint32_t, double>& expected, const std::map<std::uint32_t, double>& got) {
    int compared = 0;
    auto frequency = [](const std::map<std::uint32_t, double>& of, std::uint32_t code) {
      const auto found = of.find(code);
      return found == of.end() ? 0.0 : found->second;
    };
    for (const auto& [code, f] : expected) {
      const double g = frequency(got, code);
      if (f < 0.001 && g < 0.001) continue;
      compared++;
      EXPECT_NEAR(g, f, 1e-4) << "haplotype " << code;
    }
    for (const auto& [code, g] : got) {
      if (g >= 0.001) {
        EXPECT_GE(frequency(expected, code), 0.001 - 1e-4) << "haplotype " << code;
      }
    }
    return compared;
  };
  for (const cohort_case& c : cases) {
    SCOPED_TRACE("L=" + std::to_string(c.L));
    auto data = founder_cohort(c.L, c.N, c.seed, c.missing);
    auto full = fast_set(*data, all_loci(*data), 0);
    auto set = progressive_set(*data, progressive_settings{});
    EXPECT_LT(set->haplotype_count, full->haplotype_count / 4);

    std::vector<double> old_frequency, new_frequency, work;
    const double full_likelihood = EM_iteration(*full, settings, old_frequency, new_frequency, work);
    std::map<std::uint32_t, double> from_uniform;
    for (int h = 0; h < full->haplotype_count; h++) from_uniform[full->haplotype[h]] = new_frequency[h];

    const double likelihood = EM_iteration(*set, settings, old_frequency, new_frequency, work);
    std::map<std::uint32_t, double> progressive;
    for (int h = 0; h < set->haplotype_count; h++) progressive[set->haplotype[h]] = new_frequency[h];
    EXPECT_GE(likelihood, full_likelihood - 1e-4);

    std::vector<double> start(static_cast<std::size_t>(full->haplotype_count));
    for (int h = 0; h < full->haplotype_count; h++) {
      const auto found = progressive.find(full->haplotype[h]);
      start[h] = 0.99 * (found == progressive.end() ? 0.0 : found->second) + 0.01 / full->haplotype_count;
    }
    EM_iteration_from_start(*full, settings, old_frequency, start, work);
    std::map<std::uint32_t, double> polished;
    for (int h = 0; h < full->haplotype_count; h++) polished[full->haplotype[h]] = start[h];
    EXPECT_GE(within(polished, progressive), 20);

    if (std::fabs(likelihood - full_likelihood) < 1e-4) {
      EXPECT_GE(within(from_uniform, progressive), 20);
    }
  }
}

// On a set holding the candidates' pairs only, the no-LD likelihood still covers every
// compatible pair: the product over the loci of each genotype's single-locus probabilities
// equals the sum over the full table's pairs of the no-LD pair probabilities.
TEST(ProgressiveEM, NoLDLikelihoodOfTrimmedPairsCoversEveryPair) {
  for (const double missing : {0.0, 0.1}) {
    SCOPED_TRACE(missing);
    auto data = random_cohort(9, 150, 7, missing);
    auto full = fast_set(*data, all_loci(*data), 0);
    std::vector<double> alleles;
    for (int j = 0; j < full->locus_count; j++) alleles.push_back(0.2 + 0.07 * j);
    std::vector<double> noLD;
    noLD_frequency(*full, alleles.data(), noLD);
    const double summed = noLD_likelihood(*full, noLD);
    full->trimmed_pairs = true;
    const double factored = noLD_model_likelihood(*full, alleles.data(), noLD);
    EXPECT_NEAR(factored, summed, 1e-9 * std::fabs(summed));
    // The trimmed set's own pairs would give less.
    progressive_settings progressive;
    progressive.trim = 0.01;
    auto set = progressive_set(*data, progressive);
    std::vector<double> trimmed;
    noLD_frequency(*set, alleles.data(), trimmed);
    EXPECT_NEAR(noLD_model_likelihood(*set, alleles.data(), trimmed), summed, 1e-9 * std::fabs(summed));
    EXPECT_LT(noLD_likelihood(*set, trimmed), summed);
  }
}
