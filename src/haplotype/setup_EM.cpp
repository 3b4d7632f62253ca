// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/setup_EM.h"

estimate_set& setup_EM(genotype_data& data, estimate_set& set, int threshold) { return set; }

int pack_genotype(int locus_count, const int* locus, const std::uint8_t* genotype, packed_genotype& entry, int threshold) { return 0; }

int compare_genotype(int count, const packed_genotype* table, const packed_genotype& candidate) { return 0; }
