// Bootstrap: drawing a sample, the frequency bootstrap and the bootstrap of the association tests.
#include "analysis/resampling_runs.h"
#include "resampling/bootstrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "haplotype/genotype_fixture.h"
#include "numeric/chisq.h"
#include "numeric/random.h"
#include "resampling/resampling_fixture.h"
#include "test_support.h"

using namespace resampling_test;

namespace {
// The value random_number returns after `skipped` numbers of the stream seeded with `seed`.
double number_after(unsigned long seed, long long skipped) {
  // Reseeding restarts the stream, so the result depends only on seed and skipped; the tests
  // compare the number drawn right after a run with this to count the draws that run consumed.
  set_random_seed(seed);
  for (long long i = 0; i < skipped; i++) random_number();
  return random_number();
}

// Compares the packed allele words, the missing masks and the phenotype code only, leaving out
// subject_count and the diplotype lists, so two entries match when they stand for the same
// genotype class whatever their weights.
bool same_words(const packed_genotype& a, const packed_genotype& b) {
  return a.low_alleles == b.low_alleles && a.high_alleles == b.high_alleles && a.missing_mask == b.missing_mask &&
         a.double_missing_mask == b.double_missing_mask && a.phenotype == b.phenotype;
}
}  // namespace

TEST(BootstrapSampling, DrawsUsedSubjectsOnlyAndMergesThemInOrderOfFirstDraw) {
  cohort c;
  c.subjects = 100;
  c.missing_rate = 0.04;
  c.seed = 11;
  auto data = simulate(c);
  option_data option = quiet_options();
  // The cohort has missing genotypes, and with reject_missing set setup_EM leaves some subjects
  // out; the ASSERT below needs that, so that draws landing on excluded subjects are exercised.
  option.reject_missing = 1;
  auto set = all_loci(*data);
  // capture_stdout keeps setup_EM's printing out of the test output.
  capture_stdout([&] { setup_EM(*data, *set, option.reject_missing); });
  combination(*set);
  all_haplotype(*set);
  const int N = data->subject_count;
  const int used = data->effective_subject_count;
  ASSERT_LT(used, N - 3);  // the fixture must exclude some subjects

  genotype_data replicate;
  auto sample = alloc_estimate_set();
  // The replicate and the sample are prepared once here; each bootstrap_sampling call below
  // refills them with a new draw.
  make_bootstrap_replicate(*data, replicate, *set, *sample);

  // The first sample, drawn by hand: l = int(u N), draws of excluded subjects discarded.
  set_random_seed(5);
  std::vector<std::string> expected;
  while (static_cast<int>(expected.size()) < used) {
    // The index is int(u N), clamped to N - 1 in case u N reaches N; for N = 100 and u = 0.437 it
    // gives 43. Draws of subjects without a packed entry are discarded and drawn again, so
    // expected ends with exactly `used` names.
    const int l = std::min(static_cast<int>(random_number() * N), N - 1);
    if (data->subject[l].packed_index >= 0) expected.push_back(data->subject[l].name);
  }
  // The number that follows the hand-drawn sample; if bootstrap_sampling drew more or fewer
  // numbers, the first sample would not end at this point in the stream.
  const double next = random_number();

  // The same seed as the hand draw, so the first of the five samples must repeat it. The later
  // samples reuse the same replicate and sample, which checks that each call resets the counts
  // left by the previous one.
  set_random_seed(5);
  for (int b = 0; b < 5; b++) {
    bootstrap_sampling(*data, replicate, *set, *sample);
    if (b == 0) {
      std::vector<std::string> drawn;
      for (int s = 0; s < replicate.subject_count; s++) drawn.push_back(replicate.subject[s].name);
      EXPECT_EQ(drawn, expected);
      EXPECT_EQ(random_number(), next);  // exactly the draws of the sample were consumed
    }
    ASSERT_EQ(replicate.subject_count, used);
    EXPECT_EQ(replicate.effective_subject_count, used);
    double total = 0.0;
    for (int e = 0; e < sample->genotype_count; e++) total += sample->genotype[e].subject_count;
    // Each drawn subject adds one to the weight of its entry, so repeated draws of one subject
    // raise a weight and the weights always sum to the number of subjects used.
    EXPECT_EQ(total, used);
    int entries_seen = 0;
    for (int s = 0; s < used; s++) {
      const subject_data& subject = replicate.subject[s];
      // The name, without its first character, is read as a 1-based subject number, which gives
      // the subject's source entry in the set.
      const int i = std::stoi(subject.name.substr(1)) - 1;
      const packed_genotype& source_entry = set->genotype[data->subject[i].packed_index];
      ASSERT_GE(subject.packed_index, 0);
      // Entries are numbered in the order of their first draw.
      ASSERT_LE(subject.packed_index, entries_seen);
      if (subject.packed_index == entries_seen) entries_seen++;
      const packed_genotype& entry = sample->genotype[subject.packed_index];
      EXPECT_TRUE(same_words(entry, source_entry));
      // The entry must carry the diplotypes of the source entry it was copied from.
      EXPECT_EQ(entry.diplotypes, source_entry.diplotypes);  // the diplotype lists are shared
      EXPECT_EQ(entry.diplotype_count, source_entry.diplotype_count);
    }
    // Every entry number up to genotype_count is used, and the pairwise check that follows shows
    // that no two entries hold the same class, so equal subjects are always merged.
    EXPECT_EQ(entries_seen, sample->genotype_count);
    for (int e = 0; e < sample->genotype_count; e++) {
      for (int f = e + 1; f < sample->genotype_count; f++) EXPECT_FALSE(same_words(sample->genotype[e], sample->genotype[f]));
    }
  }
}

