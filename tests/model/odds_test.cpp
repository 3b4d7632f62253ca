#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/odds.h"

TEST(OddsRatio, FromPenetrances) {
  struct row {
    int model;
    double q0, q1, odds_ratio;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const row table[] = {
      {1, 0.2, 0.5, 4.0},       // (0.5 / 0.5) x 0.8 / 0.2
      {4, 0.5, 0.2, 0.25},      // any two-class mode
      {2, 0.25, 0.0, 0.0},      // no affected in class 1: a defined ratio of 0
      {1, 0.2, 1.0, -1.0},      // 1 - q1 not above 0
      {1, 0.0, 0.5, -1.0},      // q0 not above 0
      {3, 0.2, 0.5, -1.0},      // the genotype mode has no single odds ratio
      {1, nan, 0.5, -1.0},      // undefined penetrances give NA, not a number
      {1, 0.2, nan, -1.0},
  };
  for (const row& r : table) {
    estimate_set set;
    set.model = r.model;
    set.penetrance[0] = r.q0;
    set.penetrance[1] = r.q1;
    EXPECT_DOUBLE_EQ(odds_ratio_by_penetrance(set), r.odds_ratio) << r.model << " " << r.q0 << " " << r.q1;
  }
}
