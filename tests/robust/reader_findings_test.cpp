// Inputs found by fuzzing the readers, kept as the smallest files that showed each fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "input/input_fixture.h"
#include "input/phenotype.h"

namespace {
class ReaderFindingTest : public InputTest {
 protected:
  void make_subjects(std::initializer_list<const char*> names) {
    data_.subject.clear();
    for (const char* name : names) {
      subject_data subject;
      subject.name = name;
      data_.subject.push_back(subject);
    }
    data_.subject_count = static_cast<int>(data_.subject.size());
  }

  int read_QTL(const std::string& text, option_data& option, std::string* out = nullptr) {
    const std::string path = write_temp_file(text);
    int result = -1;
    const std::string printed = capture_stdout([&] { result = get_QTLvalue(data_, option, path); });
    if (out != nullptr) *out = printed;
    std::remove(path.c_str());
    return result;
  }

  genotype_data data_;
};
}  // namespace

// A subject without a trait value must hold 0 in every trait field: the analyses take the
// value of each subject they use, and a stale number would enter them unnoticed.
TEST_F(ReaderFindingTest, QTLSubjectWithoutValueHoldsNoStaleValue) {
  make_subjects({"S01", "S02", "S03"});
  option_data option;
  option.phenotype_format = 0;
  // A later line with the name alone takes the value away again.
  ASSERT_EQ(read_QTL("S01 1.5\nS02 2.5\nS01\nS02 x\n", option), 0);
  for (const subject_data& subject : data_.subject) {
    EXPECT_EQ(subject.phenotype, -1) << subject.name;
    EXPECT_EQ(subject.QTL_raw_value, 0.0) << subject.name;
    EXPECT_EQ(subject.QTL_value, 0.0) << subject.name;
  }
  // A second reading (a window run followed by the association) starts from nothing.
  make_subjects({"S01", "S02", "S03"});
  ASSERT_EQ(read_QTL("S01 4\nS02 5\nS03 6\n", option), 0);
  option.phenotype_format = 1;
  option.convert_Normal_distribution = 0;
  ASSERT_EQ(read_QTL("7\n\n\n", option), 0);
  const double expected[3] = {7.0, 0.0, 0.0};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(data_.subject[i].QTL_raw_value, expected[i]) << i;
    EXPECT_EQ(data_.subject[i].QTL_value, expected[i]) << i;
    EXPECT_EQ(data_.subject[i].QTL_normal_score, 0.0) << i;
  }
}