TEST(BootstrapSampling, NormalisingConstantsFollowTheSample) {
  // A sample holds its own number of subjects without a trait value; the common standard
  // deviation of the QTL model divides by the number of the sample's subjects with one.
  cohort c;
  c.subjects = 60;
  c.seed = 15;
  auto data = simulate(c);
  // Subjects 0, 4, 8 and so on, 15 of the 60, get no trait value, so samples that draw them at
  // different rates differ in their unknown counts.
  for (int i = 0; i < data->subject_count; i += 4) data->subject[i].phenotype = -1;
  auto set = all_loci(*data);
  setup_EM(*data, *set, 0);
  combination(*set);
  all_haplotype(*set);
  genotype_data replicate;
  auto sample = alloc_estimate_set();
  make_bootstrap_replicate(*data, replicate, *set, *sample);
  set_random_seed(9);
  bool differs = false;
  for (int b = 0; b < 10; b++) {
    bootstrap_sampling(*data, replicate, *set, *sample);
    int unknown = 0;
    for (int s = 0; s < replicate.subject_count; s++) unknown += replicate.subject[s].phenotype < 0;
    EXPECT_EQ(replicate.phenotype_unknown_count, unknown);
    // For a sample of 60 subjects with 14 unknown the expected value is 1 / 46; both sides use the
    // same division, so EXPECT_EQ compares them exactly.
    EXPECT_EQ(sample->inverse_phenotyped, 1.0 / (replicate.subject_count - unknown));
    EXPECT_EQ(sample->inverse_subjects, 1.0 / replicate.subject_count);
    // If all ten samples had the source's unknown count, constants copied from the source would
    // pass as well; this flag makes the test require a case that tells the two apart.
    differs = differs || unknown != data->phenotype_unknown_count;
  }
  EXPECT_TRUE(differs) << "the samples must vary in their number of unknown phenotypes";
}

TEST(BootstrapSampling, IdenticalSubjectsShareOneEntry) {
  struct sample_case {
    const char* name;
    std::vector<fixture_subject> subjects;
    std::vector<double> counts;  // subject_count of each entry of any sample
  };
  std::vector<fixture_subject> same, two_phenotypes;
  // Seven subjects with the same genotype; the case name takes the third argument to be the
  // phenotype code, and two_phenotypes splits six subjects into codes 1 and 0.
  add_subjects(same, 7, 1, "0/1 1/1");
  add_subjects(two_phenotypes, 3, 1, "0/1 1/1");
  add_subjects(two_phenotypes, 3, 0, "0/1 1/1");
  const std::vector<sample_case> cases = {
      {"seven copies of one subject", same, {7.0}},
      {"one genotype, two phenotype codes", two_phenotypes, {}},
  };
  for (const sample_case& test : cases) {
    SCOPED_TRACE(test.name);
    auto data = make_genotypes(test.subjects);
    auto set = all_loci(*data);
    setup_EM(*data, *set, 0);
    combination(*set);
    all_haplotype(*set);
    genotype_data replicate;
    auto sample = alloc_estimate_set();
    make_bootstrap_replicate(*data, replicate, *set, *sample);
    set_random_seed(3);
    for (int b = 0; b < 20; b++) {
      bootstrap_sampling(*data, replicate, *set, *sample);
      // With one phenotype code every sample merges into a single entry of weight 7; with two
      // codes the weights depend on the draw, so they are checked against the sample itself.
      if (!test.counts.empty()) {
        ASSERT_EQ(sample->genotype_count, 1);
        EXPECT_EQ(sample->genotype[0].subject_count, test.counts[0]);
      } else {
        // Equal genotypes with different phenotype codes stay apart.
        ASSERT_LE(sample->genotype_count, 2);
        double affected = 0.0;
        for (const subject_data& s : replicate.subject) affected += s.phenotype == 1;
        for (int e = 0; e < sample->genotype_count; e++) {
          const packed_genotype& g = sample->genotype[e];
          // Entries with code 1 weigh as many as the affected subjects drawn, the rest weigh 6
          // minus that; drawing 4 affected subjects gives weights 4 and 2.
          EXPECT_EQ(g.subject_count, g.phenotype == 1 ? affected : 6.0 - affected);
        }
      }
    }
  }
}

