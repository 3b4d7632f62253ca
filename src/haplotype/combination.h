// Enumeration of the haplotype pairs compatible with each packed genotype.
#pragma once

#include <cstdint>

#include "haplotype/select.h"

// Builds the pairs of every packed genotype into set.combination. A problem whose pairs or
// possible haplotypes cannot be held stops the run at once with the message naming the table and
// its size, before anything is enumerated.
estimate_set& combination(estimate_set& set);
// Number of haplotype pairs compatible with a packed genotype, over every completion of its
// missing alleles, from its bit words alone (exact below 2^53).
double compatible_pair_count(const packed_genotype& genotype);
// Number of distinct haplotypes its pairs hold at the least: 2 to the number of its loci that are
// heterozygous in some completion.
double haplotype_span(const packed_genotype& genotype);
// Next completion of the missing alleles of one genotype; 0 when none is left.
int set_genotype(packed_genotype& genotype, int locus_count, const std::uint32_t* locus_bit,
                 int* odometer, int odometer_length, std::uint32_t* completed_low,
                 std::uint32_t* heterozygous_mask);
int all_haplotype(estimate_set& set);
int set_diplotype_class(estimate_set& set);
