// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/combination.h"

estimate_set& combination(estimate_set& set) { return set; }

int set_genotype(packed_genotype& genotype, int locus_count, const std::uint32_t* locus_bit, int* odometer, int odometer_length, std::uint32_t* completed_low, std::uint32_t* heterozygous_mask) { return 0; }

int all_haplotype(estimate_set& set) { return 0; }

int set_diplotype_class(estimate_set& set) { return 0; }