TEST(BootstrapStandardError, FollowsTheSumsAndIsUndefinedForOneSample) {
  struct se_case {
    double sum, square_sum;
    int samples;
    double expected;
  };
  // The variance is (square_sum - sum² / n) / (n - 1): for 0.2 and 0.4 it is (0.2 - 0.36 / 2) / 1
  // = 0.02, and for 0.1 to 0.4 it is (0.3 - 1 / 4) / 3 = 0.05 / 3. In the third case 0.27 - 0.81 /
  // 3 is zero up to rounding, and the result must still not be negative.
  const std::vector<se_case> cases = {
      {0.6, 0.2, 2, std::sqrt(0.02)},          // values 0.2 and 0.4
      {1.0, 0.3, 4, std::sqrt(0.05 / 3.0)},    // values 0.1, 0.2, 0.3, 0.4
      {0.9, 0.27, 3, 0.0},                     // three equal values: V rounds to about 0, never below
  };
  for (const se_case& c : cases) {
    EXPECT_NEAR(bootstrap_standard_error(c.sum, c.square_sum, c.samples), c.expected, 1e-9);
    EXPECT_GE(bootstrap_standard_error(c.sum, c.square_sum, c.samples), 0.0);
  }
  // With one sample n - 1 is zero, and the error is NaN rather than 0.
  EXPECT_TRUE(std::isnan(bootstrap_standard_error(0.3, 0.09, 1)));
}

TEST(FrequencyBootstrap, OneSampleReportsItsEstimateWithoutAStandardError) {
  cohort c;
  c.subjects = 60;
  c.seed = 4;
  auto data = simulate(c);
  option_data option = quiet_options();
  auto set = solved_frequencies(*data, option);

  // The single sample's own estimate, computed outside the bootstrap.
  set_random_seed(21);
  // With seed 21 the bootstrap's single sample is the sample drawn here, so EM on it gives the
  // estimate the report must print.
  genotype_data replicate;
  auto sample = alloc_estimate_set();
  make_bootstrap_replicate(*data, replicate, *set, *sample);
  bootstrap_sampling(*data, replicate, *set, *sample);
  std::vector<double> old_step, estimate, work;
  EM_iteration(*sample, option, old_step, estimate, work, 0);
  std::vector<double> expected;
  for (double f : estimate) {
    // Frequencies under 0.00005 are dropped and the rest rounded to four decimals, as the p_boot
    // column shows them; 0.123456 becomes 0.1235. Sorting in descending order matches the report's
    // row order.
    if (f >= 0.00005) expected.push_back(std::round(f * 1e4) / 1e4);
  }
  std::sort(expected.rbegin(), expected.rend());

  option.bootstrap = 1;
  set_random_seed(21);
  const std::string out = capture_stdout([&] { bootstrap_for_haplotype(*data, *set, option); });
  EXPECT_NE(out.find("\nBootstrap calculation : number of samples = 1\n$$$ A standard error needs at least 2 "
                     "bootstrap samples; with 1 sample it is not defined and is printed as nan.\n"),
            std::string::npos);
  const auto rows = lines_after(out, "     No       p  p_boot      SE sum p_boot  haplotype");
  // The report has one row for each kept haplotype and a Total line after them.
  ASSERT_EQ(rows.size(), expected.size() + 1);  // the rows and the Total line
  for (std::size_t i = 0; i < expected.size(); i++) {
    const auto v = numbers(rows[i]);
    ASSERT_EQ(v.size(), 5u) << rows[i];
    // Column 2 is p_boot, which must equal the single sample's estimate; column 3, the SE, must be
    // NaN.
    EXPECT_DOUBLE_EQ(v[2], expected[i]) << rows[i];
    EXPECT_TRUE(std::isnan(v[3])) << rows[i];
  }
}

