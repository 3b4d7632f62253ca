// Hand-built genotype data and solved, trimmed estimate sets for the haplotype set tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

struct locus_spec {
  const char* allele0;
  const char* allele1;
  double major_allele_frequency;
};

struct haplotype_fixture {
  genotype_data data;
  estimate_set set;
  option_data option;
};

// `selected` are genotype-file indices (ascending); each haplotype is written as its alleles
// ('0' or '1') at the selected loci, most frequent first.
inline haplotype_fixture make_fixture(const std::vector<locus_spec>& loci, const std::vector<int>& selected,
                                      const std::vector<std::string>& haplotypes,
                                      const std::vector<double>& frequencies = {}) {
  haplotype_fixture f;
  f.data.locus_count = static_cast<int>(loci.size());
  f.data.locus.resize(loci.size());
  for (std::size_t i = 0; i < loci.size(); i++) {
    locus_data& locus = f.data.locus[i];
    locus.allele_name[0] = loci[i].allele0;
    locus.allele_name[1] = loci[i].allele1;
    locus.allele_count = 2;
    locus.major_allele_frequency = loci[i].major_allele_frequency;
  }
  f.set.locus_count = static_cast<int>(selected.size());
  f.set.locus = selected;
  for (std::size_t s = 0; s < haplotypes.size(); s++) {
    std::uint32_t code = 0;
    for (char a : haplotypes[s]) code = (code << 1) | (a == '1' ? 1U : 0U);
    f.set.haplotype.push_back(code);
    f.set.order.push_back(static_cast<int>(s));
    f.set.frequency.push_back(s < frequencies.size() ? frequencies[s] : 1.0 / haplotypes.size());
  }
  f.set.nonzero_count = static_cast<int>(haplotypes.size());
  f.set.haplotype_count = f.set.nonzero_count;
  return f;
}
