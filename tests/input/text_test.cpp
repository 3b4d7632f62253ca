// The shared text rules: the two ways of reading a real, the clamped integer, phenotype codes
// and the subject-name limit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/handler.h"
#include "input/text.h"
#include "test_support.h"

TEST(TextNumbers, PrefixRealTakesAnyNumberFiniteRealOnlyFiniteOnes) {
  const double inf = std::numeric_limits<double>::infinity();
  struct case_t {
    const char* text;
    bool prefix_read;
    double prefix_value;
    std::size_t consumed;
    bool finite_read;
  } cases[] = {
      {"0.25", true, 0.25, 4, true},
      {"  -2e-3,5", true, -0.002, 7, true},
      {"7kg", true, 7.0, 1, true},
      {"inf", true, inf, 3, false},
      {"-infinity", true, -inf, 9, false},
      {"nan", true, std::nan(""), 3, false},
      {"1e999", true, inf, 5, false},
      {"NA", false, 0.0, 0, false},
      {"", false, 0.0, 0, false},
      {",3", false, 0.0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double prefix = -1.0;
    const char* end = nullptr;
    EXPECT_EQ(read_real_prefix(c.text, &prefix, &end), c.prefix_read);
    if (c.prefix_read) {
      if (std::isnan(c.prefix_value)) {
        EXPECT_TRUE(std::isnan(prefix));
      } else {
        EXPECT_EQ(prefix, c.prefix_value);
      }
      EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
    } else {
      EXPECT_EQ(prefix, -1.0);
    }
    double finite = -1.0;
    EXPECT_EQ(read_finite_real(c.text, &finite), c.finite_read);
    if (c.finite_read) {
      EXPECT_EQ(finite, c.prefix_value);
    } else {
      EXPECT_EQ(finite, -1.0);  // a refused text leaves the value alone
    }
  }
}

// Trait files hold decimal numbers only: strtod's other notations and out-of-range values would
// enter the analysis as values nobody wrote.
TEST(TextNumbers, TraitValuesAreDecimalOnly) {
  struct case_t {
    const char* text;
    bool read;
    double value;
  } cases[] = {
      {"7.5kg", true, 7.5},     {" -2e3", true, -2000.0}, {".25", true, 0.25},     {"+3", true, 3.0},
      {"0", true, 0.0},         {"0.0e-400", true, 0.0},  {"1e-300", true, 1e-300}, {"0x1p3", false, 0.0},
      {"0X10", false, 0.0},     {"inf", false, 0.0},      {"-Infinity", false, 0.0}, {"nan", false, 0.0},
      {"NA", false, 0.0},       {"1e-400", false, 0.0},   {"-1e-320", false, 0.0},  {"1e400", false, 0.0},
      {".", false, 0.0},        {"-", false, 0.0},        {"", false, 0.0},
  };
  for (const auto& c : cases) {
    double value = -1.0;
    EXPECT_EQ(read_trait_value(c.text, &value), c.read) << c.text;
    EXPECT_EQ(value, c.read ? c.value : -1.0) << c.text;
  }
}

TEST(TextNumbers, IntegersAreHeldAtTheBoundsOfInt) {
  struct case_t {
    const char* text;
    bool read;
    int value;
  } cases[] = {
      {"100 samples", true, 100},
      {" +7", true, 7},
      {"-3", true, -3},
      {"99999999999999999999", true, std::numeric_limits<int>::max()},
      {"-99999999999999999999", true, std::numeric_limits<int>::min()},
      {"2.9", true, 2},
      {"x1", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(read_integer_prefix(c.text, &value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(TextCodes, PhenotypeCodesAndTheirSwitch) {
  option_data plain;
  option_data switched;
  switched.switch_penetrance = 1;
  struct case_t {
    const char* text;
    int plain;
    int switched;
  } cases[] = {{"1", 1, 0}, {"0", 0, 1}, {"2", -1, -1}, {"01", -1, -1}, {"1.0", -1, -1}, {"", -1, -1}, {"x", -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(phenotype_code(c.text, plain), c.plain) << c.text;
    EXPECT_EQ(phenotype_code(c.text, switched), c.switched) << c.text;
  }
}

TEST(TextNames, SubjectNamesAreCutToTenCharactersWithAWarning) {
  reset_error();
  std::string kept;
  std::string out = capture_stdout([&] { kept = kept_subject_name("ABCDEFGHIJ"); });
  EXPECT_EQ(kept, "ABCDEFGHIJ");
  EXPECT_EQ(out, "");
  out = capture_stdout([&] { kept = kept_subject_name("ABCDEFGHIJKLM"); });
  EXPECT_EQ(kept, "ABCDEFGHIJ");
  EXPECT_EQ(out, "$$$ Subject name, ABCDEFGHIJKLM, is too long. First 10 characters are used.\n");
  EXPECT_EQ(error_flag, 0);  // a warning, not an error

  // The limit counts bytes; a UTF-8 character across it is left out whole, never cut.
  struct case_t {
    std::string column;
    std::string kept;
  } cases[] = {
      {"x\u00e9\u00e9\u00e9\u00e9\u00e9", "x\u00e9\u00e9\u00e9\u00e9"},     // 2-byte character at bytes 10-11
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9\u00e9\u00e9"},  // ends exactly at 10 bytes
      {"abcdefghi\u65e5", "abcdefghi"},                                  // 3-byte character from byte 10
      {"abcdefgh\u65e5x", "abcdefgh"},                                   // 3-byte character at bytes 9-11
      {"abcdefg\u65e5x", "abcdefg\u65e5"},                               // 3-byte character ends at byte 10
      {"abcdefgh\U0001F600", "abcdefgh"},                                // 4-byte character at bytes 9-12
  };
  for (const auto& c : cases) {
    capture_stdout([&] { kept = kept_subject_name(c.column); });
    EXPECT_EQ(kept, c.kept) << c.column;
  }
}
