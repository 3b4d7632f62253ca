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

TEST(OddsRatio, EightColumnText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double value;
    const char* text;
  };
  const row table[] = {
      {-1.0, "      NA"},
      {-inf, "      NA"},
      {0.0, "  0.0000"},
      {4.0, "  4.0000"},
      {999.9999, "999.9999"},
      {999.99999, "1000.0000"},  // rounds past the column: nine characters
      {1000.0, "1000.000"},
      {9999.9999, "10000.000"},
      {10000.0, " 1.0e+04"},
      {1e308, "1.0e+308"},
      {inf, "     inf"},
      {-std::numeric_limits<double>::quiet_NaN(), "    -nan"},
  };
  for (const row& r : table) EXPECT_EQ(std::string(sprint_odds_ratio(r.value)), r.text) << r.value;
}

TEST(OddsRatio, SevenColumnText) {
  const double inf = std::numeric_limits<double>::infinity();
  struct row {
    double value;
    const char* text;
  };
  const row table[] = {
      {-1.0, "     NA"},
      {0.5, " 0.5000"},
      {99.99994, "99.9999"},
      {99.99999, "100.0000"},  // rounds up to 100 with four decimals: eight characters
      {100.0, "100.000"},
      {999.9999, "1000.000"},
      {1000.0, "1000.00"},
      {9999.999, "10000.00"},
      {10000.0, "  1e+04"},
      {1e308, " 1e+308"},
      {inf, "    inf"},
      {-std::numeric_limits<double>::quiet_NaN(), "   -nan"},
  };
  for (const row& r : table) EXPECT_EQ(std::string(sprint_odds_ratio_7(r.value)), r.text) << r.value;
}

TEST(OddsRatio, EachFormatterReusesItsOwnBuffer) {
  const char* eight = sprint_odds_ratio(2.0);
  const char* seven = sprint_odds_ratio_7(3.0);
  EXPECT_NE(eight, seven);
  EXPECT_EQ(sprint_odds_ratio(5.0), eight);
  EXPECT_EQ(std::string(eight), "  5.0000");
  EXPECT_EQ(std::string(seven), " 3.0000");
}
