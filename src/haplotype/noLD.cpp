// The model without linkage disequilibrium: the loci are independent, each haplotype's frequency
// is the product of its allele frequencies.
#include "haplotype/noLD.h"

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
