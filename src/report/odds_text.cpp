// Fixed-width texts of the odds ratio, -1 (undefined) printed as NA.
#include <cstdio>
#include <string>

#include "report/output.h"

// The buffers hold the longest text the formats can make: rounding can push a value one digit past
// its column ("%8.4f" of 999.99995 is "1000.0000"), "%8.1e" of 1e308 is eight characters, and a
// value that is not a number falls to the exponent form and prints as "-nan" or "inf".
namespace {
constexpr int ODDS_TEXT_SIZE = 32;
}

std::string sprint_odds_ratio(double value) {
  char buff[ODDS_TEXT_SIZE];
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

std::string sprint_odds_ratio_7(double value) {
  char buff[ODDS_TEXT_SIZE];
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
