// The rule of every restart search (the inference, the association fits and their resampled
// copies): the EM is started again from random frequencies, and a restart replaces the kept
// estimate only when its likelihood (or LRC) exceeds the kept one by more than a tolerance, fixed
// once from the first fit so that a chain of tiny gains cannot move the reference. A restart within
// the tolerance of the kept value counts as the same maximum found again.
#pragma once

#include <cmath>

struct restart_rule {
  double best;        // the kept value
  double tolerance;
  int best_at = 0;    // the restart that gave it, 0 = the first fit
  int equal = 0;      // restarts within the tolerance of it since it was kept

  restart_rule(double first, double tol) : best(first), tolerance(tol) {}

  // Offers the value of restart r; returns true when it becomes the kept one.
  bool offer(double value, int r) {
    const double d = value - best;
    if (std::fabs(d) < tolerance) {
      equal++;
    } else if (d > tolerance) {
      best = value;
      best_at = r;
      equal = 0;
      return true;
    }
    return false;
  }
};
