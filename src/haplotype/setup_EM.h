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

// Genotype codes of one locus for every subject: 0/0, 0/1, 1/1, 0/*, 1/*, */* as 0 to 5 and 255
// for any other byte. Returns 1 when every subject got a code 0 to 5.
int genotype_codes(const genotype_data& data, int locus, std::uint8_t* codes);
