// The association drivers: the null set, the automatic permutation count, the restart search,
// the report flag, the haplotype-set ranking and the window entries. Whole reports are compared
// with independently computed ones in the end-to-end cases (tests/data/casecontrol_*, qtl_*).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "analysis/association.h"
#include "model/emp.h"
#include "model/emq.h"
#include "analysis/association.h"
#include "analysis/association.h"
#include "model/trait.h"
#include "haplotype/combination.h"
#include "haplotype/genotype_fixture.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "test_support.h"

namespace {
// Three loci with ambiguous phases, a few missing alleles and two subjects of unknown phenotype;
// carriers of GTT are mostly affected. QTL values rise with the number of GTT copies.
std::unique_ptr<genotype_data> driver_data() {
  // Twenty-two subjects in eleven groups; add_subjects takes a count, a phenotype code (1 and 0
  // the two statuses, -1 for the two of unknown phenotype) and one genotype per locus, with * for
  // a missing allele.
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 5, 0, "0/0 0/0 0/0");
  add_subjects(subjects, 2, 1, "0/0 0/0 0/0");
  add_subjects(subjects, 4, 1, "0/1 0/1 0/1");
  add_subjects(subjects, 1, 0, "0/1 0/1 0/1");
  add_subjects(subjects, 2, 1, "1/1 1/1 1/1");
  add_subjects(subjects, 2, 0, "0/1 0/0 0/0");
  add_subjects(subjects, 1, 1, "0/1 0/0 0/1");
  add_subjects(subjects, 2, 0, "0/0 0/1 0/0");
  add_subjects(subjects, 1, -1, "0/1 */* 0/1");
  add_subjects(subjects, 1, 1, "1/* 0/1 1/1");
  add_subjects(subjects, 1, -1, "0/0 0/0 0/1");
  auto data = make_genotypes(subjects, {{"A", "G"}, {"C", "T"}, {"G", "T"}});
  for (int i = 0; i < data->subject_count; i++) {
    subject_data& s = data->subject[i];
    const unsigned char* g = s.genotype;
    int copies = 0;
    // Counts, over the three loci, the halves of each genotype byte (low and high four bits) that
    // equal 1, so copies runs from 0 to 6. For example, copies 2 for subject i = 4 gives 1 + 0.8 +
    // 0.1 = 1.9; the i % 3 term keeps subjects with equal genotypes from sharing one value.
    for (int j = 0; j < 3; j++) copies += ((g[j] & 0x0f) == 1) + ((g[j] >> 4) == 1);
    s.QTL_value = 1.0 + 0.4 * copies + 0.1 * (i % 3);
  }
  return data;
}

// Two loci, every subject heterozygous at both: the uniform start is a fixed point of every EM (both
// phases stay equally likely), so random restarts find higher likelihoods.
std::unique_ptr<genotype_data> symmetric_data() {
  std::vector<fixture_subject> subjects;
  add_subjects(subjects, 5, 1, "0/1 0/1");
  add_subjects(subjects, 4, 0, "0/1 0/1");
  add_subjects(subjects, 1, -1, "0/1 0/1");
  auto data = make_genotypes(subjects, {{"A", "G"}, {"C", "T"}});
  // Values cycle through 0, 0.5, 1 and 1.5 with a 0.1 i drift, so the ten subjects get ten
  // distinct values; subject 5 gets 0.5 + 0.5 = 1.0.
  for (int i = 0; i < data->subject_count; i++) data->subject[i].QTL_value = 0.5 * (i % 4) + 0.1 * i;
  return data;
}

// Builds a fresh set over every locus of the data, starting from the major allele frequencies,
// with ld_df fixed at 4 whatever the locus count.
std::unique_ptr<estimate_set> all_loci(const genotype_data& data) {
  auto set = alloc_estimate_set();
  set->locus_count = data.locus_count;
  set->ld_df = 4;
  for (int j = 0; j < data.locus_count; j++) {
    set->locus.push_back(j);
    set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  }
  return set;
}

// Turns each (pattern, mask) pair into one haplotype group in the given order, and keeps
// group_count equal to the vector's size.
haplotype_set groups_of(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& patterns) {
  haplotype_set haplotypes;
  for (const auto& [pattern, mask] : patterns) {
    haplotype_group group;
    group.pattern = pattern;
    group.mask = mask;
    haplotypes.group.push_back(group);
  }
  haplotypes.group_count = static_cast<int>(haplotypes.group.size());
  return haplotypes;
}

