#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "haplotype_set/haplotype_set_fixture.h"
#include "haplotype_set/target.h"
#include "core/handler.h"
#include "test_support.h"

namespace {
const std::vector<locus_spec> three_loci = {{"A", "G", 0.6}, {"C", "T", 0.7}, {"G", "T", 0.8}};

struct target_case {
  const char* target;
  std::vector<int> selected;
  std::vector<locus_spec> loci;
  std::uint32_t pattern;
  std::uint32_t mask;
};
}  // namespace

TEST(TargetHaplotype, DecodesFieldsIntoPatternAndMask) {
  const std::vector<locus_spec> dash_loci = {{"A", "G", 0.6}, {"-", "T", 0.7}, {"C", "-", 0.8}};
  const std::vector<target_case> cases = {
      {"G-*-T", {0, 1, 2}, three_loci, 5, 5},  // first locus in the highest bit
      {"G-*-T", {0, 2}, three_loci, 3, 3},     // the unselected locus adds no bit
      {"A-C-G", {0, 1, 2}, three_loci, 0, 7},
      {"A-X-T", {0, 2}, three_loci, 1, 3},         // a bad field at an unselected locus is ignored
      // The fields need to reach the last selected locus only.
      {"G", {0}, three_loci, 1, 1},
      {"G-T", {0, 1}, three_loci, 3, 3},
      {"*-T", {0, 1}, three_loci, 1, 1},
      // A field always takes its first character, so an allele named "-" can be written.
      {"A---C", {0, 1, 2}, dash_loci, 0, 7},
      {"G-T--", {0, 1, 2}, dash_loci, 7, 7},
      {"*----", {0, 1, 2}, dash_loci, 1, 3},
  };
  for (const target_case& c : cases) {
    SCOPED_TRACE(std::string("target \"") + c.target + "\"");
    haplotype_fixture f = make_fixture(c.loci, c.selected, {});
    f.option.target_haplotype = c.target;
    haplotype_set haplotypes;
    std::string out;
    int result = -1;
    out = capture_stdout([&] { result = set_target_haplotype(f.data, f.set, haplotypes, f.option); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(haplotypes.group_count, 1);
    ASSERT_EQ(haplotypes.group.size(), 1U);
    EXPECT_EQ(haplotypes.group[0].pattern, c.pattern);
    EXPECT_EQ(haplotypes.group[0].mask, c.mask);
    EXPECT_EQ(haplotypes.group[0].members, 0U);
  }
}

// A target that lands on the wrong loci or constrains no analysed locus would test nothing and
// report p = 1: it is refused with the counts and the rule.
TEST(TargetHaplotype, TargetsThatTestNothingAreRefused) {
  struct refused_case {
    const char* target;
    std::vector<int> selected;
    const char* message;
  };
  const std::vector<refused_case> cases = {
      {"C-T", {2}, "Target haplotype C-T has 2 fields, but the last selected locus is locus 3: the target gives one "
                   "field (an allele name or *) per locus of the genotype file, up to the last selected locus at "
                   "least."},
      {"G", {0, 1, 2}, "Target haplotype G has 1 field, but the last selected locus is locus 3:"},
      {"", {0, 1, 2}, "Target haplotype (none given) has 0 fields, but the last selected locus is locus 3:"},
      {"G-*-T-X-Y", {0, 1, 2}, "Target haplotype G-*-T-X-Y has 5 fields, but the genotype file has 3 loci: the "
                               "target gives one field (an allele name or *) per locus of the genotype file."},
      {"*-*-*", {0, 1, 2}, "Target haplotype *-*-* constrains none of the selected loci: give an allele name at one "
                           "selected locus at least."},
      {"G-*-*", {1, 2}, "Target haplotype G-*-* constrains none of the selected loci:"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(std::string("target \"") + c.target + "\"");
    haplotype_fixture f = make_fixture(three_loci, c.selected, {});
    f.option.target_haplotype = c.target;
    haplotype_set haplotypes;
    set_interactive_run(true);  // the checkpoint returns instead of ending the process
    reset_error();
    testing::internal::CaptureStderr();
    int result = 0;
    const std::string out = capture_stdout([&] { result = set_target_haplotype(f.data, f.set, haplotypes, f.option); });
    testing::internal::GetCapturedStderr();
    reset_error();
    set_interactive_run(false);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.rfind(std::string("\n*** ") + c.message, 0), 0U) << out;
  }
}

TEST(TargetHaplotype, ThirtyTwoLociFillTheWholeCode) {
  std::vector<locus_spec> loci(32, {"A", "G", 0.6});
  std::vector<int> selected;
  std::string target;
  for (int i = 0; i < 32; i++) {
    selected.push_back(i);
    target += std::string(i == 0 ? "" : "-") + (i % 2 == 0 ? "G" : "A");
  }
  haplotype_fixture f = make_fixture(loci, selected, {});
  f.option.target_haplotype = target;
  haplotype_set haplotypes;
  set_target_haplotype(f.data, f.set, haplotypes, f.option);
  EXPECT_EQ(haplotypes.group[0].pattern, 0xaaaaaaaaU);
  EXPECT_EQ(haplotypes.group[0].mask, 0xffffffffU);
}

TEST(TargetHaplotype, ReportsEveryBadFieldBeforeTheCheckpoint) {
  set_interactive_run(true);  // the checkpoint returns instead of ending the process
  reset_error();
  testing::internal::CaptureStderr();
  haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {});
  f.option.target_haplotype = "T-C-AA";  // T belongs to locus 2, AA to no locus
  haplotype_set haplotypes;
  int result = -1;
  std::string out = capture_stdout([&] { result = set_target_haplotype(f.data, f.set, haplotypes, f.option); });
  EXPECT_EQ(out,
            "\n*** Allele T of locus 1 of target haplotype is not found in genotype.\n"
            "\n*** Allele AA of locus 3 of target haplotype is not found in genotype.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Fatal error has occur.\n");
  EXPECT_EQ(result, 1);
  reset_error();
  set_interactive_run(false);
}

TEST(TargetHaplotypeDeathTest, BadFieldEndsABatchRun) {
  EXPECT_EXIT(
      {
        set_interactive_run(false);
        haplotype_fixture f = make_fixture(three_loci, {0, 1, 2}, {});
        f.option.target_haplotype = " G-*-T";  // the blank after '=' belongs to the first field
        haplotype_set haplotypes;
        set_target_haplotype(f.data, f.set, haplotypes, f.option);
      },
      testing::ExitedWithCode(1), "\\*\\*\\* Fatal error has occur. Execution terminated.\n");
}

TEST(TargetHaplotype, MonomorphicLocusMatchesOnlyItsOneAllele) {
  std::vector<locus_spec> loci = {{"A", "   ", 1.0}, {"C", "T", 0.7}};
  haplotype_fixture f = make_fixture(loci, {0, 1}, {});
  f.data.locus[0].allele_count = 1;
  f.option.target_haplotype = "A-T";
  haplotype_set haplotypes;
  set_target_haplotype(f.data, f.set, haplotypes, f.option);
  EXPECT_EQ(haplotypes.group[0].pattern, 1U);
  EXPECT_EQ(haplotypes.group[0].mask, 3U);
}

// A record as the program allocates it for each trait takes the target as its one group, whatever
// it held before, and allele names of any length are matched whole.
TEST(HaplotypeSetRecord, TargetGroupReplacesWhatTheRecordHeld) {
  const std::vector<locus_spec> long_names = {{"ACGT", "A", 0.6}, {"C", "TTT", 0.7}, {"DEL", "INS1", 0.8}};
  haplotype_fixture f = make_fixture(long_names, {0, 1, 2}, {});
  std::unique_ptr<haplotype_set> record = alloc_haplotype_set();
  ASSERT_NE(record, nullptr);
  record->group.resize(3);
  record->group_count = 3;
  for (haplotype_group& group : record->group) {
    group.pattern = 7;
    group.mask = 7;
    group.members = 9;
  }
  struct step {
    const char* target;
    std::uint32_t pattern;
    std::uint32_t mask;
  } steps[] = {{"A-*-INS1", 5, 5}, {"ACGT-TTT-DEL", 2, 7}};
  for (const step& s : steps) {
    SCOPED_TRACE(s.target);
    f.option.target_haplotype = s.target;
    int result = -1;
    const std::string out = capture_stdout([&] { result = set_target_haplotype(f.data, f.set, *record, f.option); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(record->group_count, 1);
    ASSERT_EQ(record->group.size(), 1U);
    EXPECT_EQ(record->group[0].pattern, s.pattern);
    EXPECT_EQ(record->group[0].mask, s.mask);
    EXPECT_EQ(record->group[0].members, 0U);
  }
  // A name is matched whole: a prefix of a longer name is not that allele.
  reset_error();
  set_interactive_run(true);
  f.option.target_haplotype = "ACG-*-*";
  testing::internal::CaptureStderr();
  const std::string out = capture_stdout([&] { set_target_haplotype(f.data, f.set, *record, f.option); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "\n*** Allele ACG of locus 1 of target haplotype is not found in genotype.\n");
  reset_error();
  set_interactive_run(false);
  free_haplotype_set(record);
  EXPECT_EQ(record, nullptr);
}
