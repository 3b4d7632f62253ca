// Packing of the subjects' genotypes over the selected loci into counted packed genotypes.
#pragma once

#include <cstdint>

#include "haplotype/select.h"
#include "input/genotype.h"

estimate_set& setup_EM(genotype_data& data, estimate_set& set, int threshold);
// Fills the four bit words of one subject; returns its number of missing loci when the
// subject must be excluded, else 0.
int pack_genotype(int locus_count, const int* locus, const std::uint8_t* genotype,
                  packed_genotype& entry, int threshold);
// Index of the entry equal to the candidate (the last one found), or -1.
int compare_genotype(int count, const packed_genotype* table, const packed_genotype& candidate);
