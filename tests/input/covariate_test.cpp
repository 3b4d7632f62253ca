#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "input/covariate.h"
#include "test_support.h"

namespace {

covariate_table parse(const std::string& text, int expected_result = 0) {
  covariate_table table;
  EXPECT_EQ(parse_covariate_text(text, "cov.txt", table), expected_result);
  return table;
}

// Numeric and categorical columns side by side, as R's read.table + model.matrix expand them:
// levels sorted, the first the reference, one indicator per other level.
TEST(CovariateFile, ExpandsCategoricalColumnsLikeTreatmentContrasts) {
  const covariate_table table = parse(
      "# covariates\n"
      "ID  age  sex centre\n"
      "S1  54.5 M   north\n"
      "S2  -1e1 F   south  # comment\n"
      "\n"
      "S3  61   M   east\n");
  EXPECT_EQ(table.column, (std::vector<std::string>{"age", "sex=M", "centre=north", "centre=south"}));
  EXPECT_EQ(table.source, (std::vector<std::string>{"age", "sex", "centre", "centre"}));
  EXPECT_EQ(table.subject, (std::vector<std::string>{"S1", "S2", "S3"}));
  ASSERT_EQ(table.row.size(), 3u);
  EXPECT_EQ(table.row[0], (std::vector<double>{54.5, 1, 1, 0}));
  EXPECT_EQ(table.row[1], (std::vector<double>{-10, 0, 0, 1}));
  EXPECT_EQ(table.row[2], (std::vector<double>{61, 1, 0, 0}));
  EXPECT_EQ(table.missing_count, 0);
  EXPECT_TRUE(table.warning.empty());
}

// Which columns are numbers: only decimal notation in full; one odd word makes the whole column
// categorical, numeric-looking values included (R: a factor with levels "1", "2", "x").
TEST(CovariateFile, ColumnWithOneNonNumberIsCategorical) {
  struct row_case {
    const char* value;
    bool numeric;
  };
  const row_case cases[] = {{"1.5e-3", true}, {"+2", true}, {"7.5kg", false}, {"inf", false},
                            {"nan", false},   {"0x10", false}, {"1e999", false}};
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.value);
    const covariate_table table = parse(std::string("ID x\nA 1\nB ") + c.value + "\nC 2\n");
    if (c.numeric) {
      EXPECT_EQ(table.column, (std::vector<std::string>{"x"}));
      EXPECT_TRUE(table.warning.empty());
    } else {
      // A stray word among numbers is said, since it turns every number into a level.
      ASSERT_EQ(table.warning.size(), 1u);
      EXPECT_EQ(table.warning[0], std::string("Covariate x holds numbers and the word ") + c.value +
                                      ", so it is read as categorical with 3 levels.");
      // Levels in byte order; the first is the reference and gets no column.
      std::vector<std::string> level = {"1", "2", c.value};
      std::sort(level.begin(), level.end());
      EXPECT_EQ(table.column, (std::vector<std::string>{"x=" + level[1], "x=" + level[2]}));
      EXPECT_EQ(table.row[1], (std::vector<double>{level[1] == c.value ? 1.0 : 0.0, level[2] == c.value ? 1.0 : 0.0}));
    }
  }
}

// NA, ".", empty tab-separated fields and short lines are missing values; they make the subject
// unusable, and the levels of a categorical column still come from every line (a level seen only
// on a line left out stays). An empty field must not shift the next value into its column.
TEST(CovariateFile, MissingValuesLeaveTheSubjectOut) {
  const covariate_table table = parse(
      "id\tage\tgroup\n"
      "A\t30\tb\n"
      "B\tNA\ta\n"
      "C\t40\t.\n"
      "D\t\tc\n"
      "E\t 50 \tc\t\r\n");
  EXPECT_EQ(table.column, (std::vector<std::string>{"age", "group=b", "group=c"}));
  EXPECT_EQ(table.missing, (std::vector<char>{0, 1, 1, 1, 0}));
  EXPECT_EQ(table.missing_count, 3);
  EXPECT_EQ(table.row[4], (std::vector<double>{50, 0, 1}));

  const covariate_match match = match_covariates(table, {"E", "Z", "B", "A"});
  EXPECT_EQ(match.usable, (std::vector<char>{1, 0, 0, 1}));
  EXPECT_EQ(match.row[0], (std::vector<double>{50, 0, 1}));
  EXPECT_TRUE(match.row[1].empty());
  EXPECT_EQ(match.absent_count, 1);
  EXPECT_EQ(match.absent, (std::vector<char>{0, 1, 0, 0}));
  EXPECT_EQ(match.missing_value_count, 1);
  EXPECT_EQ(match.unmatched, (std::vector<std::string>{"C", "D"}));
}

