// Pairwise linkage disequilibrium: two-locus haplotype frequencies by EM for every pair of loci,
// with D, D', r^2, Q, LRC, distance and entropy.
#include "ld/ldmeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/haplotype.h"
#include "haplotype/noLD.h"
#include "haplotype/output.h"
#include "haplotype/setup_EM.h"
#include "run/handler.h"
#include "run/util.h"

double calc_Dprime(const estimate_set& set, double D) {
  const double p1 = set.allele_frequency[0];
  const double p2 = set.allele_frequency[1];
  // D' has the sign of D: it is D over the largest value D could take with these allele
  // frequencies in its own direction.
  if (D > 0.0) return D / std::min(p1 * (1.0 - p2), (1.0 - p1) * p2);
  return D / std::min((1.0 - p1) * (1.0 - p2), p1 * p2);
}

double calc_rsquare(const estimate_set& set, double D) {
  const double p1 = set.allele_frequency[0];
  const double p2 = set.allele_frequency[1];
  return D * D / (p1 * (1.0 - p1) * p2 * (1.0 - p2));
}

double calc_Q(const estimate_set& set) {
  const std::vector<double>& f = set.frequency;
  return (f[3] * f[0] - f[2] * f[1]) / (f[3] * f[0] + f[2] * f[1]);
}

double calc_Haplotype_Entropy(int n, const double* frequency) {
  double sum = 0.0;
  for (int h = 0; h < n; h++) {
    if (frequency[h] > 0.0) sum += frequency[h] * std::log10(frequency[h]);
  }
  return -sum;
}

double calc_Haplotype_Distance(int n, const double* frequency, const double* reference) {
  double sum = 0.0;
  for (int h = 0; h < n; h++) {
    if (frequency[h] > 0.0) sum += frequency[h] * std::log10(frequency[h] / reference[h]);
  }
  return sum;
}

int estimate_LD_measure(genotype_data& data, option_data& option) {
  int n = 0;
  std::vector<int> loci = filter_loci(data, option, &n);
  if (n == 0) return warning_message("There are no loci to calculate linkage disequilibrium measure");

  // One two-locus problem serves every pair: all four haplotypes are possible, and their codes
  // 0..3 are their own indices.
  std::unique_ptr<estimate_set> set = alloc_estimate_set();
  set->locus_count = 2;
  set->ld_df = 1;
  set->haplotype_count = 4;
  mem_alloc(set->locus, 2, "Loci selection table");
  mem_alloc(set->allele_frequency, 2, "Allele frequency for selected loci");
  mem_alloc(set->haplotype, 4, "Possible haplotype array");
  mem_alloc(set->order, 4, "Array for sort frequency");
  for (int h = 0; h < 4; h++) set->haplotype[h] = static_cast<std::uint32_t>(h);

  std::vector<double> input, old_frequency, work;
  mem_alloc(input, 2, "Allele frequency for selected loci");
  mem_alloc(old_frequency, 4, "Frequency array for old step");
  mem_alloc(set->frequency, 4, "Frequency array for new step");
  mem_alloc(work, 4, "Frequency array for each subject");

  // Each locus's genotype codes are computed once, so that packing a pair reads two short
  // contiguous columns instead of every subject's genotype row.
  const std::size_t N = static_cast<std::size_t>(data.subject_count);
  std::vector<std::uint8_t> codes;
  mem_alloc(codes, static_cast<std::size_t>(n) * N, "Genotype code table");
  for (int k = 0; k < n; k++) genotype_codes(data, loci[k], codes.data() + k * N);

  bool heading_due = true;
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      estimate_set& s = *set;
      s.locus[0] = loci[a];
      s.locus[1] = loci[b];
      // Every pair starts from the input frequencies of its own two loci.
      input[0] = data.locus[loci[a]].major_allele_frequency;
      input[1] = data.locus[loci[b]].major_allele_frequency;
      s.allele_frequency[0] = input[0];
      s.allele_frequency[1] = input[1];
      setup_EM_pair(data, s, codes.data() + a * N, codes.data() + b * N);
      combination(s);

      const double L = EM_iteration(s, option, old_frequency, s.frequency, work, 0);
      const std::vector<double>& f = s.frequency;
      const double p1 = f[0] + f[1];
      const double p2 = f[0] + f[2];
      s.allele_frequency[0] = p1;
      s.allele_frequency[1] = p2;
      std::vector<double>& g = old_frequency;
      noLD_frequency(s, s.allele_frequency.data(), g);
      const double LRC = L - noLD_likelihood(s, g, 0);
      const double D = f[0] - g[0];
      const double Dprime = calc_Dprime(s, D);
      const double r2 = calc_rsquare(s, D);
      const double Q = calc_Q(s);
      const double distance = calc_Haplotype_Distance(4, f.data(), g.data());
      const double entropy = calc_Haplotype_Entropy(4, f.data());

      if (heading_due) {
        std::printf("\nLoci pair linkage disequilibrium measure based on pair iteration\n");
        std::printf("     i     j       D      D'     r^2       Q     LRC Distance Entropy\n");
        heading_due = false;
      }
      std::printf(" %5d %5d %7.4f %7.4f %7.4f %7.4f %7.2f %8.4f %7.4f\n", loci[a] + 1, loci[b] + 1, D, Dprime, r2, Q,
                  LRC, distance, entropy);
      if (option.extra_message) {
        std::printf("Final log10 Likelihood                              = %13.6e\n", L);
        std::printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", LRC);
        print_allele_table(s, data, input);
        hpsort_reverse_index_of_double_array(4, f.data(), s.order.data());
        s.nonzero_count = count_nonzero_haplotype(4, f, s.order);
        print_haplotype_frequency(s, g, data);
        heading_due = true;
      }
      // The packed genotypes and the pairs are rebuilt for the next pair of loci; their storage
      // is kept.
      s.genotype.clear();
      s.genotype_count = 0;
      s.combination.clear();
      s.diplotype_total = 0;
    }
  }
  free_estimate_set(set);
  return 0;
}
