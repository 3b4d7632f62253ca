// Random cohorts for the regression tests of the fast code against straightforward versions:
// genotypes of a few founder haplotypes with missing alleles, from fixed seeds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "genotype_fixture.h"
#include "haplotype/combination.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "test_support.h"

// How the phenotype codes of a random cohort are drawn.
enum phenotype_mix {
  ANY_CODES,     // -1, 0, 1 and now and then another code, which packing must keep apart as well
  USUAL_CODES,   // -1, 0 and 1 only
  ALL_AFFECTED,  // 1 for everybody
};

// A cohort whose haplotypes are mosaics of a few founders (so that the loci are in LD and some
// haplotypes are common), with missing alleles one by one and whole genotypes missing.
inline std::unique_ptr<genotype_data> random_cohort(int L, int N, unsigned seed, double missing,
                                                    phenotype_mix mix = ANY_CODES) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const int F = 4;
  std::vector<std::vector<int>> founder(F, std::vector<int>(L));
  for (auto& f : founder) {
    for (int& a : f) a = uniform(generator) < 0.4 ? 1 : 0;
  }
  std::vector<fixture_subject> subjects;
  for (int i = 0; i < N; i++) {
    int h[2][32];
    for (auto& haplotype : h) {
      int k = static_cast<int>(generator() % F);
      for (int j = 0; j < L; j++) {
        if (uniform(generator) < 0.1) k = static_cast<int>(generator() % F);
        haplotype[j] = founder[k][j] ^ (uniform(generator) < 0.05 ? 1 : 0);
      }
    }
    std::string row;
    for (int j = 0; j < L; j++) {
      int a = h[0][j], b = h[1][j];
      if (uniform(generator) < missing) a = 2;
      if (uniform(generator) < missing) b = 2;
      if (uniform(generator) < missing / 2) a = b = 2;
      if (a > b) std::swap(a, b);
      const char name[] = "01*";
      row += (j ? " " : "") + std::string(1, name[a]) + "/" + std::string(1, name[b]);
    }
    const unsigned r = generator() % 20;
    int phenotype = static_cast<int>(r % 3) - 1;
    if (mix == ANY_CODES && r == 0) phenotype = 7;
    if (mix == ALL_AFFECTED) phenotype = 1;
    subjects.push_back({phenotype, row});
  }
  return make_genotypes(subjects);
}

inline std::vector<int> all_loci(const genotype_data& data) {
  std::vector<int> loci;
  for (int j = 0; j < data.locus_count; j++) loci.push_back(j);
  return loci;
}

inline std::unique_ptr<estimate_set> fast_set(genotype_data& data, const std::vector<int>& loci, int threshold) {
  auto set = alloc_estimate_set();
  set->locus_count = static_cast<int>(loci.size());
  set->locus = loci;
  for (int j : loci) set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  capture_stdout([&] { setup_EM(data, *set, threshold); });
  combination(*set);
  all_haplotype(*set);
  return set;
}

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline ::testing::AssertionResult same_bits(const std::vector<double>& a, const std::vector<double>& b, std::size_t n) {
  if (a.size() < n || b.size() < n) return ::testing::AssertionFailure() << "arrays shorter than " << n;
  for (std::size_t h = 0; h < n; h++) {
    if (!same_bits(a[h], b[h]))
      return ::testing::AssertionFailure() << "element " << h << ": " << a[h] << " against " << b[h];
  }
  return ::testing::AssertionSuccess();
}

