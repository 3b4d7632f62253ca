// Permutation tests of both association models.
#include "analysis/resampling_runs.h"
#include "resampling/permutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "haplotype/combination.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "resampling/resampling_fixture.h"
#include "test_support.h"

using namespace resampling_test;

namespace {
struct twin {
  const char* name;
  bool qtl;
};
const twin twins[] = {{"case-control", false}, {"QTL", true}};

// Runs the permutation test of the trait chosen by the twin, comparing each shuffle's LRC with
// observed, and returns the p-value; print defaults to 0, which keeps the run silent.
double permute(const twin& t, genotype_data& data, estimate_set& set, option_data& option, double observed,
               int print = 0) {
  return t.qtl ? permutation_with_QTL(data, set, option, observed, print)
               : permutation_with_penetrance(data, set, option, observed, print);
}

// A simulated cohort solved for the target under the dominant mode; the QTL twin marks every
// subject as carrying a trait value.
struct solved_cohort {
  // The set is solved against this data, so the two are created and kept together.
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
  // The observed statistic from solve_association: the alternative log10 likelihood minus the
  // no-association one.
  double LRC = 0;
};

// Simulates the cohort, builds a set over every locus and solves it for the single target, with
// the solver's printing captured so it stays out of the test log; model defaults to 1.
solved_cohort solve(const cohort& c, const twin& t, option_data& option, int model = 1) {
  solved_cohort s;
  s.data = simulate(c);
  if (t.qtl) {
    // Phenotype 1 marks a subject as having a trait value; read_cohort uses -1 for a missing one.
    for (subject_data& subject : s.data->subject) subject.phenotype = 1;
  }
  s.set = all_loci(*s.data);
  capture_stdout([&] { s.LRC = solve_association(*s.data, *s.set, option, model, t.qtl); });
  return s;
}

// Reseeds, discards skipped draws and returns the next one; for example, skipped 150 gives the
// 151st number of that seed, which the caller compares with its own next draw to learn how many
// draws a run used.
double number_after(unsigned long seed, long long skipped) {
  set_random_seed(seed);
  for (long long i = 0; i < skipped; i++) random_number();
  return random_number();
}
}  // namespace

TEST(Permutation, ShufflesThatTieWithTheObservedLRCCount) {
  // Every subject has the same phenotype (or the same trait value), so every shuffle is the real
  // data again and reaches exactly the observed LRC.
  for (const twin& t : twins) {
    SCOPED_TRACE(t.name);
    cohort c;
    c.subjects = 40;
    // Both risks 1.0 make every subject affected, since the uniform draw in [0, 1) is always below
    // 1.
    c.risk[0] = c.risk[1] = 1.0;
    c.seed = 3;
    option_data option = quiet_options();
    solved_cohort s = solve(c, t, option);
    // The QTL twin needs a constant trait as well, and it must be solved again so that the LRC
    // belongs to the constant values.
    if (t.qtl) {
      for (subject_data& subject : s.data->subject) subject.QTL_value = 2.5;
      capture_stdout([&] { s.LRC = solve_association(*s.data, *s.set, option, 1, true); });
    }
    option.permutation = 10;
    // Reseeding before each call makes both runs draw the same shuffles.
    set_random_seed(1);
    // Data that no shuffle can change carry no association: p = 1, not 0.
    EXPECT_EQ(permute(t, *s.data, *s.set, option, s.LRC), 1.0);
    set_random_seed(1);
    // The largest double below the LRC: every shuffle exceeds it, so p is 1 here just as it is
    // when the observed value ties the shuffles exactly.
    EXPECT_EQ(permute(t, *s.data, *s.set, option, std::nextafter(s.LRC, -INFINITY)), 1.0);
  }
}

