// htSNP selection and SNP anchored haplotype sets.
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"
#include "core/option.h"

// Common haplotypes of a haplotype set analysis: bit i of a group's members is haplotype i.
constexpr int MAX_COMMON_HAPLOTYPES = 32;

// U, the number of common haplotypes; at most 32 so that a member set fits one word.
inline int common_count(const estimate_set& set) { return std::clamp(set.nonzero_count, 0, MAX_COMMON_HAPLOTYPES); }

// U limited to the haplotypes actually stored.
inline int stored_common_count(const estimate_set& set) {
  return std::min(common_count(set), static_cast<int>(set.haplotype.size()));
}

inline int selected_count(const estimate_set& set) {
  return std::clamp(std::min(set.locus_count, static_cast<int>(set.locus.size())), 0, MAX_LOCI);
}

inline std::uint32_t low_bits(int n) { return n >= 32 ? 0xffffffffU : (1U << n) - 1U; }

// Code bit of the selected locus at position j.
inline std::uint32_t locus_bit(int L, int j) { return 1U << (L - 1 - j); }

inline std::uint32_t members_of(const estimate_set& set, int U, std::uint32_t pattern, std::uint32_t mask) {
  std::uint32_t members = 0;
  for (int i = 0; i < U; i++) {
    if ((mask & set.haplotype[i]) == pattern) members |= 1U << i;
  }
  return members;
}


// allele[s][j]: allele of common haplotype s at selected locus j; U = nonzero_count of the set.
// Returns the size of a smallest subset of the candidates (positions below MAX_LOCI, at most
// MAX_LOCI of them) distinguishing all common haplotypes and leaves it at the front of the list,
// in list order; candidates before `start` are always kept. Of the smallest subsets it keeps the
// one whose dropped candidates come first in lexicographic order of their list positions.
int omit_redundant_locus(const estimate_set& set, const unsigned char allele[][MAX_LOCI],
                         unsigned char* candidate, int count, int start);

int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes);
// Store the candidate after the last group unless a stored group has the same members (or, with
// the pattern check, the same pattern and mask). Return 1 when stored. The candidate may be the
// slot after the last group; it must not be used after the call, as the table may have moved.
int register_haplotype_set(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
int register_haplotype_set_with_patterncheck(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
// Adds 1 to an n-digit counter in base `base`, digit 0 least significant. Returns 1.
int count_up_haplotype_set(int n, int base, int* digit);
