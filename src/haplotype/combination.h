// Enumeration of the haplotype pairs compatible with each packed genotype.
#pragma once

#include <cstdint>

#include "haplotype/select.h"

estimate_set& combination(estimate_set& set);
// Next completion of the missing alleles of one genotype; 0 when none is left.
int set_genotype(packed_genotype& genotype, int locus_count, const std::uint32_t* locus_bit,
                 int* odometer, int odometer_length, std::uint32_t* completed_low,
                 std::uint32_t* heterozygous_mask);
int all_haplotype(estimate_set& set);
int set_diplotype_class(estimate_set& set);