// Runs one driver on a fresh set and returns what it printed.
std::string run_driver(bool QTL, genotype_data& data, haplotype_set& haplotypes, option_data& option,
                       window_result* result = nullptr) {
  // Each call builds its own set, so repeated runs on the same data and groups start from the same
  // state. Only the groups, the options and the optional window entry carry anything out.
  auto set = all_loci(data);
  return capture_stdout([&] {
    if (QTL) {
      estimate_haplotype_and_QTL(data, *set, haplotypes, option, result);
    } else {
      estimate_haplotype_and_penetrance(data, *set, haplotypes, option, result);
    }
  });
}

int count_of(const std::string& text, const std::string& piece) {
  int count = 0;
  // The search resumes one past each hit, so overlapping pieces count: "aa" in "aaa" counts 2.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) count++;
  return count;
}
}  // namespace

TEST(AutomaticPermutationCount, SmallestPowerOfTenGivingTenExpectedExceedances) {
  struct count_case {
    double p_value;
    int count;
  };
  // Each expected count is the smallest power of ten that is at least 10 / p. For p = 0.5, 10 / p
  // is 20, giving 100; for p = 0.1 it is exactly 100; for p = 0.0099 it is about 1010, giving
  // 10000. Zero, negative and NaN p-values give 0.
  const count_case cases[] = {
      {1.0, 10},        {0.5, 100},       {0.1, 100},        {0.05, 1000},      {0.03, 1000},
      {0.0099, 10000},  {1e-5, 1000000},  {1.5e-8, 1000000000},
      {0.0, 0},         {-1.0, 0},        {std::nan(""), 0},
  };
  for (const count_case& c : cases) {
    // Within the int range nothing may be printed.
    std::string printed = capture_stdout([&] { EXPECT_EQ(automatic_permutation_count(c.p_value), c.count) << c.p_value; });
    EXPECT_EQ(printed, "") << c.p_value;
  }
}

TEST(AutomaticPermutationCount, HeldAtTheLargestIntPowerOfTenWithAWarning) {
  // 10^10 would be needed; it does not fit the int option.
  for (double p : {9e-9, 1e-12, 1e-300}) {
    int count = 0;
    const std::string printed = capture_stdout([&] { count = automatic_permutation_count(p); });
    EXPECT_EQ(count, MAX_AUTOMATIC_PERMUTATION);
    EXPECT_NE(printed.find("$$$ Number of permutations for p value"), std::string::npos) << printed;
    EXPECT_NE(printed.find("is limited to 1000000000."), std::string::npos) << printed;
  }
}

TEST(NullSet, OwnsItsPackedGenotypesAndClassEntries) {
  auto data = driver_data();
  auto set = all_loci(*data);
  // The set goes through the same setup as an analysis (setup_EM, combination, all_haplotype)
  // before a target (pattern 3 under mask 3) and model 1 are put on it, so the null set has to
  // clear both.
  setup_EM(*data, *set, 0);
  combination(*set);
  all_haplotype(*set);
  set->target_pattern = 3;
  set->target_mask = 3;
  set->model = 1;

  std::unique_ptr<estimate_set> null_set = make_null_set(*set);
  EXPECT_EQ(null_set->target_pattern, 0U);
  EXPECT_EQ(null_set->target_mask, 0U);
  EXPECT_EQ(null_set->model, 0);
  ASSERT_EQ(null_set->genotype_count, set->genotype_count);
  // The packed genotypes are a separate array, even though their entries point at the same
  // diplotype lists.
  EXPECT_NE(null_set->genotype.data(), set->genotype.data());
  for (int g = 0; g < set->genotype_count; g++) {
    // The diplotype lists are the set's; the class entries are not.
    EXPECT_EQ(null_set->genotype[g].diplotypes, set->genotype[g].diplotypes);
    EXPECT_EQ(null_set->genotype[g].classes, nullptr);
  }

  // Classes are built and saved for the analysed set, under its own target and model, first.
  // Building the null set's classes afterwards can then be checked not to write into them.
  set_diplotype_class(*set);
  trait_inheritance_model(*set, 1);
  const std::vector<diplotype_class_entry> before = set->diplotype_class;
  set_diplotype_class(*null_set);
  no_association_model(*null_set);

  const diplotype_class_entry* own_begin = null_set->diplotype_class.data();
  const diplotype_class_entry* own_end = own_begin + null_set->diplotype_class.size();
  for (int g = 0; g < null_set->genotype_count; g++) {
    const packed_genotype& genotype = null_set->genotype[g];
    // Every genotype's class entries must lie wholly inside the null set's own diplotype_class
    // storage. Under no association, every pair counts its first haplotype as target and falls in
    // class 0.
    EXPECT_TRUE(genotype.classes >= own_begin && genotype.classes + genotype.diplotype_count <= own_end);
    for (int p = 0; p < genotype.diplotype_count; p++) {
      EXPECT_EQ(genotype.classes[p].first_is_target, 1);
      EXPECT_EQ(genotype.classes[p].diplotype_class, 0);
    }
  }
  // The set's classes under its own target and mode are untouched by the null set.
  ASSERT_EQ(set->diplotype_class.size(), before.size());
  bool some_target_class = false;
  for (std::size_t i = 0; i < before.size(); i++) {
    EXPECT_EQ(set->diplotype_class[i].first_is_target, before[i].first_is_target);
    EXPECT_EQ(set->diplotype_class[i].diplotype_class, before[i].diplotype_class);
    // Requires at least one class 1 among the saved classes, so the comparison covers entries that
    // differ from the null set's class 0.
    some_target_class = some_target_class || before[i].diplotype_class == 1;
  }
  EXPECT_TRUE(some_target_class);
}