TEST(FrequencyBootstrap, LeavesTheSourceAsItWasAndConsumesTheDrawsThenTheRandomStarts) {
  struct consumption_case {
    int initialize;
    int restarts;
  };
  const std::vector<consumption_case> cases = {{0, 0}, {1, 2}, {2, 0}, {2, 3}};
  cohort c;
  c.subjects = 50;
  c.seed = 8;
  auto data = simulate(c);
  for (const consumption_case& test : cases) {
    SCOPED_TRACE("initialize " + std::to_string(test.initialize) + ", restarts " + std::to_string(test.restarts));
    option_data option = quiet_options();
    option.initialize = test.initialize;
    // Each case rebuilds the source from the same seed, so all four start from the same estimate.
    set_random_seed(2);
    auto set = solved_frequencies(*data, option);
    const estimate_set before = *set;
    option.maximum_LRC_search = test.restarts;
    option.bootstrap = 4;
    option.extra_message = 1;
    set_random_seed(99);
    const std::string out = capture_stdout([&] { bootstrap_for_haplotype(*data, *set, option); });

    const int H = set->haplotype_count;
    // Each sample draws one number per used subject, H more when initialize is 2, and H for each
    // restart; with 50 subjects, H = 8, initialize 2 and 3 restarts that is 50 + 8 + 24 = 82, or
    // 328 for the four samples.
    const long long per_sample = data->effective_subject_count + (test.initialize == 2 ? H : 0) +
                                 static_cast<long long>(test.restarts) * H;
    const double next = random_number();
    EXPECT_EQ(next, number_after(99, 4 * per_sample));
    // The bootstrap may change the initialisation while it runs, but the caller's option must come
    // back unchanged.
    EXPECT_EQ(option.initialize, test.initialize);
    // The frequencies, order, allele frequencies and entries of the source must be as they were
    // before the run.
    EXPECT_EQ(set->frequency, before.frequency);
    EXPECT_EQ(set->order, before.order);
    EXPECT_EQ(set->allele_frequency, before.allele_frequency);
    EXPECT_EQ(set->nonzero_count, before.nonzero_count);
    ASSERT_EQ(set->genotype_count, before.genotype_count);
    for (int g = 0; g < set->genotype_count; g++) {
      EXPECT_TRUE(same_words(set->genotype[g], before.genotype[g]));
      EXPECT_EQ(set->genotype[g].subject_count, before.genotype[g].subject_count);
    }
    // The extra output numbers the samples from 0.
    for (int b = 0; b < 4; b++) EXPECT_NE(out.find("Bootstrap No.     " + std::to_string(b) + "\n"), std::string::npos);
    // With four samples the numbers run from 0 to 3, so a number 4 would show an extra sample or a
    // numbering from 1.
    EXPECT_EQ(out.find("Bootstrap No.     4"), std::string::npos);
  }
}

TEST(FrequencyBootstrap, StandardErrorsShrinkAsTheCohortGrows) {
  // The standard error of a frequency falls as 1 / sqrt(N): sixteen times the subjects, about a
  // quarter of the error.
  auto top_errors = [](int subjects) {
    cohort c;
    c.subjects = subjects;
    c.seed = 31;
    auto data = simulate(c);
    option_data option = quiet_options();
    auto set = solved_frequencies(*data, option);
    option.bootstrap = 40;
    set_random_seed(17);
    const std::string out = capture_stdout([&] { bootstrap_for_haplotype(*data, *set, option); });
    const auto rows = lines_after(out, "     No       p  p_boot      SE sum p_boot  haplotype");
    std::vector<double> errors;
    // Column 3 of the first three rows is the standard error of the most frequent haplotypes.
    for (std::size_t i = 0; i < 3 && i < rows.size(); i++) errors.push_back(numbers(rows[i])[3]);
    return errors;
  };
  const auto small = top_errors(100);
  const auto large = top_errors(1600);
  ASSERT_EQ(small.size(), 3u);
  ASSERT_EQ(large.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_GT(large[i], 0.0);
    // The expected ratio is one quarter; bounds of 0.1 and 0.5 leave room for the noise of 40
    // samples.
    EXPECT_LT(large[i], 0.5 * small[i]) << "row " << i + 1;
    EXPECT_GT(large[i], 0.1 * small[i]) << "row " << i + 1;
  }
}

