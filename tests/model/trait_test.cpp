#include <gtest/gtest.h>

#include <string>

#include "model/trait.h"
#include "report/run_report.h"
#include "model/trait_fixture.h"
#include "test_support.h"

using namespace trait_test;

namespace {
// One genotype with four pairs whose flags are (0,0), (0,1), (1,0), (1,1), and a second genotype
// holding one more (1,1) pair; flags are written directly so every combination is present.
std::unique_ptr<estimate_set> four_flag_set() {
  auto set = make_set(1, {0, 1}, {{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, 1, 1.0}, {{{1, 1}}, 0, 1.0}});
  const std::uint8_t flags[5][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 1}};
  for (int i = 0; i < 5; i++) {
    set->diplotype_class[i].first_is_target = flags[i][0];
    set->diplotype_class[i].second_is_target = flags[i][1];
    set->diplotype_class[i].diplotype_class = 7;  // stale value from an earlier mode
  }
  return set;
}

std::vector<int> classes(const estimate_set& set) {
  std::vector<int> out;
  for (const diplotype_class_entry& e : set.diplotype_class) out.push_back(e.diplotype_class);
  return out;
}
}  // namespace

TEST(ModeOfInheritance, ClassesAndDegreesOfFreedom) {
  struct row {
    int mode;
    int df;
    std::vector<int> classes;  // for flags (0,0), (0,1), (1,0), (1,1), (1,1)
    const char* heading;
  };
  const row table[] = {
      {0, 0, {0, 0, 0, 0, 0}, "\n===== No association model\n"},
      {1, 1, {0, 1, 1, 1, 1}, "\n===== Dominant model\n"},
      {2, 1, {0, 0, 0, 1, 1}, "\n===== Recessive model\n"},
      {3, 2, {0, 1, 1, 2, 2}, "\n===== Genotype model\n"},
      {4, 1, {0, 1, 1, 0, 0}, "\n===== Over dominant model\n"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.mode);
    auto set = four_flag_set();
    int df = -1;
    EXPECT_EQ(capture_stdout([&] { df = trait_inheritance_model(*set, r.mode); }), "");
    EXPECT_EQ(df, r.df);
    EXPECT_EQ(classes(*set), r.classes);
    EXPECT_EQ(set->model, 0);  // the caller owns the model field
    // The heading of the mode is the report's, as one line.
    EXPECT_EQ(capture_stdout([&] { print_inheritance_model(r.mode); }), r.heading);
  }
}

TEST(ModeOfInheritance, OverDominantWritesSingleTargetAndModesChainWithoutReset) {
  auto set = four_flag_set();
  over_dominant_model(*set);
  std::vector<int> single;
  for (const diplotype_class_entry& e : set->diplotype_class) single.push_back(e.single_target);
  EXPECT_EQ(single, (std::vector<int>{0, 1, 1, 0, 0}));
  // The next mode reads only the flags, so it needs no reset.
  genotype_model(*set);
  EXPECT_EQ(classes(*set), (std::vector<int>{0, 1, 1, 2, 2}));
  recessive_model(*set);
  EXPECT_EQ(classes(*set), (std::vector<int>{0, 0, 0, 1, 1}));
}

TEST(ModeOfInheritance, TargetMatchingNothingAndNullHypothesisSet) {
  // A target that matches no haplotype: every mode puts every pair in class 0, with its usual df.
  auto set = make_set(2, {0, 1, 2}, {{AG_CC, 1, 2.0}, {AA_CT, 0, 1.0}, {AA_CC, 0, 1.0}});
  mark_target(*set, 3, 3);  // GT: no haplotype of this sample
  const int df[5] = {0, 1, 1, 2, 1};
  for (int mode = 0; mode <= 4; mode++) {
    EXPECT_EQ(trait_inheritance_model(*set, mode), df[mode]);
    EXPECT_EQ(classes(*set), (std::vector<int>{0, 0, 0})) << mode;
  }
  // Mask 0 and pattern 0 flag every haplotype; the no-association mode still gives class 0.
  mark_target(*set, 0, 0);
  EXPECT_EQ(set->diplotype_class[0].first_is_target, 1);
  no_association_model(*set);
  EXPECT_EQ(classes(*set), (std::vector<int>{0, 0, 0}));
}

TEST(ModeOfInheritance, ReachesClassEntriesThroughEachGenotypesPointer) {
  // A copy whose packed genotypes point at the original's class entries (the null-hypothesis
  // set, a bootstrap replicate) assigns the original's entries; its own table stays untouched.
  auto set = four_flag_set();
  estimate_set copy = *set;
  copy.diplotype_class.assign(5, diplotype_class_entry{0, 0, 0, 9});
  dominant_model(copy);
  EXPECT_EQ(classes(*set), (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_EQ(classes(copy), (std::vector<int>{9, 9, 9, 9, 9}));
}

TEST(ModeOfInheritance, HeadingOutsideTheCodesPrintsNothing) {
  EXPECT_EQ(capture_stdout([] { print_inheritance_model(5); }), "");
  EXPECT_EQ(capture_stdout([] { print_inheritance_model(-1); }), "");
  EXPECT_EQ(capture_stdout([] { print_inheritance_model(2); }), "\n===== Recessive model\n");
}