TEST(CovariateFile, SingleLevelColumnIsLeftOutWithAWarning) {
  const covariate_table table = parse("ID sex age\nA M 1\nB M 2\nC NA 3\n");
  EXPECT_EQ(table.column, (std::vector<std::string>{"age"}));
  ASSERT_EQ(table.warning.size(), 1u);
  EXPECT_EQ(table.warning[0], "Covariate sex has a single level, M; it is left out.");
  EXPECT_EQ(table.row[1], (std::vector<double>{2}));
  EXPECT_EQ(table.missing, (std::vector<char>{0, 0, 1}));
}

// Names are cut as the genotype reader cuts them, so that long names still match.
TEST(CovariateFile, LongNamesAreCutAndMatched) {
  const covariate_table table = parse("ID x\nSUBJECT_000123 1\n");
  ASSERT_EQ(table.subject.size(), 1u);
  EXPECT_EQ(table.subject[0], "SUBJECT_00");
  EXPECT_EQ(table.warning.size(), 1u);
  const covariate_match match = match_covariates(table, {"SUBJECT_000123"});
  EXPECT_EQ(match.usable, (std::vector<char>{1}));
}

// Sample IDs of a VCF, BCF or PLINK input are kept whole: two IDs that share their first ten
// characters are two subjects with their own rows, and a cut name matches neither.
TEST(CovariateFile, WholeSampleIDsMatchWhole) {
  covariate_table table;
  ASSERT_EQ(parse_covariate_text("ID x\nHG00096_long_a 1\nHG00096_long_b 2\n", "cov.txt", table, true), 0);
  EXPECT_TRUE(table.error.empty());
  EXPECT_TRUE(table.warning.empty());
  const covariate_match match =
      match_covariates(table, {"HG00096_long_b", "HG00096_long_a", "HG00096_lo"}, true);
  ASSERT_EQ(match.usable, (std::vector<char>{1, 1, 0}));
  EXPECT_EQ(match.row[0], (std::vector<double>{2}));
  EXPECT_EQ(match.row[1], (std::vector<double>{1}));
  EXPECT_EQ(match.absent_count, 1);
}

TEST(CovariateFile, RefusesUnusableFiles) {
  struct error_case {
    const char* text;
    const char* message;
  };
  const error_case cases[] = {
      {"", "Covariate file cov.txt has no header line."},
      {"# only a comment\n", "Covariate file cov.txt has no header line."},
      {"name age\nA 1\n", "Line 1 of covariate file cov.txt must be the header: ID, then the covariate names."},
      {"ID\nA\n", "Line 1 of covariate file cov.txt, the header, names no covariate."},
      {"ID x x\nA 1 2\n", "Line 1 of covariate file cov.txt names covariate x twice."},
      {"ID x\nA 1 2\n", "Line 2 of covariate file cov.txt has 2 values for 1 covariate."},
      {"ID x\nA 1\nA 2\n", "Line 3 of covariate file cov.txt repeats subject A."},
      {"ID x\rA 1\r", "Line 1 of covariate file cov.txt holds a carriage return followed by more text; "
                      "lines must end with a line feed."},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.text);
    const covariate_table table = parse(c.text, 1);
    ASSERT_FALSE(table.error.empty());
    EXPECT_EQ(table.error[0], c.message);
  }
  const covariate_table binary = parse(std::string("ID x\nA \0 1\n", 11), 1);
  ASSERT_EQ(binary.error.size(), 1u);
  EXPECT_EQ(binary.error[0], "Covariate file cov.txt contains a NUL byte; it is not a text file.");
  // Every bad line is listed, not only the first.
  EXPECT_EQ(parse("ID x\nA 1 2\nB 1\nB 2\nC 1 2 3\n", 1).error.size(), 3u);
}

TEST(CovariateFile, ReadsFromDisk) {
  const std::string path = write_temp_file("ID bmi\nP1 22.5\nP2 NA\n");
  covariate_table table;
  ASSERT_EQ(read_covariate_file(path, table), 0);
  EXPECT_EQ(table.row[0], (std::vector<double>{22.5}));
  EXPECT_EQ(table.missing_count, 1);
  std::remove(path.c_str());
  ASSERT_EQ(read_covariate_file(path, table), 1);
  EXPECT_EQ(table.error[0], "Covariate file open error: " + path + ": No such file or directory.");
}

}  // namespace
