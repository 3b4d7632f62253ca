// Haplotype inference driver.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "run/option.h"

// Defined in select.cpp: scans the first count entries of order and returns the index of the first
// below NONZERO_FREQUENCY, or count.
int estimate_haplotype(genotype_data& data, estimate_set& set, option_data& option);
int count_nonzero_haplotype(int count, const std::vector<double>& frequency, const std::vector<int>& order);
// Defined in select.cpp: writes, per locus, the summed frequency of allele 0 over the first count
// haplotypes of order, and returns 0.
int estimated_allele_frequency(const estimate_set& set, int count, const std::vector<int>& order,
                               const std::vector<double>& frequency, std::vector<double>& allele_frequency);