TEST(AssociationDriver, RestartsAreRepeatableWithTheSeedAndRestoreTheOptions) {
  for (bool QTL : {false, true}) {
    auto data = symmetric_data();
    option_data option;
    // Four restarts per fit. mode_count 2, with mode 3 in the second slot, gives two fits, hence
    // the two restart reports counted below.
    option.maximum_LRC_search = 4;
    option.mode_count = 2;
    option.mode_of_inheritance[1] = 3;
    haplotype_set haplotypes = groups_of({{3, 3}});

    set_random_seed(17);
    const std::string first = run_driver(QTL, *data, haplotypes, option);
    // The group's statistic from the first run is kept to show that the second run, from the same
    // seed, reproduces it exactly.
    const haplotype_group kept = haplotypes.group[0];
    set_random_seed(17);
    const std::string second = run_driver(QTL, *data, haplotypes, option);
    EXPECT_EQ(first, second);
    EXPECT_EQ(haplotypes.group[0].statistic, kept.statistic);
    // initialize and permutation must both be back at 0 when the driver returns.
    EXPECT_EQ(option.initialize, 0);
    EXPECT_EQ(option.permutation, 0);

    EXPECT_EQ(count_of(first, "\nInformation of restart to search maximum LRC\n"), 2);
    EXPECT_EQ(count_of(first, "  Final LRC                                         = "), 2);
    EXPECT_GT(count_of(first, " : Likelihood for alternative      = "), 0) << first;
    EXPECT_GT(count_of(first, " : Likelihood for null             = "), 0) << first;
    // Without the detail flag no restart prints its EM.
    EXPECT_EQ(count_of(first, "\nRestart No. 1\n"), 0);
  }
}

TEST(AssociationDriver, KeepsTheParametersOfTheBestAlternativeThroughTheRestarts) {
  // Restarts that do not beat the kept estimate leave their own parameters in the set while they
  // run. A run that stops right after the winning restart draws the same random starts up to it,
  // so it must end with the very same estimate, bit for bit, as a run with more restarts.
  for (bool QTL : {false, true}) {
    // Each fit starts from seed 5 on fresh data, options and set, so two calls differ only in the
    // number of restarts.
    auto fit = [&](int restarts, std::string* printed) {
      auto data = symmetric_data();
      option_data option;
      option.maximum_LRC_search = restarts;
      haplotype_set haplotypes = groups_of({{3, 3}});
      set_random_seed(5);
      auto set = all_loci(*data);
      *printed = capture_stdout([&] {
        if (QTL) {
          estimate_haplotype_and_QTL(*data, *set, haplotypes, option, nullptr);
        } else {
          estimate_haplotype_and_penetrance(*data, *set, haplotypes, option, nullptr);
        }
      });
      return set;
    };
    std::string printed;
    auto longer = fit(6, &printed);
    const std::string line = "  Final Likelihood for alternative hypothesis       = ";
    const std::size_t at = printed.find(line);
    ASSERT_NE(at, std::string::npos) << printed;
    double kept = 0.0;
    int winner = -1;
    // The final-likelihood line reads "<value> at <restart>"; winner is the restart whose estimate
    // was kept.
    ASSERT_EQ(std::sscanf(printed.c_str() + at + line.size(), "%lf at %d", &kept, &winner), 2);
    // A winner of 0 would be the first run rather than a restart, and a winner of 6 would leave no
    // shorter run to compare, so the case needs a winner from 1 to 5.
    ASSERT_GT(winner, 0) << printed;
    ASSERT_LT(winner, 6) << printed;
    auto shorter = fit(winner, &printed);

    // Exact equality: the longer run's losing restarts after the winner must not leave their
    // parameters in the set.
    EXPECT_EQ(longer->frequency, shorter->frequency);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(longer->penetrance[k], shorter->penetrance[k]);
      EXPECT_EQ(longer->non_penetrance[k], shorter->non_penetrance[k]);
      EXPECT_EQ(longer->class_count[k][0], shorter->class_count[k][0]);
      EXPECT_EQ(longer->class_count[k][1], shorter->class_count[k][1]);
      EXPECT_EQ(longer->qtl.mean[k], shorter->qtl.mean[k]);
      EXPECT_EQ(longer->qtl.class_sigma[k], shorter->qtl.class_sigma[k]);
    }
    EXPECT_EQ(longer->qtl.sigma, shorter->qtl.sigma);
  }
}

