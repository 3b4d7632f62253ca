// Odds ratio of the case-control model and its fixed-width texts.
#include "model/odds.h"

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
