// Quantitative-trait association driver.
#pragma once

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "analysis/window.h"
#include "input/genotype.h"
#include "core/option.h"

// result points to one window_result per mode of inheritance of a sliding window, or is nullptr
// elsewhere.
int estimate_haplotype_and_QTL(genotype_data& data, estimate_set& set, haplotype_set& haplotypes,
                               option_data& option, window_result* result);