namespace {
// model is the mode code passed to solve_association, and restarts becomes maximum_LRC_search for
// the bootstrap.
struct association_case {
  const char* name;
  bool qtl;
  int model;
  int restarts;
};

struct association_run {
  std::string out;
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
};

// Builds a cohort, solves the association and runs the matching bootstrap. For QTL cases every
// subject's phenotype code is set to 1 before solving. The option is taken by reference so the
// caller's sample count and level apply, and the returned run keeps the data and the set alive
// with the output.
association_run run_association_bootstrap(const cohort& c, const association_case& test, option_data& option) {
  association_run run;
  run.data = simulate(c);
  run.set = all_loci(*run.data);
  for (subject_data& s : run.data->subject) {
    if (test.qtl) s.phenotype = 1;
  }
  solve_association(*run.data, *run.set, option, test.model, test.qtl);
  option.maximum_LRC_search = test.restarts;
  run.out = capture_stdout([&] {
    if (test.qtl) {
      bootstrap_with_QTL(*run.data, *run.set, option);
    } else {
      bootstrap_with_penetrance(*run.data, *run.set, option);
    }
  });
  return run;
}
}  // namespace

TEST(AssociationBootstrap, GivesTheSetItsOwnClassesBackAndLeavesItsEstimate) {
  const std::vector<association_case> cases = {
      {"case-control, dominant", false, 1, 0},
      {"case-control, genotype, restarts", false, 3, 2},
      {"QTL, recessive", true, 2, 0},
      {"QTL, over dominant, restarts", true, 4, 1},
  };
  for (const association_case& test : cases) {
    SCOPED_TRACE(test.name);
    cohort c;
    c.subjects = 80;
    c.risk[1] = 0.7;
    c.qtl_effect = 1.0;
    c.seed = 5;
    auto data = simulate(c);
    if (test.qtl) {
      for (subject_data& s : data->subject) s.phenotype = 1;
    }
    option_data option = quiet_options();
    auto set = all_loci(*data);
    solve_association(*data, *set, option, test.model, test.qtl);
    // The class bytes and the copied set are compared after the run: the bootstrap must hand back
    // the set's own classes, estimates, penetrances, QTL means and sigma, and its entry weights.
    const std::vector<std::uint8_t> classes = class_bytes(*set);
    const estimate_set before = *set;
    option.bootstrap = 3;
    option.maximum_LRC_search = test.restarts;
    set_random_seed(12);
    capture_stdout([&] {
      if (test.qtl) {
        bootstrap_with_QTL(*data, *set, option);
      } else {
        bootstrap_with_penetrance(*data, *set, option);
      }
    });
    EXPECT_EQ(class_bytes(*set), classes);
    EXPECT_EQ(set->frequency, before.frequency);
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(set->penetrance[k], before.penetrance[k]);
      EXPECT_EQ(set->qtl.mean[k], before.qtl.mean[k]);
    }
    EXPECT_EQ(set->qtl.sigma, before.qtl.sigma);
    // The bootstrap must also leave option.initialize at 0 after the run.
    EXPECT_EQ(option.initialize, 0);
    for (int g = 0; g < set->genotype_count; g++) {
      EXPECT_EQ(set->genotype[g].subject_count, before.genotype[g].subject_count);
    }
  }
}

TEST(AssociationBootstrap, SummaryPValuesUseTheTestsDegreesOfFreedom) {
  // Case-control: the degrees of freedom of the mode; QTL: always 1.
  struct df_case {
    association_case test;
    long long df;
  };
  const std::vector<df_case> cases = {
      {{"case-control, dominant", false, 1, 0}, 1},
      {{"case-control, genotype", false, 3, 0}, 2},
      {{"QTL, genotype", true, 3, 0}, 1},
  };
  for (const df_case& dc : cases) {
    SCOPED_TRACE(dc.test.name);
    cohort c;
    c.subjects = 120;
    c.seed = 9;
    option_data option = quiet_options();
    option.bootstrap = 8;
    set_random_seed(44);
    association_run run = run_association_bootstrap(c, dc.test, option);
    const auto statistic = lines_after(run.out, "                          average         SE average-SE average+SE");
    ASSERT_EQ(statistic.size(), 2u) << run.out;
    const auto s = numbers(statistic[0]);
    const auto p = numbers(statistic[1]);
    ASSERT_EQ(s.size(), 4u);
    ASSERT_EQ(p.size(), 3u);
    // The lower bound is clipped at zero: an average of 1.2 with an SE of 1.5 prints 0.
    EXPECT_NEAR(s[2], std::max(0.0, s[0] - s[1]), 2e-4);
    EXPECT_NEAR(s[3], s[0] + s[1], 2e-4);
    const double values[3] = {s[0], s[2], s[3]};
    for (int i = 0; i < 3; i++) {
      const double q = calc_p_value_by_chi_square(dc.df, values[i]);
      // Each printed p-value is the chi-square tail at the test's degrees of freedom; the
      // tolerance is relative, plus a small floor, because the printed values are rounded.
      EXPECT_NEAR(p[i], q, 2e-3 * q + 1e-4) << statistic[1];
    }
    const double other = calc_p_value_by_chi_square(dc.df == 1 ? 2 : 1, s[0]);
    // The other degrees of freedom must give a p-value at least 0.01 away, or this test could not
    // notice the wrong degrees of freedom.
    EXPECT_GT(std::fabs(p[0] - other), 0.01) << "the fixture must tell the degrees of freedom apart";
  }
}

