// Odds ratio of the case-control model (-1 = undefined).
#pragma once

#include "haplotype/select.h"

double odds_ratio_by_penetrance(const estimate_set& set);