TEST(Permutation, PValueIsTheShareOfShufflesWithALargerLRC) {
  for (const twin& t : twins) {
    SCOPED_TRACE(t.name);
    cohort c;
    c.subjects = 60;
    c.seed = 14;
    option_data option = quiet_options();
    solved_cohort s = solve(c, t, option);
    option.permutation = 10;
    // The same seed 23 before each threshold gives identical shuffles, so p can only fall or stay
    // as the threshold rises.
    const double thresholds[] = {-INFINITY, -1.0, 0.0, 0.05, 0.1, 0.2, 0.4, 1.0, INFINITY};
    double previous = 1.0;
    for (double observed : thresholds) {
      set_random_seed(23);
      std::string out;
      double p = 0;
      out = capture_stdout([&] { p = permute(t, *s.data, *s.set, option, observed); });
      EXPECT_EQ(out, "");  // print flag 0: nothing is printed
      // With 10 shuffles, p is a count divided by 10; for example, 3 larger shuffles give 0.3.
      EXPECT_EQ(p * 10, std::round(p * 10)) << "a count of shuffles over 10";
      EXPECT_LE(p, previous) << "observed " << observed;
      previous = p;
      // At -INFINITY every shuffle counts; at +INFINITY none does.
      if (observed == -INFINITY) {
        EXPECT_EQ(p, 1.0);
      }
      if (observed == INFINITY) {
        EXPECT_EQ(p, 0.0);
      }
    }
    set_random_seed(23);
    // Print flag 1 writes the header and p-value; with observed +INFINITY the p-value is 0 and
    // prints as 0.0000e+00.
    const std::string out = capture_stdout([&] { permute(t, *s.data, *s.set, option, INFINITY, 1); });
    EXPECT_EQ(out, "\nPermutation test : number of samples = 10\n                             p_value = 0.0000e+00\n");
  }
}

TEST(Permutation, StrongEffectGivesASmallPValueAndNoEffectARoughlyUniformOne) {
  for (const twin& t : twins) {
    SCOPED_TRACE(t.name);
    option_data option = quiet_options();
    option.permutation = 20;
    cohort strong;
    strong.subjects = 200;
    // Affection risk rises from 0.2 to 0.7 with the target and the trait shifts by 1.0 per copy;
    // with 200 subjects, none of the 20 shuffles reaches the observed LRC, so p is exactly 0.
    strong.risk[0] = 0.2;
    strong.risk[1] = 0.7;
    strong.qtl_effect = 1.0;
    strong.seed = 2;
    solved_cohort s = solve(strong, t, option);
    set_random_seed(5);
    EXPECT_EQ(permute(t, *s.data, *s.set, option, s.LRC), 0.0);

    // Ten cohorts without an effect: their p-values spread over (0, 1].
    double sum = 0.0;
    int small = 0;
    // Ten null cohorts with seeds 100 to 109 and shuffle seeds 7 to 16; the bounds on the mean and
    // on the count at or below 0.1 are loose enough for ten roughly uniform values.
    for (int k = 0; k < 10; k++) {
      cohort none;
      none.subjects = 150;
      none.seed = 100 + k;
      solved_cohort n = solve(none, t, option);
      set_random_seed(7 + k);
      const double p = permute(t, *n.data, *n.set, option, n.LRC);
      sum += p;
      small += p <= 0.1;
    }
    EXPECT_GT(sum / 10, 0.2);
    EXPECT_LT(sum / 10, 0.8);
    EXPECT_LE(small, 4);
  }
}

