// htSNP selection and SNP anchored haplotype sets.
#pragma once

#include <cstdint>
#include <memory>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"
#include "run/option.h"

int get_htSNP_loci(genotype_data& data, estimate_set& set, haplotype_set& haplotypes, option_data& option);
int set_htSNP_loci(estimate_set& set, haplotype_set& haplotypes, option_data& option);
// allele[s][j]: allele of common haplotype s at selected locus j. Returns the size of a smallest
// subset of the candidates distinguishing all common haplotypes, left at the front of the list.
int omit_redundant_locus(const estimate_set& set, const unsigned char allele[][MAX_LOCI],
                         unsigned char* candidate, int count, int start);

std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, option_data& option);
int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes);
int register_haplotype_set(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
int register_haplotype_set_with_patterncheck(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity);
int count_up_haplotype_set(int n, int base, int* digit);
