// Likelihood-based confidence limits. A limit is where the log10 likelihood, with every other
// parameter and the haplotype frequencies held at their estimates, falls below its maximum by the
// chi-square critical value of the level divided by 2 ln 10. Each limit is bracketed and then
// bisected to a tolerance of 0.00001, or until no double lies between the two ends: near a large
// value (a trait mean of 1e12) the doubles are further apart than the tolerance.
#include "resampling/confidence.h"

#include <cmath>
#include <limits>

#include "model/emp.h"
#include "model/emq.h"
#include "model/odds.h"
#include "numeric/chisq.h"

namespace {
constexpr double TOLERANCE = 0.00001;
// Stepping of a quantitative parameter: after this many steps of 0.2 sigma the step doubles at
// every further step, and after MAX_STEPS the data are taken not to bound the parameter on that
// side (a class no diplotype can take leaves the likelihood flat however far the mean moves).
constexpr int CONSTANT_STEPS = 1000;
constexpr int MAX_STEPS = 2000;

double threshold(const estimate_set& set, double level, double maximum) {
  const double chi = calc_statistic_by_chi_square(set.association_df, 1.0 - level);
  return maximum - chi / (2.0 * std::log(10.0));
}

// Bisection between an inside point a and an outside point o; a trial is inside when its log10
// likelihood is above h (a likelihood that is not a number counts as outside).
template <class Evaluate>
double bisect(double a, double o, double h, Evaluate evaluate) {
  while (std::fabs(a - o) > TOLERANCE) {
    const double m = (a + o) / 2.0;
    if (m == a || m == o) break;
    if (evaluate(m) > h) {
      a = m;
    } else {
      o = m;
    }
  }
  return (a + o) / 2.0;
}

// Halving from the estimate towards the bound b. Returns true with the bracket in a, o when a
// trial below the threshold was found before reaching the bound.
template <class Evaluate>
bool bracket_towards(double e, double b, double h, double& a, double& o, Evaluate evaluate) {
  a = e;
  double x = (e + b) / 2.0;
  while (std::fabs(x - b) > TOLERANCE) {
    if (evaluate(x) < h) {
      o = x;
      return true;
    }
    a = x;
    const double closer = (x + b) / 2.0;
    if (closer == x || closer == b) break;
    x = closer;
  }
  return false;
}

void set_penetrance(estimate_set& set, int k, double value) {
  set.penetrance[k] = value;
  set.non_penetrance[k] = 1.0 - value;
}
}  // namespace

int Confidence_interval_for_penetrance(estimate_set& set, double level, double (*limit)[2],
                                       penetrance_likelihood_function likelihood) {
  const double h = threshold(set, level, likelihood(set, set.frequency));
  const int classes = set.model == 3 ? 3 : 2;
  for (int j = 0; j < classes; j++) {
    const double e = set.penetrance[j];
    auto evaluate = [&](double x) {
      set_penetrance(set, j, x);
      return likelihood(set, set.frequency);
    };
    for (int side = 0; side < 2; side++) {
      const double bound = side == 0 ? 0.0 : 1.0;
      double a, o;
      // When every trial up to the end of the range stays inside, the interval reaches the end.
      limit[j][side] = bracket_towards(e, bound, h, a, o, evaluate) ? bisect(a, o, h, evaluate) : bound;
    }
    set.penetrance[j] = e;
    set.non_penetrance[j] = 1.0 - e;
  }
  return 0;
}

int Confidence_interval_for_odds_ratio(estimate_set& set, double level, double* limit,
                                       penetrance_likelihood_function likelihood) {
  const double U0 = set.class_count[0][0], A0 = set.class_count[0][1];
  const double U1 = set.class_count[1][0], A1 = set.class_count[1][1];
  const double T0 = U0 + A0, T1 = U1 + A1;
  limit[0] = limit[1] = -1.0;
  if (set.model == 3 || T1 == 0.0 || T0 == 0.0) return 0;
  const double h = threshold(set, level, likelihood(set, set.frequency));
  const double saved[2] = {set.penetrance[0], set.penetrance[1]};
  const double saved_non[2] = {set.non_penetrance[0], set.non_penetrance[1]};
  // A shift d moves expected subjects between the cells of the 2 x 2 table, keeping both class
  // totals: d = 0 is the estimate, d < 0 lowers the odds ratio and d > 0 raises it.
  auto place = [&](double d) {
    set_penetrance(set, 0, (A0 - d) / T0);
    set_penetrance(set, 1, (A1 + d) / T1);
  };
  auto evaluate = [&](double d) {
    place(d);
    return likelihood(set, set.frequency);
  };
  const double end[2] = {-std::fmin(U0, A1), std::fmin(A0, U1)};
  for (int side = 0; side < 2; side++) {
    const double D = end[side];
    if (std::fabs(D / 2.0 - D) <= TOLERANCE) continue;  // no room on this side: the limit stays NA
    double a, o;
    if (bracket_towards(0.0, D, h, a, o, evaluate)) {
      bisect(a, o, h, evaluate);
    } else {
      place(D);  // inside up to the end of the range: the limit is the odds ratio there
    }
    // The limit is the odds ratio of the last penetrance pair the search evaluated.
    limit[side] = odds_ratio_by_penetrance(set);
  }
  for (int k = 0; k < 2; k++) {
    set.penetrance[k] = saved[k];
    set.non_penetrance[k] = saved_non[k];
  }
  return 0;
}

int Confidence_interval_for_QTL_parameters(estimate_set& set, const genotype_data& data, double level,
                                           double (*limit)[2], QTL_likelihood_function likelihood) {
  const int classes = set.model == 3 ? 3 : 2;
  const double maximum = likelihood(set, data, set.frequency);
  const double h = threshold(set, level, maximum);
  const double step = 0.2 * set.qtl.sigma;
  for (int j = 0; j <= classes; j++) {
    double& parameter = j < classes ? set.qtl.mean[j] : set.qtl.sigma;
    const double e = parameter;
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(maximum)) {
      // Without a positive standard deviation or a finite likelihood there is nothing to profile.
      limit[j][0] = limit[j][1] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    auto evaluate = [&](double x) {
      parameter = x;
      return likelihood(set, data, set.frequency);
    };
    for (int side = 0; side < 2; side++) {
      double s = side == 0 ? -step : step;
      double a = e;
      double x = e + s;
      int steps = 1;
      bool bounded = true;
      // A trial whose likelihood is not a number (a standard deviation of 0 or below) is outside.
      while (evaluate(x) >= h) {
        if (steps >= MAX_STEPS) {
          bounded = false;
          break;
        }
        a = x;
        if (steps >= CONSTANT_STEPS) s *= 2.0;
        x = x + s;
        steps++;
      }
      limit[j][side] = bounded ? bisect(a, x, h, evaluate)
                               : (side == 0 ? -std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::infinity());
      // The means are searched as deviations from their origin, where doubles lie densely.
      if (j < classes) limit[j][side] += set.qtl.origin;
    }
    parameter = e;
  }
  return 0;
}

void Confidence_interval(const trait_model& model, estimate_set& set, const genotype_data& data, double level,
                         haplotype_group& group) {
  if (model.kind == trait_kind::penetrance) {
    Confidence_interval_for_penetrance(set, level, group.parameter_ci, Total_likelihood_with_penetrance);
    Confidence_interval_for_odds_ratio(set, level, group.odds_ratio_ci, Total_likelihood_with_penetrance);
  } else {
    Confidence_interval_for_QTL_parameters(set, data, level, group.parameter_ci, Total_likelihood_with_QTL);
  }
}
