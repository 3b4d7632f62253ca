// Odds ratio of the case-control model and its fixed-width texts.
#include "model/odds.h"

#include <cstdio>

// The odds of being affected in class 1 over the odds in class 0. The genotype mode has three
// classes and no single odds ratio; a penetrance of 1 in class 1 or of 0 in class 0 leaves it
// undefined. Undefined is -1.
double odds_ratio_by_penetrance(const estimate_set& set) {
  if (set.model == 3) return -1.0;
  const double q0 = set.penetrance[0];
  const double q1 = set.penetrance[1];
  if (!(1.0 - q1 > 0.0)) return -1.0;
  if (!(q0 > 0.0)) return -1.0;
  return (q1 / (1.0 - q1)) * (1.0 - q0) / q0;
}

// The buffers hold the longest text the formats can make: rounding can push a value one digit past
// its column ("%8.4f" of 999.99995 is "1000.0000"), "%8.1e" of 1e308 is eight characters, and a
// value that is not a number falls to the exponent form and prints as "-nan" or "inf".
namespace {
constexpr int ODDS_TEXT_SIZE = 32;
}

const char* sprint_odds_ratio(double value) {
  static char buff[ODDS_TEXT_SIZE];
  if (value < 0.0)
    std::snprintf(buff, sizeof buff, "      NA");
  else if (value < 1000.0)
    std::snprintf(buff, sizeof buff, "%8.4f", value);
  else if (value < 10000.0)
    std::snprintf(buff, sizeof buff, "%8.3f", value);
  else
    std::snprintf(buff, sizeof buff, "%8.1e", value);
  return buff;
}

const char* sprint_odds_ratio_7(double value) {
  static char buff[ODDS_TEXT_SIZE];
  if (value < 0.0)
    std::snprintf(buff, sizeof buff, "     NA");
  else if (value < 100.0)
    std::snprintf(buff, sizeof buff, "%7.4f", value);
  else if (value < 1000.0)
    std::snprintf(buff, sizeof buff, "%7.3f", value);
  else if (value < 10000.0)
    std::snprintf(buff, sizeof buff, "%7.2f", value);
  else
    std::snprintf(buff, sizeof buff, "%7.0e", value);
  return buff;
}
