// Non-parametric bootstrap of haplotype frequencies and of the association parameters.
#pragma once

#include "haplotype/select.h"
#include "input/genotype.h"
#include "run/option.h"

int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                       estimate_set& replicate_set);
int bootstrap_for_haplotype(genotype_data& data, estimate_set& set, option_data& option);
int bootstrap_with_penetrance(genotype_data& data, estimate_set& set, option_data& option);
int bootstrap_with_QTL(genotype_data& data, estimate_set& set, option_data& option);
