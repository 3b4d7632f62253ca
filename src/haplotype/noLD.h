// The model without linkage disequilibrium.
#pragma once

#include <vector>

#include "haplotype/select.h"

int noLD_frequency(const estimate_set& set, const double* allele_frequency,
                   std::vector<double>& frequency);
double noLD_likelihood(const estimate_set& set, const std::vector<double>& frequency);
