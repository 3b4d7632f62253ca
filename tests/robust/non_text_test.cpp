// Input that is not plain text: zero bytes, bytes beyond ASCII, UTF-8 names, nonsense values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "input/input_fixture.h"
#include "core/handler.h"
#include "core/option.h"
#include "input/option_file.h"
#include "test_support.h"

namespace {
struct option_read {
  std::string out;
  int error_flag;
};

option_read read_option_text(const std::string& text, option_data& option) {
  set_interactive_run(false);
  reset_error();
  const std::string path = write_temp_file(text);
  const std::string out = capture_stdout([&] { EXPECT_EQ(get_option(path, option), 0); });
  const int flag = error_flag;
  reset_error();
  std::remove(path.c_str());
  return {out, flag};
}
}  // namespace

// A zero byte would hide the rest of its line from the reader: the line is echoed up to it and
// refused, and the lines around it are still read.
TEST(OptionFileNotText, LineWithNulByteIsRefused) {
  option_data option;
  static const char bytes[] = "bootstrap = 5\nbootstrap = 1\0" "00\noutlier\n";
  const std::string text(bytes, sizeof bytes - 1);
  const option_read r = read_option_text(text, option);
  EXPECT_EQ(r.out,
            "Option data echo\n==========\n"
            "bootstrap = 5\n"
            "bootstrap = 1\n"
            "\n*** Line 2 of option file contains a NUL byte; it is not a text file.\n"
            "outlier\n"
            "==========\n");
  EXPECT_EQ(r.error_flag, 1);
  EXPECT_EQ(option.bootstrap, 5);
  EXPECT_EQ(option.outlier, 1);
}

// Bytes beyond ASCII are ordinary characters: an unknown keyword, or part of a value.
TEST(OptionFileNotText, HighBytesAreCharacters) {
  option_data option;
  const option_read r = read_option_text("\xef\xbb\xbf" "outlier\ntarget_haplotype=\xc3\xa9-*\n\xff\xfe\n", option);
  EXPECT_EQ(r.out,
            "Option data echo\n==========\n"
            "\xef\xbb\xbf" "outlier\n\n*** Unknown option data.\n"
            "target_haplotype=\xc3\xa9-*\n"
            "\xff\xfe\n\n*** Unknown option data.\n"
            "==========\n");
  EXPECT_EQ(option.outlier, 0);
  EXPECT_EQ(option.target_haplotype, "\xc3\xa9-*");
}

// The EM stops when two likelihoods differ by at most log10(1 + value); a negative value gives
// a tolerance below zero (or not a number), with which the EM would never stop.
TEST(OptionFileNotText, NegativeEMCriteriaIsRefused) {
  struct case_t {
    const char* value;
    double stored;  // 0: refused, the default stays
  } cases[] = {
      {"-1", 0}, {"-0.5", 0}, {"-1e-300", 0}, {"nan", 0}, {"-inf", 0}, {"-5", 0}, {"0", 1.0}, {"1e-8", 1.0 + 1e-8},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.value);
    option_data option;
    const std::string line = std::string("EM_iteration_criteria = ") + c.value;
    const option_read r = read_option_text(line + "\n", option);
    if (c.stored == 0) {
      EXPECT_EQ(r.out, "Option data echo\n==========\n" + line +
                           "\n\n*** The value of EM iteration criteria must not be negative.\n==========\n");
      EXPECT_EQ(r.error_flag, 1);
      EXPECT_EQ(option.EM_iteration_criteria, 1.00001);
    } else {
      EXPECT_EQ(r.error_flag, 0);
      EXPECT_EQ(option.EM_iteration_criteria, c.stored);
    }
  }
}

namespace {
class NonTextGenotypeTest : public InputTest {};
}  // namespace

// Names count bytes: a UTF-8 name is kept to its first 10 bytes even when that splits a
// character, and an allele name may take 3 bytes.
TEST_F(NonTextGenotypeTest, Utf8NamesCountBytes) {
  option_data option;
  // "\xc3\xa9" is one two-byte character; six of them are 12 bytes.
  const std::string long_name = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string text = long_name + " 1 \xe6\x97\xa5/A\n" + "\xc3\xa9" + "x 0 A/A\n";
  read_result r = read_genotype_text(text, option);
  ASSERT_NE(r.data, nullptr);
  EXPECT_EQ(r.data->subject[0].name, long_name.substr(0, 10));
  EXPECT_EQ(r.data->subject[1].name, "\xc3\xa9x");
  EXPECT_EQ(r.data->locus[0].allele_name[1], "\xe6\x97\xa5");
  EXPECT_NE(r.out.find("$$$ Subject name, " + long_name + ", is too long. First 10 characters are used.\n"),
            std::string::npos);

  // A two-character name of six bytes is longer than the layout allows.
  make_interactive();
  reset_error();
  r = read_genotype_text("S1 1 \xe6\x97\xa5\xe6\x9c\xac/A\n", option);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.out, "\n*** Allele name, \xe6\x97\xa5\xe6\x9c\xac, of subject No. 1 at locus 1 is longer than 3 "
                   "characters.\n");
}