TEST(AssociationBootstrap, TypeIIErrorCountsTheSamplesThatDoNotReachTheLevel) {
  struct level_case {
    double level;
    const char* expected;
  };
  // A strong effect: every sample rejects at any level above 0, none at level 0.
  const std::vector<level_case> cases = {
      {0.0, "typeII error by bootstrap sampling =  1.0000 (significance level =  0.0000)"},
      {0.05, "typeII error by bootstrap sampling =  0.0000 (significance level =  0.0500)"},
      {1.0, "typeII error by bootstrap sampling =  0.0000 (significance level =  1.0000)"},
  };
  // No p-value is below 0, so at level 0 all five samples fail to reject and the type II error is
  // 1; the strong effect makes every sample reject at 0.05 and at 1.
  for (const level_case& test : cases) {
    cohort c;
    c.subjects = 300;
    c.risk[0] = 0.1;
    c.risk[1] = 0.9;
    c.seed = 6;
    option_data option = quiet_options();
    option.bootstrap = 5;
    option.significance_level = test.level;
    set_random_seed(8);
    association_run run = run_association_bootstrap(c, {"case-control", false, 1, 0}, option);
    EXPECT_NE(run.out.find(test.expected), std::string::npos) << run.out;
  }
}

TEST(AssociationBootstrap, OneSampleShowsItsEstimateAndNoSpread) {
  cohort c;
  c.subjects = 90;
  c.risk[1] = 0.6;
  c.seed = 13;
  option_data option = quiet_options();
  option.bootstrap = 1;
  option.extra_message = 1;
  set_random_seed(70);
  association_run run = run_association_bootstrap(c, {"case-control, dominant", false, 1, 0}, option);
  const std::string& out = run.out;
  // The sample's penetrances (extra output) are the averages of the table.
  const auto sample = lines_after(out, "Bootstrap No.     0");
  ASSERT_GE(sample.size(), 6u);
  const double q0 = numbers(sample[3])[0];
  const double q1 = numbers(sample[4])[0];
  const auto table = lines_after(out, "                        estimated    average         SE");
  ASSERT_EQ(table.size(), 2u);
  // The table lists the target class first, so its first row is checked against q1.
  EXPECT_NEAR(numbers(table[0])[1], q1, 1e-4);  // target class first
  EXPECT_NEAR(numbers(table[1])[1], q0, 1e-4);
  EXPECT_TRUE(std::isnan(numbers(table[0])[2]));
  EXPECT_NE(out.find("$$$ A standard error needs at least 2 bootstrap samples"), std::string::npos);
  EXPECT_NE(out.find("  p_value              "), std::string::npos);
  const auto statistic = lines_after(out, "                          average         SE average-SE average+SE");
  ASSERT_EQ(statistic.size(), 2u);
  const auto s = numbers(statistic[0]);
  EXPECT_FALSE(std::isnan(s[0]));
  // With one sample the statistic's SE and both bounds are NaN, while its average stays a number.
  EXPECT_TRUE(std::isnan(s[1]) && std::isnan(s[2]) && std::isnan(s[3])) << statistic[0];
  const auto p = numbers(statistic[1]);
  EXPECT_FALSE(std::isnan(p[0]));
  // Only the p-value of the average is defined; the p-values of the two bounds are NaN.
  EXPECT_TRUE(std::isnan(p[1]) && std::isnan(p[2])) << statistic[1];
}