TEST(AssociationDriver, HaplotypeSetsReportOnlyTheRankingUnlessExtraMessages) {
  auto data = driver_data();
  option_data option;
  option.test_of_haplotype_set = 1;
  // Four groups: patterns 0 and 7 under the full mask 7, pattern 3 under mask 3, and pattern 0
  // under mask 4. With no mode set, the single Dominant heading shows that one mode runs.
  haplotype_set haplotypes = groups_of({{0, 7}, {7, 7}, {3, 3}, {0, 4}});

  const std::string quiet = run_driver(false, *data, haplotypes, option);
  EXPECT_EQ(count_of(quiet, "\n===== Dominant model\n"), 1);
  EXPECT_EQ(count_of(quiet, "Statistic for chi-square test by LRC"), 0);
  EXPECT_EQ(count_of(quiet, "Initial log10 likelihood"), 0);
  ASSERT_EQ(count_of(quiet, "\nResult of association test with haplotype set\n"), 1);
  // Rows by increasing p-value.
  std::vector<double> p;
  for (const haplotype_group& group : haplotypes.group) p.push_back(group.p_value);
  const std::size_t table = quiet.find("\nResult of association test with haplotype set\n");
  std::size_t previous = table;
  // Picks the smallest p-value still unranked, finds its 1-based row number in the table and
  // requires that row to come after the previous one. Setting that p to 2, above any p-value,
  // takes it out of the next pass.
  for (int rank = 0; rank < 4; rank++) {
    int smallest = 0;
    for (int g = 1; g < 4; g++) {
      if (p[g] < p[smallest]) smallest = g;
    }
    char number[16];
    std::snprintf(number, sizeof number, "\n%5d ", smallest + 1);
    const std::size_t at = quiet.find(number, table);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, previous);
    previous = at;
    p[smallest] = 2.0;
  }

  // With extra_message, each of the four groups prints its own chi-square line, while the heading
  // and the ranking table still appear once.
  option.extra_message = 1;
  const std::string loud = run_driver(false, *data, haplotypes, option);
  EXPECT_EQ(count_of(loud, "\n===== Dominant model\n"), 1);
  EXPECT_EQ(count_of(loud, "Statistic for chi-square test by LRC"), 4);
  EXPECT_EQ(count_of(loud, "\nResult of association test with haplotype set\n"), 1);
}

