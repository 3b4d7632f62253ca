// htSNP selection and the SNP anchored haplotype sets of a solved set, with their reports.
#pragma once

#include <memory>

#include "core/option.h"
#include "haplotype/select.h"
#include "haplotype_set/haplotype_set.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"

// Chooses the htSNPs from the common haplotypes of a solved, trimmed set. Returns 0.
int get_htSNP_loci(const genotype_data& data, const estimate_set& set, haplotype_set& haplotypes,
                   const option_data& option);
// Takes the selected loci listed with select_htSNP as htSNPs. Returns 0.
int set_htSNP_loci(const estimate_set& set, haplotype_set& haplotypes, const option_data& option);
// Obtains the htSNPs and, when haplotype sets are tested, every SNP anchored haplotype set.
std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, const option_data& option);
