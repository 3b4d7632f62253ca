// Permutation tests of both association models.
#pragma once

#include "haplotype/select.h"
#include "input/genotype.h"
#include "run/option.h"

double permutation_with_penetrance(genotype_data& data, estimate_set& set, option_data& option,
                                   double observed_LRC, int print);
double permutation_with_QTL(genotype_data& data, estimate_set& set, option_data& option,
                            double observed_LRC, int print);