TEST(Permutation, LeavesTheSourceAsItWasAndConsumesTheKeysThenTheRandomStarts) {
  struct consumption_case {
    int initialize;
    int restarts;
  };
  // Each case pairs the initialize option with a number of restarts; these enter the count of
  // draws per shuffle below.
  const std::vector<consumption_case> cases = {{0, 0}, {1, 1}, {2, 0}, {2, 2}};
  for (const twin& t : twins) {
    for (const consumption_case& test : cases) {
      SCOPED_TRACE(std::string(t.name) + ", initialize " + std::to_string(test.initialize) + ", restarts " +
                   std::to_string(test.restarts));
      cohort c;
      c.subjects = 50;
      c.missing_rate = 0.05;
      c.seed = 19;
      option_data option = quiet_options();
      // Missing genotypes with reject_missing 1 can exclude subjects, which is why the draw count
      // uses effective_subject_count rather than subject_count.
      option.reject_missing = 1;
      option.initialize = test.initialize;
      // A fixed seed before the solve keeps the solved set the same whatever earlier code drew.
      set_random_seed(4);
      solved_cohort s = solve(c, t, option);
      // Snapshots of the set, its class entries and each subject's packed_index and phenotype,
      // taken before the run and compared with the state afterwards.
      const estimate_set before = *s.set;
      const std::vector<std::uint8_t> classes = class_bytes(*s.set);
      std::vector<int> packed_index, phenotype;
      for (const subject_data& subject : s.data->subject) {
        packed_index.push_back(subject.packed_index);
        phenotype.push_back(subject.phenotype);
      }
      option.permutation = 3;
      option.maximum_LRC_search = test.restarts;
      set_random_seed(61);
      permute(t, *s.data, *s.set, option, 0.0);

      const int H = s.set->haplotype_count;
      // One draw per used subject for the shuffle, H more when initialize is 2, and H per restart;
      // for example, 45 used subjects, H 8, initialize 2 and 2 restarts give 45 + 8 + 16 = 69
      // draws per shuffle, or 207 over the 3 shuffles.
      const long long per_shuffle = s.data->effective_subject_count + (test.initialize == 2 ? H : 0) +
                                    static_cast<long long>(test.restarts) * H;
      // Equal draws show that the run used exactly 3 × per_shuffle numbers, no more and no fewer.
      const double next = random_number();
      EXPECT_EQ(next, number_after(61, 3 * per_shuffle));
      // The option, the class entries, the haplotypes, the genotype table and the subjects must
      // all come back as they were before the run.
      EXPECT_EQ(option.initialize, test.initialize);
      EXPECT_EQ(class_bytes(*s.set), classes);
      EXPECT_EQ(s.set->haplotype, before.haplotype);
      ASSERT_EQ(s.set->genotype_count, before.genotype_count);
      for (int g = 0; g < s.set->genotype_count; g++) {
        EXPECT_EQ(s.set->genotype[g].phenotype, before.genotype[g].phenotype);
        EXPECT_EQ(s.set->genotype[g].subject_count, before.genotype[g].subject_count);
        EXPECT_EQ(s.set->genotype[g].diplotypes, before.genotype[g].diplotypes);
      }
      for (int i = 0; i < s.data->subject_count; i++) {
        EXPECT_EQ(s.data->subject[i].packed_index, packed_index[i]);
        EXPECT_EQ(s.data->subject[i].phenotype, phenotype[i]);
      }
    }
  }
}

TEST(Permutation, ExcludedSubjectsTakeNoPart) {
  // The same cohort with its excluded subjects deleted from the file gives the same shuffles and
  // so the same p-value: only the subjects used are shuffled.
  for (const twin& t : twins) {
    SCOPED_TRACE(t.name);
    cohort c;
    c.subjects = 80;
    c.missing_rate = 0.06;
    c.seed = 27;
    option_data option = quiet_options();
    option.reject_missing = 1;
    solved_cohort full = solve(c, t, option);
    // Without excluded subjects the comparison below would show nothing.
    ASSERT_LT(full.data->effective_subject_count, full.data->subject_count);

    // simulate is seeded by c.seed, so this is the same cohort again; its subjects with a negative
    // packed_index, those left out of the analysis, are deleted and the rest solved afresh.
    solved_cohort kept = solve(c, t, option);
    genotype_data& d = *kept.data;
    std::vector<subject_data> used;
    for (const subject_data& subject : d.subject) {
      if (subject.packed_index >= 0) used.push_back(subject);
    }
    d.subject = used;
    d.subject_count = static_cast<int>(used.size());
    kept.set = all_loci(d);
    capture_stdout([&] { kept.LRC = solve_association(d, *kept.set, option, 1, t.qtl); });
    // Both problems must use the same number of subjects for their shuffles to line up.
    ASSERT_EQ(d.effective_subject_count, full.data->effective_subject_count);

    option.permutation = 15;
    // Same seed and same observed value 0.1: equal p-values show that the excluded subjects drew
    // no numbers and took no place in the shuffle.
    set_random_seed(33);
    const double p_full = permute(t, *full.data, *full.set, option, 0.1);
    set_random_seed(33);
    const double p_kept = permute(t, d, *kept.set, option, 0.1);
    EXPECT_EQ(p_full, p_kept);
    // A p-value strictly inside (0, 1) keeps the equality from being a trivial 0 = 0 or 1 = 1.
    EXPECT_GT(p_full, 0.0);
    EXPECT_LT(p_full, 1.0);
  }
}

