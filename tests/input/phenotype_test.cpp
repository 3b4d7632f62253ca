/*
 * Tests the phenotype and QTL readers, their line splitters, blank_check and the logistic
 * normal-score helper. TraitFileTest places named subjects in data_, writes the test text to a
 * temporary file and runs get_phenotype or get_QTLvalue while capturing standard output. It also
 * checks that the open-descriptor count is unchanged, so the reader closed its file. Each test
 * then compares the per-subject codes, the QTL fields and the printed messages. Error cases call
 * make_interactive, capture standard error and call reset_error before the next case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "input/input_fixture.h"
#include "input/phenotype.h"

namespace {
// Shared fixture: data_ holds the subjects a reader fills, and the read helpers return what the
// reader printed.
class TraitFileTest : public InputTest {
 protected:
  // Subjects with the given names (no loci: the trait readers look at names only).
  void make_subjects(std::initializer_list<const char*> names, int phenotype = 1) {
    // Clearing first means each call replaces the earlier subjects; subject_count is then kept
    // equal to the vector size.
    data_.subject.clear();
    for (const char* name : names) {
      subject_data subject;
      subject.name = name;
      subject.phenotype = phenotype;
      data_.subject.push_back(subject);
    }
    data_.subject_count = static_cast<int>(data_.subject.size());
  }

  // Codes come out in subject order: 1 and 0 are read values and -1 is unknown, so tests compare
  // against one vector literal.
  std::vector<int> phenotypes() const {
    std::vector<int> result;
    for (const subject_data& subject : data_.subject) result.push_back(subject.phenotype);
    return result;
  }

  // Counting descriptors before and after the call shows the file was closed on error returns
  // (expected_result 1) as well as on success. The temporary file is removed before returning what
  // was printed.
  std::string read_phenotype(const std::string& text, option_data& option, int expected_result = 0) {
    const std::string path = write_temp_file(text);
    const int descriptors = open_descriptor_count();
    std::string out = capture_stdout([&] { EXPECT_EQ(get_phenotype(data_, option, path), expected_result); });
    EXPECT_EQ(open_descriptor_count(), descriptors);  // the reader has closed the file
    std::remove(path.c_str());
    return out;
  }

  // Same steps as read_phenotype, but with get_QTLvalue.
  std::string read_QTL(const std::string& text, option_data& option, int expected_result = 0) {
    const std::string path = write_temp_file(text);
    const int descriptors = open_descriptor_count();
    std::string out = capture_stdout([&] { EXPECT_EQ(get_QTLvalue(data_, option, path), expected_result); });
    EXPECT_EQ(open_descriptor_count(), descriptors);  // the reader has closed the file
    std::remove(path.c_str());
    return out;
  }

  // Rebuilt by make_subjects in each test; tests that call a reader twice without rebuilding see
  // the first call's results overwritten.
  genotype_data data_;
};

// Runs logistic over the group positions and returns one score per position.
std::vector<double> scores(const std::vector<int>& group) {
  std::vector<double> score(group.size());
  logistic(static_cast<int>(group.size()), group.data(), score.data());
  return score;
}

void expect_scores(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  // The tolerance suits expected values written to six decimals.
  for (std::size_t j = 0; j < expected.size(); j++) EXPECT_NEAR(actual[j], expected[j], 5e-7) << "position " << j;
}
}  // namespace

TEST_F(TraitFileTest, PhenotypeWithIDAndSwitchedMeanings) {
  // The same file is read with each switch_penetrance setting. S03's 9 is unknown (-1). S01's 1
  // gives 1 unswitched and 0 switched, and S02's 0 gives 0 or 1. Words after the code are ignored.
  for (int switched : {0, 1}) {
    make_subjects({"S01", "S02", "S03", "S04"});
    option_data option;
    option.phenotype_format = 0;
    option.switch_penetrance = switched;
    const std::string out = read_phenotype("S03 9\nS01 1\nS02\t0 extra words\n", option);
    EXPECT_EQ(out, "");
    // S04 is not in the file: unknown, whatever the genotype file said.
    if (switched == 0) {
      EXPECT_EQ(phenotypes(), (std::vector<int>{1, 0, -1, -1}));
    } else {
      EXPECT_EQ(phenotypes(), (std::vector<int>{0, 1, -1, -1}));
    }
  }
}

TEST_F(TraitFileTest, PhenotypeWithIDUnknownNamesCommentsAndLineEnds) {
  // The ten-character name matches the file's twelve-character name once it is cut.
  make_subjects({"S01", "S02", "ABCDEFGHIJ"});
  option_data option;
  option.phenotype_format = 0;
  const std::string text =
      "# subject phenotype\r\n"
      "S01 1 # affected\r\n"
      "S02 1\r\n"
      "S02\r\n"  // a name alone makes a known subject unknown
      "S99 0\n"
      "S98\n"
      "\n"
      "ABCDEFGHIJKL 0";  // cut to its first 10 characters; no final line feed
  const std::string out = read_phenotype(text, option);
  // Unknown names and the long name are reported in file order but do not set error_flag.
  EXPECT_EQ(out,
            "  Subject ID S99 having phenotype 0 in phenotype file is not found in genotype file.\n"
            "  Subject ID S98 having no phenotype data in phenotype file is not found in genotype file.\n"
            "$$$ Subject name, ABCDEFGHIJKL, is too long. First 10 characters are used.\n");
  // S02 is set to 1 and then to unknown by the bare "S02" line, so the later line wins.
  EXPECT_EQ(phenotypes(), (std::vector<int>{1, -1, 0}));
  EXPECT_EQ(error_flag, 0);
}

TEST_F(TraitFileTest, PhenotypeNoIDFollowsSubjectOrder) {
  make_subjects({"A", "B", "C", "D", "E"});
  option_data option;
  // An empty line keeps its subject unknown; a "#" line is not a comment here; codes other than
  // 0 and 1 (words of one letter, numbers, missing codes) leave the subject unknown, even on the
  // first line.
  read_phenotype("1 ignored\n\n\t0\n#1\nx\n", option);
  // Traced by line: "1 ignored" gives A=1, the empty line leaves B=-1, "\t0" gives C=0, "#1"
  // leaves D=-1 and "x" leaves E=-1.
  EXPECT_EQ(phenotypes(), (std::vector<int>{1, -1, 0, -1, -1}));
  // data_ is not rebuilt, but every subject is rewritten on each run, so only the first line's
  // code changes between runs.
  for (const char* first : {"x", "9", "-9", "NA", "n/a", "missing", "U", "?"}) {
    read_phenotype(std::string(first) + "\n1\n0\n1\n0\n", option);
    EXPECT_EQ(phenotypes(), (std::vector<int>{-1, 1, 0, 1, 0})) << first;
  }

  // Blank lines after the last subject are an editor's, not subjects.
  make_subjects({"A", "B"});
  // The file has four lines for two subjects, yet no length error is raised, because the trailing
  // lines hold only whitespace. In the "phenotype file long" case below, a blank line followed by
  // a value still counts.
  const std::string out = read_phenotype("0\r\n1\r\n\n \t\n", option);
  EXPECT_EQ(out, "");
  EXPECT_EQ(error_flag, 0);
  EXPECT_EQ(phenotypes(), (std::vector<int>{0, 1}));
}

// In the no_ID layout line k is subject k: a heading line or another number of lines would pair
// statuses and values with the wrong subjects, so such files are refused.
TEST_F(TraitFileTest, NoIDFilesThatDoNotLineUp) {
  make_interactive();
  struct case_t {
    const char* label;
    bool qtl;
    std::string text;
    std::string message;
  } cases[] = {
      {"phenotype heading", false, "status\n1\n0\n",
       "\n*** Line 1 of phenotype file, 'status', is a column heading, not a value: in the no_ID layout line k is "
       "subject k. Remove the heading line or use phenotype_format = with_ID.\n"},
      {"QTL heading", true, "BMI weight\n21.5\n22\n",
       "\n*** Line 1 of QTL file, 'BMI', is a column heading, not a value: in the no_ID layout line k is subject k. "
       "Remove the heading line or use QTL = with_ID.\n"},
      {"phenotype file short", false, "1\n0\n",
       "\n*** Phenotype file has 2 lines, but the genotype file has 3 subjects; in the no_ID layout line k is "
       "subject k.\n"},
      {"phenotype file long", false, "1\n0\n1\n\n0\n",
       "\n*** Phenotype file has 5 lines, but the genotype file has 3 subjects; in the no_ID layout line k is "
       "subject k.\n"},
      {"QTL file short", true, "1.5\n",
       "\n*** QTL file has 1 lines, but the genotype file has 3 subjects; in the no_ID layout line k is subject "
       "k.\n"},
      {"QTL file long", true, "1.5\n2\n3\n4\n",
       "\n*** QTL file has 4 lines, but the genotype file has 3 subjects; in the no_ID layout line k is subject "
       "k.\n"},
      {"empty QTL file", true, "",
       "\n*** QTL file has 0 lines, but the genotype file has 3 subjects; in the no_ID layout line k is subject "
       "k.\n"},
  };
  // Each case starts from a clear error state with three subjects in the no_ID layout and expects
  // the reader to return 1.
  for (const auto& c : cases) {
    reset_error();
    make_subjects({"A", "B", "C"});
    option_data option;
    option.phenotype_format = 1;
    testing::internal::CaptureStderr();
    // The banner goes to standard output and the file-naming line goes to standard error, so both
    // streams are checked.
    const std::string out = c.qtl ? read_QTL(c.text, option, 1) : read_phenotype(c.text, option, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.message) << c.label;
    // The standard-error line names the file, for a report that went to a file.
    EXPECT_EQ(err.rfind(c.qtl ? "haplotrait: QTL file '" : "haplotrait: phenotype file '", 0), 0U) << err;
    EXPECT_NE(err.find("*** Fatal error has occur.\n"), std::string::npos) << c.label;
  }
  reset_error();
}

TEST_F(TraitFileTest, PhenotypeCheckIDListing) {
  // Subjects start at 0, so S1's 1 shows the file overrides them; "2" is not a code and leaves S2
  // without a phenotype.
  make_subjects({"S1", "S2", "S3"}, 0);
  option_data option;
  option.check_ID = 1;
  const std::string out = read_phenotype("1\n2\n0\n", option);
  EXPECT_EQ(out,
            "  Subject ID S1 has phenotype value 1.\n"
            "  Subject ID S2 has no phenotype.\n"
            "  Subject ID S3 has phenotype value 0.\n");
}

TEST_F(TraitFileTest, PhenotypeLineLimitAndNoFile) {
  make_interactive();
  option_data option;
  option.phenotype_format = 0;
  // 2045 characters and the line feed fill one read exactly; one more character overflows.
  make_subjects({"S1"});
  // "S1 1" plus 2041 spaces is 2045 characters, and with the line feed it exactly fills the read;
  // the next call adds one space.
  read_phenotype("S1 1" + std::string(2041, ' ') + "\n", option);
  EXPECT_EQ(phenotypes(), (std::vector<int>{1}));
  testing::internal::CaptureStderr();
  std::string out = read_phenotype("S1 1" + std::string(2042, ' ') + "\n", option, 1);
  EXPECT_EQ(out, "\n*** phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.\n");
  reset_error();
  out = read_phenotype(std::string("S1 1\nS\0 1\n", 10), option, 1);
  EXPECT_EQ(out, "\n*** Line 2 of phenotype file contains a NUL byte; it is not a text file.\n");
  reset_error();
  // Called directly because there is no temporary file to write or remove.
  out = capture_stdout([&] { EXPECT_EQ(get_phenotype(data_, option, "/nonexistent/phenotype.txt"), 1); });
  EXPECT_EQ(out, "\n*** phenotype file open error.\n");
  // This one capture, started earlier, holds the standard-error lines of all three failures.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(", line 1: longer than 2045 characters\n*** Fatal error has occur.\n"), std::string::npos) << err;
  EXPECT_NE(err.find(", line 2: a NUL byte, not a text file\n*** Fatal error has occur.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("haplotrait: cannot open phenotype file '/nonexistent/phenotype.txt': No such file or directory\n"
                     "*** Fatal error has occur.\n"),
            std::string::npos)
      << err;

  // No file name: the genotype file's phenotypes stay.
  reset_error();
  make_subjects({"S1", "S2"}, 0);
  // An empty path returns 0 without reading, unlike the QTL reader, which treats it as an error.
  out = capture_stdout([&] { EXPECT_EQ(get_phenotype(data_, option, ""), 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(phenotypes(), (std::vector<int>{0, 0}));
}

// The result is the number of fields found: "#" starts a comment even with no space before it, the
// trailing carriage return is dropped and a third word is ignored.
TEST(TraitLineSplit, PhenotypeWithID) {
  struct case_t {
    const char* line;
    int result;
    const char* name;
    const char* phenotype;
  } cases[] = {
      {"S01 1", 2, "S01", "1"},
      {"  S01\t\t0  third", 2, "S01", "0"},
      {"S01", 1, "S01", ""},
      {"S01 # 1", 1, "S01", ""},
      {"S01#1", 1, "S01", ""},
      {"S01 1\r", 2, "S01", "1"},
      {"#S01 1", 0, "", ""},
      {"", 0, "", ""},
      {" \t ", 0, "", ""},
  };
  for (const auto& c : cases) {
    // Gives the splitter a writable, NUL-terminated copy, because it takes a char pointer.
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    std::string name;
    std::string phenotype;
    EXPECT_EQ(get_phenotype_with_ID(line.data(), name, phenotype), c.result) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(phenotype, c.phenotype) << c.line;
  }
}

// Result 2 means a name and a number, 1 a name only (value left at -1), 3 a token that is not a
// finite number (value set to 0) and 0 a comment.
TEST(TraitLineSplit, QTLWithIDAndBlankCheck) {
  struct case_t {
    const char* line;
    int result;
    const char* name;
    double value;
  } cases[] = {
      {"S01 1.5", 2, "S01", 1.5},
      {"S01 -2e-3 more", 2, "S01", -0.002},
      {"S01 7kg", 2, "S01", 7.0},  // reading stops at the first character that cannot continue
      {"S01", 1, "S01", -1.0},
      {"S01 NA", 3, "S01", 0.0},
      {"S01 nan", 3, "S01", 0.0},
      {"S01 inf", 3, "S01", 0.0},
      {"# S01 1", 0, "", -1.0},
  };
  for (const auto& c : cases) {
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    std::string name;
    double value = -1.0;
    EXPECT_EQ(get_QTL_ID(line.data(), name, &value), c.result) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }

  struct blank_t {
    const char* line;
    int content;
    const char* kept;
  } blanks[] = {{"", 0, ""}, {" \t\n", 0, " \t"}, {" \r\n", 0, " "}, {" 1.5\n", 1, " 1.5"}, {"2\r\n", 1, "2"}};
  // blank_check returns 1 only when the line holds more than whitespace. It strips the trailing
  // line feed and carriage return but keeps other whitespace, as in " \t".
  for (const auto& b : blanks) {
    std::vector<char> line(b.line, b.line + std::strlen(b.line) + 1);
    EXPECT_EQ(blank_check(line.data()), b.content) << b.line;
    EXPECT_STREQ(line.data(), b.kept);
  }
}

TEST_F(TraitFileTest, QTLNoIDValuesAndBlankLines) {
  make_subjects({"A", "B", "C", "D", "E"});
  option_data option;
  // Five lines for five subjects. The whitespace-only line and the final empty line leave B and E
  // unknown, and "NA" gives D unknown with a warning.
  const std::string out = read_QTL("1.5\n\t \n  2.0\r\nNA\n\n", option);
  EXPECT_EQ(out, "$$$ QTL value of subject D cannot be read as a number; the subject has no value.\n");
  EXPECT_EQ(error_flag, 0);
  EXPECT_EQ(phenotypes(), (std::vector<int>{1, -1, 1, -1, -1}));
  // Without normal conversion, QTL_value equals the raw value and subjects without a value hold 0.
  const double raw[5] = {1.5, 0.0, 2.0, 0.0, 0.0};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(data_.subject[i].QTL_raw_value, raw[i]);
    EXPECT_EQ(data_.subject[i].QTL_value, raw[i]);
    EXPECT_EQ(data_.subject[i].QTL_normal_score, 0.0);
  }
}

TEST_F(TraitFileTest, QTLWithIDMessagesAndCheckID) {
  make_subjects({"S1", "S2", "S3"});
  option_data option;
  option.phenotype_format = 0;
  option.check_ID = 1;
  // S1 gets 3 and then loses it on the bare "S1" line. S7 and S8 are reported as unknown, and
  // "heavy" gives S3 no value with a warning. The check_ID listing follows, in subject order, with
  // six decimals.
  const std::string text =
      "# name value\n"
      "S2 12.25\n"
      "S1 3\n"
      "S1\n"
      "S7 0.125\n"
      "S8\n"
      "S3 heavy\n";
  const std::string out = read_QTL(text, option);
  EXPECT_EQ(out,
            "  Subject ID S7 having phenotype 0.125 in phenotype file is not found in genotype file.\n"
            "  Subject ID S8 having no phenotype data in phenotype file is not found in genotype file.\n"
            "$$$ QTL value of subject S3 cannot be read as a number; the subject has no value.\n"
            "  Subject ID S1 has no phenotype.\n"
            "  Subject ID S2 has phenotype value 12.250000.\n"
            "  Subject ID S3 has no phenotype.\n");
  EXPECT_EQ(phenotypes(), (std::vector<int>{-1, 1, -1}));
  EXPECT_EQ(data_.subject[1].QTL_value, 12.25);
}

TEST_F(TraitFileTest, QTLFileErrors) {
  make_interactive();
  make_subjects({"S1"});
  option_data option;
  testing::internal::CaptureStderr();
  // An empty path is fatal here, returning 1 with its own banner.
  std::string out = capture_stdout([&] { EXPECT_EQ(get_QTLvalue(data_, option, ""), 1); });
  EXPECT_EQ(out, "\n*** QTL file is not specified.\n");
  reset_error();
  out = capture_stdout([&] { EXPECT_EQ(get_QTLvalue(data_, option, "/nonexistent/qtl.txt"), 1); });
  EXPECT_EQ(out, "\n*** QTL file open error.\n");
  reset_error();
  // 2046 characters before the line feed is one more than fits.
  out = read_QTL(std::string(2046, '1') + "\n", option, 1);
  EXPECT_EQ(out, "\n*** QTL phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.\n");
  // Standard error tells which file and why, before each banner, for a report that went to a file.
  const std::string err = testing::internal::GetCapturedStderr();
  const std::size_t path_start = err.find("haplotrait: QTL file '/tmp/");
  ASSERT_NE(path_start, std::string::npos) << err;
  // Starts the search past the prefix and the path's first character, so find returns the closing
  // quote of the temporary path.
  const std::size_t path_end = err.find('\'', path_start + 23);
  const std::string overflow_line = err.substr(path_start, err.find('\n', path_start) - path_start);
  EXPECT_EQ(overflow_line, err.substr(path_start, path_end + 1 - path_start) + ", line 1: longer than 2045 characters");
  // The two earlier failures come first on standard error, in call order, each followed by the
  // fatal banner.
  EXPECT_EQ(err.substr(0, path_start),
            "haplotrait: no QTL file given (-Q QTL_FILE)\n"
            "*** Fatal error has occur.\n"
            "haplotrait: cannot open QTL file '/nonexistent/qtl.txt': No such file or directory\n"
            "*** Fatal error has occur.\n");
}

TEST(NormalScores, LogisticApproximationWithTies) {
  expect_scores(scores({0, 1, 2}), {-0.899032, 0.0, 0.899032});
  expect_scores(scores({0, 1, 2, 3, 4}), {-1.227370, -0.473301, 0.0, 0.473301, 1.227370});
  // Ties share the mean score of their positions: positions 1 and 2 of three score 0 and 0.899032,
  // so each gets 0.449516.
  expect_scores(scores({0, 1, 1}), {-0.899032, 0.449516, 0.449516});
  expect_scores(scores({0, 1, 1, 3, 3, 5}), {-1.339464, -0.400819, -0.400819, 0.400819, 0.400819, 1.339464});
  // Where every value is tied, the scores average to 0, as does a single value.
  expect_scores(scores({0, 0, 0, 0}), {0.0, 0.0, 0.0, 0.0});
  expect_scores(scores({0}), {0.0});
  EXPECT_TRUE(scores({}).empty());
}

TEST_F(TraitFileTest, QTLNormalScoresByRank) {
  make_subjects({"A", "B", "C", "D", "E", "F"});
  option_data option;
  // With conversion on, scores are computed over the five subjects that have values; B's empty
  // line leaves it unknown with score 0.
  option.convert_Normal_distribution = 1;
  // Five values, two of them tied (7.0), one subject without a value.
  read_QTL("7.0\n\n-1.0\n7.0\n3.5\n10\n", option);
  // Ranks: -1.0, 3.5, 7.0, 7.0, 10 -> -1.227370, -0.473301, mean(0, 0.473301), 1.227370.
  const double expected[6] = {0.2366505, 0.0, -1.227370, 0.2366505, -0.473301, 1.227370};
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(data_.subject[i].QTL_normal_score, expected[i], 5e-7) << i;
    // The normal score replaces QTL_value, while QTL_raw_value keeps the number read from the
    // file.
    EXPECT_EQ(data_.subject[i].QTL_value, data_.subject[i].QTL_normal_score) << i;
  }
  EXPECT_EQ(data_.subject[0].QTL_raw_value, 7.0);
  EXPECT_EQ(data_.subject[1].phenotype, -1);
}
