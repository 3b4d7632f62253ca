// Haplotype inference driver.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

// Returns 0 both when preparation fails and after a full estimation.
int estimate_haplotype(genotype_data& data, estimate_set& set, const option_data& option);
