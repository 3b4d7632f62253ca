// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype_set/haplotype_set.h"

int get_htSNP_loci(genotype_data& data, estimate_set& set, haplotype_set& haplotypes, option_data& option) { return 0; }

int set_htSNP_loci(estimate_set& set, haplotype_set& haplotypes, option_data& option) { return 0; }

int omit_redundant_locus(const estimate_set& set, const unsigned char allele[][MAX_LOCI], unsigned char* candidate, int count, int start) { return 0; }

std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, option_data& option) { return nullptr; }

int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes) { return 0; }

int register_haplotype_set(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity) { return 0; }

int register_haplotype_set_with_patterncheck(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity) { return 0; }

int count_up_haplotype_set(int n, int base, int* digit) { return 0; }
