// The model without linkage disequilibrium.
#pragma once

#include <vector>

#include "haplotype/select.h"

int noLD_frequency(const estimate_set& set, const double* allele_frequency,
                   std::vector<double>& frequency);
double noLD_likelihood(const estimate_set& set, const std::vector<double>& frequency);
// The log10 likelihood of the no-LD model with these allele frequencies, whose haplotype
// frequencies (from noLD_frequency) are `frequency`: over the set's pairs, or, when the set holds
// the pairs of candidate haplotypes only, over every compatible pair all the same, as the product
// over the loci of each genotype's single-locus probabilities.
double noLD_model_likelihood(const estimate_set& set, const double* allele_frequency,
                             const std::vector<double>& frequency);
