// Odds ratio of the case-control model and its fixed-width texts (-1 = undefined, printed NA).
#pragma once

#include "haplotype/select.h"

double odds_ratio_by_penetrance(const estimate_set& set);
// 8-column text; the returned buffer is overwritten by the next call.
const char* sprint_odds_ratio(double value);
// 7-column text (can widen to 8 when rounding reaches 100); overwritten by the next call.
const char* sprint_odds_ratio_7(double value);
