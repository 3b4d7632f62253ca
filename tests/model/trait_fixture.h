// Hand-built inference problems for the trait-model tests: packed genotypes with their pair lists
// and class entries, possible haplotypes, and the subjects and loci the reports read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"

namespace trait_test {

// One packed genotype: its pairs (indices into the possible haplotypes), phenotype code and count.
struct packed_spec {
  std::vector<haplotype_pair> pairs;
  int phenotype;
  double subject_count;
};

// Fills the set's packed genotypes, combination table, class entries and possible haplotypes;
// counts with a negative phenotype are the phenotype-unknown subjects.
inline std::unique_ptr<estimate_set> make_set(int locus_count, const std::vector<std::uint32_t>& haplotypes,
                                              const std::vector<packed_spec>& genotypes) {
  auto set = std::make_unique<estimate_set>();
  set->locus_count = locus_count;
  for (int i = 0; i < locus_count; i++) set->locus.push_back(i);
  set->haplotype = haplotypes;
  set->haplotype_count = static_cast<int>(haplotypes.size());
  double used = 0;
  double known = 0;
  for (const packed_spec& spec : genotypes) {
    for (const haplotype_pair& pair : spec.pairs) set->combination.push_back(pair);
    used += spec.subject_count;
    if (spec.phenotype >= 0) known += spec.subject_count;
  }
  set->diplotype_total = static_cast<int>(set->combination.size());
  set->diplotype_class.assign(set->combination.size(), diplotype_class_entry{0, 0, 0, 0});
  int start = 0;
  for (const packed_spec& spec : genotypes) {
    packed_genotype genotype;
    genotype.phenotype = spec.phenotype;
    genotype.subject_count = spec.subject_count;
    genotype.diplotype_count = static_cast<int>(spec.pairs.size());
    genotype.diplotypes = set->combination.data() + start;
    genotype.classes = set->diplotype_class.data() + start;
    if (genotype.diplotype_count > set->max_diplotypes) set->max_diplotypes = genotype.diplotype_count;
    start += genotype.diplotype_count;
    set->genotype.push_back(genotype);
  }
  set->genotype_count = static_cast<int>(genotypes.size());
  set->inverse_subjects = 1.0 / used;
  set->inverse_phenotyped = 1.0 / known;
  return set;
}

// Target flags of every pair, as the diplotype enumeration marks them.
inline void mark_target(estimate_set& set, std::uint32_t pattern, std::uint32_t mask) {
  set.target_pattern = pattern;
  set.target_mask = mask;
  for (const packed_genotype& genotype : set.genotype) {
    for (int i = 0; i < genotype.diplotype_count; i++) {
      diplotype_class_entry& entry = genotype.classes[i];
      entry.first_is_target = (set.haplotype[genotype.diplotypes[i].first] & mask) == pattern;
      entry.second_is_target = (set.haplotype[genotype.diplotypes[i].second] & mask) == pattern;
    }
  }
}

// Loci with the given allele names ({"A", "G"}, ...).
inline void add_loci(genotype_data& data, const std::vector<std::pair<std::string, std::string>>& names) {
  for (const auto& [major, minor] : names) {
    locus_data locus;
    locus.allele_name[0] = major.substr(0, 3);
    locus.allele_name[1] = minor.substr(0, 3);
    locus.allele_count = 2;
    data.locus.push_back(locus);
  }
  data.locus_count = static_cast<int>(data.locus.size());
}

// A subject of the genotype record, packed into entry packed_index of the set (-1: left out).
inline void add_subject(genotype_data& data, estimate_set& set, const std::string& name, int packed_index,
                        int phenotype, double value = 0.0) {
  subject_data subject;
  subject.name = name.substr(0, 10);
  subject.phenotype = phenotype;
  subject.QTL_value = value;
  subject.QTL_raw_value = value;
  data.subject.push_back(subject);
  data.subject_count = static_cast<int>(data.subject.size());
  set.subject_entry.push_back(packed_index);
  if (packed_index >= 0) {
    set.effective_subject_count++;
    if (phenotype < 0) set.phenotype_unknown_count++;
  }
}

// Pair lists over two loci (first locus in bit 1): 0 = AC, 1 = AT, 2 = GC, 3 = GT.
const std::vector<haplotype_pair> AA_CC = {{0, 0}};
const std::vector<haplotype_pair> AG_CC = {{0, 2}};
const std::vector<haplotype_pair> AG_CT = {{0, 3}, {1, 2}};
const std::vector<haplotype_pair> GG_CT = {{2, 3}};
const std::vector<haplotype_pair> AA_CT = {{0, 1}};
const std::vector<haplotype_pair> AG_MISSING = {{0, 2}, {0, 3}, {1, 2}, {1, 3}};  // second locus missing
const std::vector<haplotype_pair> AA_MISSING = {{0, 0}, {0, 1}, {1, 1}};          // second locus missing
const std::vector<haplotype_pair> GG_TT = {{3, 3}};
const std::vector<haplotype_pair> AT_GT = {{1, 3}};

}  // namespace trait_test
