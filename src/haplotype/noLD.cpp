// The model without linkage disequilibrium: the loci are independent, each haplotype's frequency
// is the product of its allele frequencies.
#include "haplotype/noLD.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "haplotype/em.h"
#include "core/handler.h"

int noLD_frequency(const estimate_set& set, const double* allele_frequency, std::vector<double>& frequency) {
  const int H = set.haplotype_count;
  const int L = set.locus_count;
  if (static_cast<int>(frequency.size()) != H) {
    mem_realloc(frequency, static_cast<std::size_t>(H), "Frequency array for old step");
  }
  // Only the possible haplotypes get a value, and it is not rescaled.
  for (int i = 0; i < H; i++) {
    const std::uint32_t code = set.haplotype[i];
    double product = 1.0;
    for (int j = 0; j < L; j++) {
      const double p = allele_frequency[j];
      product *= (code >> (L - 1 - j)) & 1U ? 1.0 - p : p;
    }
    frequency[i] = product;
  }
  return 0;
}

double noLD_likelihood(const estimate_set& set, const std::vector<double>& frequency) {
  return Total_likelihood(set, frequency);
}

double noLD_model_likelihood(const estimate_set& set, const double* allele_frequency,
                             const std::vector<double>& frequency) {
  if (!set.trimmed_pairs) return noLD_likelihood(set, frequency);
  // Summed over its completions and phases, a genotype's probability f(a) f(b) (doubled for
  // a != b) of haplotypes whose frequencies are products of allele frequencies factors over the
  // loci: p^2 or q^2 homozygous, 2pq heterozygous, p^2 + 2pq or 2pq + q^2 with one allele
  // known (0 or 1), 1 with none.
  const int L = set.locus_count;
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    double probability = 1.0;
    for (int j = 0; j < L; j++) {
      const std::uint32_t bit = 1U << (L - 1 - j);
      const double p = allele_frequency[j];
      const double q = 1.0 - p;
      const bool low = (genotype.low_alleles & bit) != 0;
      const bool high = (genotype.high_alleles & bit) != 0;
      if (genotype.double_missing_mask & bit) continue;
      if (genotype.missing_mask & bit) {
        probability *= low ? 2.0 * p * q + q * q : p * p + 2.0 * p * q;
      } else if (low != high) {
        probability *= 2.0 * p * q;
      } else {
        probability *= low ? q * q : p * p;
      }
    }
    likelihood += genotype.subject_count * std::log10(probability);
  }
  return likelihood;
}
