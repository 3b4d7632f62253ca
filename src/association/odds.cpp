// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "association/odds.h"

double odds_ratio_by_penetrance(const estimate_set& set) { return 0; }

const char* sprint_odds_ratio(double value) { return nullptr; }

const char* sprint_odds_ratio_7(double value) { return nullptr; }
