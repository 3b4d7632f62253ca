// htSNP selection and SNP anchored haplotype sets.
#pragma once

#include <cstdint>
#include <memory>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"
#include "core/option.h"

// Common haplotypes of a haplotype set analysis: bit i of a group's members is haplotype i.
constexpr int MAX_COMMON_HAPLOTYPES = 32;

// Chooses the htSNPs from the common haplotypes of a solved, trimmed set. Returns 0.
int get_htSNP_loci(genotype_data& data, estimate_set& set, haplotype_set& haplotypes, option_data& option);
// Takes the selected loci listed with select_htSNP as htSNPs. Returns 0.
int set_htSNP_loci(estimate_set& set, haplotype_set& haplotypes, option_data& option);
// allele[s][j]: allele of common haplotype s at selected locus j; U = nonzero_count of the set.
// Returns the size of a smallest subset of the candidates (positions below MAX_LOCI, at most
// MAX_LOCI of them) distinguishing all common haplotypes and leaves it at the front of the list,
// in list order; candidates before `start` are always kept. Of the smallest subsets it keeps the
// one whose dropped candidates come first in lexicographic order of their list positions.
int omit_redundant_locus(const estimate_set& set, const unsigned char allele[][MAX_LOCI],
                         unsigned char* candidate, int count, int start);

// Obtains the htSNPs and, when haplotype sets are tested, every SNP anchored haplotype set.
std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, option_data& option);
int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes);
// Store the candidate after the last group unless a stored group has the same members (or, with
// the pattern check, the same pattern and mask). Return 1 when stored. The candidate may be the
// slot after the last group; it must not be used after the call, as the table may have moved.
int register_haplotype_set(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
int register_haplotype_set_with_patterncheck(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
// Adds 1 to an n-digit counter in base `base`, digit 0 least significant. Returns 1.
int count_up_haplotype_set(int n, int base, int* digit);