TEST(AssociationDriver, WindowEntriesTakeTheGroupWithTheSmallestPValue) {
  for (bool QTL : {false, true}) {
    auto data = driver_data();
    option_data option;
    option.test_of_haplotype_set = 1;
    option.full_report = 0;
    option.mode_count = 2;
    option.mode_of_inheritance[1] = 3;
    // Bit 4 of pattern and mask is the first locus and bit 1 the last. A set pattern bit picks the
    // second allele and a clear mask bit prints *, so {4, 6} reads GC* and {0, 4} reads A**,
    // matching the texts below.
    haplotype_set haplotypes = groups_of({{0, 7}, {7, 7}, {4, 6}, {0, 4}});
    std::vector<window_result> result = alloc_window_result(2, 3);
    // -7 lies outside any computed odds ratio, so an overwrite would show.
    result[0].odds_ratio = result[1].odds_ratio = -7.0;  // the QTL driver must leave it alone

    // With full_report 0 and window entries to fill, the driver prints nothing.
    const std::string printed = run_driver(QTL, *data, haplotypes, option, result.data());
    EXPECT_EQ(printed, "");
    // The groups hold the results of the last mode (genotype); its entry is number 1.
    int best = 0;
    for (int g = 1; g < haplotypes.group_count; g++) {
      if (haplotypes.group[g].p_value < haplotypes.group[best].p_value) best = g;
    }
    const haplotype_group& group = haplotypes.group[best];
    EXPECT_EQ(result[1].statistic, group.statistic);
    EXPECT_EQ(result[1].p_value, group.p_value);
    // QTL groups hold three class means and a common standard deviation; penetrance groups hold
    // three parameters.
    const int parameters = QTL ? 4 : 3;
    for (int k = 0; k < parameters; k++) EXPECT_EQ(result[1].parameter[k], group.parameter[k]);
    if (QTL) {
      EXPECT_EQ(result[1].odds_ratio, -7.0);
      EXPECT_GT(result[1].parameter[3], 0.0);  // the common standard deviation
    } else {
      EXPECT_EQ(result[1].odds_ratio, group.odds_ratio);
      EXPECT_EQ(result[1].odds_ratio, -1.0);  // the genotype mode has no odds ratio
    }
    const char* texts[] = {"ACG", "GTT", "GC*", "A**"};
    EXPECT_EQ(result[1].haplotype_text, texts[best]);
    // Entry 0, from the first mode, is filled as well.
    EXPECT_GT(result[0].p_value, 0.0);
    EXPECT_FALSE(result[0].haplotype_text.empty());
  }
}

TEST(AssociationDriver, AnEmptyHaplotypeSetLeavesANeutralWindowEntry) {
  auto data = driver_data();
  option_data option;
  option.test_of_haplotype_set = 1;
  haplotype_set haplotypes;  // no group at all
  // The entry is preset to stale values to show that the driver resets the statistic, p-value and
  // text even with no group to rank.
  std::vector<window_result> result = alloc_window_result(1, 3);
  result[0].statistic = 9.0;
  result[0].haplotype_text = "stale";
  const std::string printed = run_driver(false, *data, haplotypes, option, result.data());
  EXPECT_EQ(result[0].statistic, 0.0);
  EXPECT_EQ(result[0].p_value, 1.0);
  EXPECT_EQ(result[0].haplotype_text, "");
  // The ranking table is printed without rows.
  EXPECT_NE(printed.find("\nResult of association test with haplotype set\n"
                         "  No.  statistics     P value      q-      q+      OR* haplotype set\n"
                         "\n  * Odds ratio for case-control study\n"),
            std::string::npos)
      << printed;
}

TEST(AssociationDriver, TheSetHoldsTheLastGroupOfTheLastModeOnReturn) {
  auto data = driver_data();
  option_data option;
  option.full_report = 0;
  option.mode_count = 2;
  // The genotype mode runs first and mode 2 last. On return the set keeps the last fit: group {3,
  // 3} under mode 2, whose association_df is 1.
  option.mode_of_inheritance[0] = 3;
  option.mode_of_inheritance[1] = 2;
  haplotype_set haplotypes = groups_of({{7, 7}, {3, 3}});
  auto set = all_loci(*data);
  capture_stdout([&] { estimate_haplotype_and_QTL(*data, *set, haplotypes, option, nullptr); });
  EXPECT_EQ(set->model, 2);
  EXPECT_EQ(set->target_pattern, 3U);
  EXPECT_EQ(set->target_mask, 3U);
  EXPECT_EQ(set->association_df, 1);
  // The last group's stored parameters must equal the set's QTL means and common sigma exactly.
  for (int k = 0; k < 3; k++) EXPECT_EQ(haplotypes.group[1].parameter[k], set->qtl.mean[k]);
  EXPECT_EQ(haplotypes.group[1].parameter[3], set->qtl.sigma);
  // The set's order covers every haplotype, and its frequencies sum to 1 within rounding.
  EXPECT_EQ(static_cast<int>(set->order.size()), set->haplotype_count);
  double total = 0.0;
  for (double f : set->frequency) total += f;
  EXPECT_NEAR(total, 1.0, 1e-12);
}
