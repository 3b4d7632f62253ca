#include "numeric/chisq.h"

#include <cmath>

#include "numeric/gamma.h"

double calc_p_value_by_chi_square(long long df, double x) {
  // An infinite statistic (a likelihood ratio against a model of likelihood 0) lies beyond every
  // quantile; the continued fraction would never converge on it.
  if (x == HUGE_VAL && df > 0) return 0.0;
  return gammq(0.5 * static_cast<double>(df), 0.5 * x);
}

double calc_statistic_by_chi_square(long long df, double p) {
  if (p <= 0.0) return 99999.0;
  if (p >= 1.0) return 0.0;
  const double a = 0.5 * static_cast<double>(df);
  double lo = 0.0;
  double hi = 99999.0;
  double g = static_cast<double>(df) / std::sqrt(p);
  for (;;) {
    double q = gammq(a, g / 2.0);
    if (p > q) {
      hi = g;
    } else {
      lo = g;
    }
    g = (lo + hi) / 2.0;
    if (!(hi - lo > 1e-6)) return g;
  }
}
