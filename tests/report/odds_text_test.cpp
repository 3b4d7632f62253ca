/*
 * Checks the exact text that sprint_odds_ratio and sprint_odds_ratio_7 produce for a table of
 * values. -1 and minus infinity print NA. Values below 1000 (below 100 for the seven-column form)
 * keep four decimals, larger ones keep fewer, and from 10000 up an exponent is used. The text is
 * right-aligned to the column width but grows when rounding carries, as when 999.99999 becomes
 * 1000.0000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "report/output.h"

TEST(OddsRatioText, EightColumnText) {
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
  // Streaming the value makes a failing row show which input produced it.
  for (const row& r : table) EXPECT_EQ(std::string(sprint_odds_ratio(r.value)), r.text) << r.value;
}

TEST(OddsRatioText, SevenColumnText) {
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