TEST(Permutation, ShuffledProblemIsThePackingOfTheShuffledSubjects) {
  // The shuffled set, formed from the analysed set's diplotype lists, must equal what packing the
  // shuffled subjects and enumerating their diplotypes again gives.
  cohort c;
  c.subjects = 70;
  c.missing_rate = 0.08;
  c.seed = 41;
  auto data = simulate(c);
  // Every seventh subject gets the unknown code -1, so shuffles also move unknown phenotypes among
  // subjects.
  for (int i = 0; i < data->subject_count; i += 7) data->subject[i].phenotype = -1;  // unknown codes move too
  option_data option = quiet_options();
  option.reject_missing = 2;
  auto set = all_loci(*data);
  capture_stdout([&] { solve_association(*data, *set, option, 3, false); });

  permutation_problem problem;
  prepare_permutation(*data, *set, false, problem);
  set_random_seed(8);
  int previous_entries = 0;
  int growing = 0;  // shuffles with more entries than the one before
  for (int m = 0; m < 30; m++) {
    // Each iteration shuffles the phenotypes, then rebuilds the problem's set from the analysed
    // set's diplotype lists.
    shuffle_phenotypes(problem);
    rebuild_permuted_set(problem, *set);
    const estimate_set& fast = *problem.set;
    // A packed genotype carries a phenotype, so moving phenotypes can change the number of
    // entries; the check after the loop requires that to happen at least once.
    if (m > 0 && fast.genotype_count > previous_entries) growing++;
    previous_entries = fast.genotype_count;

    // The reference path copies the shuffled subjects and repeats the full packing, enumeration
    // and class assignment with the analysed set's target.
    genotype_data record = problem.permuted;
    auto packed = all_loci(record);
    packed->target_pattern = set->target_pattern;
    packed->target_mask = set->target_mask;
    setup_EM(record, *packed, option.reject_missing);
    combination(*packed);
    all_haplotype(*packed);
    set_diplotype_class(*packed);

    // Counts are asserted before the per-entry loop so neither table is indexed past its end.
    ASSERT_EQ(fast.haplotype, packed->haplotype);
    ASSERT_EQ(fast.genotype_count, packed->genotype_count);
    EXPECT_EQ(fast.diplotype_total, packed->diplotype_total);
    EXPECT_EQ(fast.max_diplotypes, packed->max_diplotypes);
    EXPECT_EQ(fast.inverse_subjects, packed->inverse_subjects);
    EXPECT_EQ(fast.inverse_phenotyped, packed->inverse_phenotyped);
    EXPECT_EQ(problem.permuted.effective_subject_count, record.effective_subject_count);
    EXPECT_EQ(problem.permuted.phenotype_unknown_count, record.phenotype_unknown_count);
    for (int s = 0; s < record.subject_count; s++) {
      EXPECT_EQ(problem.permuted.subject[s].packed_index, record.subject[s].packed_index);
    }
    for (int g = 0; g < fast.genotype_count; g++) {
      const packed_genotype& a = fast.genotype[g];
      const packed_genotype& b = packed->genotype[g];
      ASSERT_EQ(a.low_alleles, b.low_alleles);
      ASSERT_EQ(a.high_alleles, b.high_alleles);
      ASSERT_EQ(a.missing_mask, b.missing_mask);
      ASSERT_EQ(a.double_missing_mask, b.double_missing_mask);
      ASSERT_EQ(a.phenotype, b.phenotype);
      ASSERT_EQ(a.subject_count, b.subject_count);
      ASSERT_EQ(a.diplotype_count, b.diplotype_count);
      ASSERT_EQ(a.member_count, b.member_count);
      for (int k = 0; k < a.member_count; k++) EXPECT_EQ(a.member_haplotypes[k], b.member_haplotypes[k]);
      for (int p = 0; p < a.diplotype_count; p++) {
        EXPECT_EQ(a.diplotypes[p].first, b.diplotypes[p].first);
        EXPECT_EQ(a.diplotypes[p].second, b.diplotypes[p].second);
        EXPECT_EQ(a.classes[p].first_is_target, b.classes[p].first_is_target);
        EXPECT_EQ(a.classes[p].second_is_target, b.classes[p].second_is_target);
      }
      // The shuffled set's class entries are its own, never the analysed set's.
      EXPECT_TRUE(a.classes >= fast.diplotype_class.data() &&
                  a.classes < fast.diplotype_class.data() + fast.diplotype_class.size());
    }
  }
  EXPECT_GT(growing, 0) << "the shuffles must vary in their number of packed genotypes";
}
