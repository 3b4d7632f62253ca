/*
 * Checks fit_haplotype_regression three ways: against reference fixtures written by R scripts, on
 * synthetic two-SNP studies drawn with fixed seeds, and against the program's own
 * quantitative-trait run. For a fixture case, read_reference loads the expected numbers, load_case
 * builds a regression_input through the program's haplotype enumeration, and apply_settings copies
 * link, coding and target from the reference before the fit. The synthetic tests all start from
 * binary_study, change one thing, and check the status, message, notes or estimates. Fixed seeds
 * keep every drawn study identical across runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "haplotype/combination.h"
#include "haplotype/genotype_fixture.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "input/covariate.h"
#include "model/regression.h"
#include "test_support.h"

namespace {

// Each case name is joined to this directory and then to one of the suffixes .expected.txt,
// .data.txt or .cov.txt.
const std::string fixture_dir = std::string(HAPLOTRAIT_TEST_DATA) + "/regression/";

// A reference case written by tests/tools/make_regression_fixtures.R.
struct reference_case {
  // Any line whose key is not one of the result keys lands here with only its first value word, so
  // a setting value cannot hold a blank; apply_settings reads link, coding, frequency_min,
  // keep_rare and target from it.
  std::map<std::string, std::string> setting;
  struct term {
    double beta;
    double se; // NaN when the reference has none
  };
  // Keyed by the term name as the fit prints it, so terms are matched by name and not by order.
  std::map<std::string, term> term;
  double loglik = 0;
  double loglik_null = 0;
  double lrt = 0;
  int lrt_df = 0;
  // Keyed by haplotype text; haplotype_index turns the text into the fit's index.
  std::map<std::string, double> frequency;
  std::map<std::string, double> frequency_se;
};

// Each line starts with a key word. A missing file is recorded as a test failure, but an empty
// reference_case is still returned.
reference_case read_reference(const std::string& name) {
  reference_case ref;
  std::ifstream in(fixture_dir + name + ".expected.txt");
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "term") {
      // The name may hold blanks ("CT (1 copy)"): the last two words are the numbers.
      std::vector<std::string> rest;
      std::string w;
      while (words >> w) rest.push_back(w);
      // Example: "term CT (1 copy) 0.42 0.1" gives rest = {CT, (1, copy), 0.42, 0.1}. k runs over
      // 1 and 2, which joins the name to "CT (1 copy)". Beta is 0.42 and se is 0.1.
      std::string term_name = rest[0];
      for (std::size_t k = 1; k + 2 < rest.size(); k++) term_name += " " + rest[k];
      const std::string se = rest[rest.size() - 1];
      // An "NA" standard error becomes NaN, and the comparison loop then skips it.
      ref.term[term_name] = {std::stod(rest[rest.size() - 2]), se == "NA" ? NAN : std::stod(se)};
    } else if (key == "loglik") {
      words >> ref.loglik;
    } else if (key == "loglik_null") {
      words >> ref.loglik_null;
    } else if (key == "lrt") {
      // The line carries the statistic first and then its degrees of freedom.
      words >> ref.lrt >> ref.lrt_df;
    } else if (key == "frequency_se") {
      std::string haplotype;
      double se;
      words >> haplotype >> se;
      ref.frequency_se[haplotype] = se;
    } else if (key == "frequency") {
      std::string haplotype;
      double p;
      words >> haplotype >> p;
      ref.frequency[haplotype] = p;
    } else {
      std::string value;
      words >> value;
      ref.setting[key] = value;
    }
  }
  return ref;
}

// The program's own enumeration of the compatible pairs (setup_EM, combination, all_haplotype)
// over the fixture's genotypes, read back through regression_input_from_set.
struct loaded_case {
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
  regression_input input;
};

// The first line lists one "allele/allele" word per locus after two header words. Every later line
// is an id, the trait value, and then the genotype words, rejoined with single blanks.
loaded_case load_case(const std::string& name) {
  loaded_case c;
  std::ifstream in(fixture_dir + name + ".data.txt");
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  std::getline(in, line);
  std::vector<std::pair<std::string, std::string>> allele_names;
  {
    std::istringstream words(line);
    std::string w;
    words >> w >> w; // "# alleles"
    while (words >> w) allele_names.push_back({w.substr(0, w.find('/')), w.substr(w.find('/') + 1)});
  }
  std::vector<fixture_subject> subjects;
  std::vector<std::string> ids;
  std::vector<double> trait;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string id, genotypes, w;
    double y;
    words >> id >> y;
    while (words >> w) genotypes += (genotypes.empty() ? "" : " ") + w;
    subjects.push_back({1, genotypes});
    ids.push_back(id);
    trait.push_back(y);
  }
  c.data = make_genotypes(subjects, allele_names);
  // Names are cut to 10 characters and later written into the program's genotype file. Covariate
  // matching below still uses the full ids.
  for (std::size_t i = 0; i < ids.size(); i++) c.data->subject[i].name = ids[i].substr(0, 10);
  c.set = alloc_estimate_set();
  // The set covers every locus in file order and starts from each locus's major allele frequency.
  c.set->locus_count = c.data->locus_count;
  for (int j = 0; j < c.data->locus_count; j++) {
    c.set->locus.push_back(j);
    c.set->allele_frequency.push_back(c.data->locus[j].major_allele_frequency);
  }
  // setup_EM's printed output is captured and discarded. regression_input_from_set reads the set
  // only after these three calls have run.
  capture_stdout([&] { setup_EM(*c.data, *c.set, 0); });
  combination(*c.set);
  all_haplotype(*c.set);
  c.input = regression_input_from_set(*c.data, *c.set);
  // The trait values replace y in file order, which is the order in which subjects were added.
  c.input.y = trait;

  std::ifstream cov(fixture_dir + name + ".cov.txt");
  // Covariates are optional: only cases that have a .cov.txt file get covariate rows and usable
  // flags.
  if (cov.good()) {
    covariate_table table;
    EXPECT_EQ(read_covariate_file(fixture_dir + name + ".cov.txt", table), 0);
    // Rows are matched by subject id, so the covariate file's row order need not follow the data
    // file.
    const covariate_match match = match_covariates(table, ids);
    c.input.covariate = match.row;
    c.input.covariate_usable = match.usable;
    c.input.covariate_name = table.column;
  }
  return c;
}

// Linear search over the names. On a miss it records a non-fatal failure and returns -1.
int haplotype_index(const regression_input& input, const std::string& text) {
  for (int h = 0; h < input.haplotype_count; h++)
    if (input.haplotype_name[h] == text) return h;
  ADD_FAILURE() << "no haplotype " << text;
  return -1;
}

// Any link other than "logistic" becomes identity. An unknown coding makes map::at throw, which
// fails the test.
void apply_settings(const reference_case& ref, regression_input& input) {
  input.link = ref.setting.at("link") == "logistic" ? regression_link::logistic : regression_link::identity;
  const std::string coding = ref.setting.at("coding");
  const std::map<std::string, haplotype_coding> codings = {{"additive", haplotype_coding::additive},
                                                           {"dominant", haplotype_coding::dominant},
                                                           {"recessive", haplotype_coding::recessive},
                                                           {"genotype", haplotype_coding::genotype},
                                                           {"over_dominant", haplotype_coding::over_dominant}};
  input.coding = codings.at(coding);
  input.frequency_min = std::stod(ref.setting.at("frequency_min"));
  input.keep_rare = ref.setting.at("keep_rare") == "1";
  // Additive coding needs no target. The other codings read a comma-separated list, so "AT,GT"
  // becomes the indices of AT and GT.
  if (input.coding != haplotype_coding::additive) {
    input.target_name = ref.setting.at("target");
    std::stringstream list(input.target_name);
    std::string text;
    while (std::getline(list, text, ',')) input.target.push_back(haplotype_index(input, text));
  }
}

// The denominator is held at 1e-12 or above, so an expected 0 does not divide by zero. Example:
// actual 1.001 against expected 1 gives 1e-3.
double relative_difference(double actual, double expected) {
  return std::fabs(actual - expected) / std::max(std::fabs(expected), 1e-12);
}

// Coefficients, standard errors, likelihoods and frequencies against haplo.glm (or, for the modes
// haplo.glm lacks, a direct maximisation of the same likelihood in R), on simulated data and on
// eight SNPs of 1000 Genomes chromosome 20, both links, with and without covariates (numeric and
// categorical, read through the covariate reader), with missing genotypes in one case.
TEST(HaplotypeRegression, AgreesWithHaploGlmReferences) {
  const char* cases[] = {"sim_binary",       "sim_quantitative_cov",           "g1k_binary_cov",
                         "g1k_quantitative", "g1k_dominant_cov",               "g1k_recessive_quantitative_cov",
                         "g1k_genotype_cov", "g1k_over_dominant_quantitative"};
  // Running maxima over all cases, printed at the end to show the margin under the 1e-3 limit.
  double worst_beta = 0;
  double worst_se = 0;
  double worst_frequency_se = 0;
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    const reference_case ref = read_reference(name);
    loaded_case c = load_case(name);
    apply_settings(ref, c.input);
    const regression_result fit = fit_haplotype_regression(c.input, regression_settings{});
    // An ASSERT failure returns from the whole test, so the cases after the failing one are not
    // checked.
    ASSERT_EQ(fit.status, regression_status::ok) << fit.message;
    EXPECT_TRUE(fit.note.empty());
    ASSERT_EQ(fit.term.size(), ref.term.size());
    for (const regression_term& term : fit.term) {
      SCOPED_TRACE(term.name);
      ASSERT_TRUE(ref.term.count(term.name));
      const auto& expected = ref.term.at(term.name);
      const double beta_difference = relative_difference(term.beta, expected.beta);
      EXPECT_LT(beta_difference, 1e-3) << term.beta << " against " << expected.beta;
      worst_beta = std::max(worst_beta, beta_difference);
      // Terms whose reference has no standard error are compared on beta only.
      if (!std::isnan(expected.se)) {
        const double se_difference = relative_difference(term.se, expected.se);
        EXPECT_LT(se_difference, 1e-3) << term.se << " against " << expected.se;
        worst_se = std::max(worst_se, se_difference);
      }
    }
    EXPECT_NEAR(fit.loglik, ref.loglik, 1e-4);
    EXPECT_NEAR(fit.loglik_null, ref.loglik_null, 1e-4);
    // The LRT tolerance is twice that of each log-likelihood.
    EXPECT_NEAR(fit.lrt, ref.lrt, 2e-4);
    EXPECT_EQ(fit.lrt_df, ref.lrt_df);
    for (const auto& [text, p] : ref.frequency) EXPECT_NEAR(fit.frequency[haplotype_index(c.input, text)], p, 1e-5) << text;
    for (const auto& [text, se] : ref.frequency_se) {
      const double difference = relative_difference(fit.frequency_se[haplotype_index(c.input, text)], se);
      EXPECT_LT(difference, 1e-3) << text;
      worst_frequency_se = std::max(worst_frequency_se, difference);
    }
    // In every fixture case, all subjects are expected to be used.
    EXPECT_EQ(fit.subjects_used, static_cast<int>(c.input.y.size()));
  }
  std::printf("largest relative difference from the references: coefficients %.2e, standard errors %.2e, "
              "frequency standard errors %.2e\n", worst_beta, worst_se, worst_frequency_se);
}

}  // namespace

namespace {

// Two SNPs, haplotypes AC, AT, GC, GT (indices 0-3); subjects drawn with a fixed seed from
// frequencies without GT's partner... every genotype written with all its compatible pairs.
struct small_study {
  regression_input input;
  // Holds the simulated count of GT copies, not a count inferred from the genotype, so traits
  // follow the true haplotypes.
  std::vector<int> copies_of_3; // copies of GT per subject, to build traits
};

// The haplotype index's high bit is the first locus (A 0, G 1) and its low bit the second (C 0, T
// 1). Frequencies are weights over AC, AT, GC and GT, and each subject's two haplotypes are drawn
// independently.
small_study make_small_study(int subjects, unsigned seed, const std::vector<double>& frequency) {
  small_study study;
  regression_input& in = study.input;
  in.haplotype_count = 4;
  in.haplotype_name = {"AC", "AT", "GC", "GT"};
  // Distinct genotypes: the 9 two-locus genotypes; only the double heterozygote has two phases.
  std::map<std::pair<int, int>, int> genotype_of_pair;
  for (int a = 0; a < 4; a++)
    for (int b = a; b < 4; b++) {
      // The genotype index is 3 times the G count plus the T count. Example: AC/GT (0,3) gives
      // 1*3+1 = 4, and AT/GC (1,2) also gives 4. These are the two phases of the double
      // heterozygote.
      const int first_locus = (a >> 1) + (b >> 1);
      const int second_locus = (a & 1) + (b & 1);
      const int g = first_locus * 3 + second_locus;
      genotype_of_pair[{a, b}] = g;
    }
  in.genotype_pairs.assign(9, {});
  // The map iterates in sorted key order, so each genotype's pairs are listed with a <= b.
  for (const auto& [pair, g] : genotype_of_pair) in.genotype_pairs[g].push_back(pair);
  std::mt19937 random(seed);
  std::discrete_distribution<int> draw(frequency.begin(), frequency.end());
  for (int i = 0; i < subjects; i++) {
    int a = draw(random);
    int b = draw(random);
    // Map keys all have a <= b. Without the swap, operator[] would insert a new key and silently
    // give genotype 0.
    if (a > b) std::swap(a, b);
    in.subject_genotype.push_back(genotype_of_pair[{a, b}]);
    study.copies_of_3.push_back((a == 3) + (b == 3));
  }
  return study;
}

// A standard normal vector from its own seed, independent of the genotype draws.
std::vector<double> normal_values(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal;
  std::vector<double> v(n);
  for (double& x : v) x = normal(random);
  return v;
}

// A binary trait raised by GT and by one covariate.
small_study binary_study() {
  // 300 subjects drawn with seed 7. The weights are 0.4, 0.2, 0.15 and 0.25 for AC, AT, GC and GT.
  small_study study = make_small_study(300, 7, {0.4, 0.2, 0.15, 0.25});
  const std::vector<double> x = normal_values(300, 8);
  std::mt19937 random(9);
  std::uniform_real_distribution<double> uniform;
  for (int i = 0; i < 300; i++) {
    // A logistic model with intercept -0.5, 0.8 per GT copy and 0.5 per unit of x. Example: one
    // copy and x = 0 give eta 0.3 and p about 0.574.
    const double eta = -0.5 + 0.8 * study.copies_of_3[i] + 0.5 * x[i];
    // y is 1 when a uniform draw falls below p, using a third seed.
    study.input.y.push_back(uniform(random) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0);
    study.input.covariate.push_back({x[i]});
  }
  study.input.covariate_name = {"x"};
  study.input.coding = haplotype_coding::dominant;
  study.input.target = {3};
  study.input.target_name = "GT";
  return study;
}

// The returned pointer points into fit.term, so it is valid only while fit lives. It is nullptr
// when no term has the name.
const regression_term* find_term(const regression_result& fit, const std::string& name) {
  for (const regression_term& term : fit.term)
    if (term.name == name) return &term;
  return nullptr;
}

void expect_no_nan(const regression_result& fit) {
  for (const regression_term& term : fit.term) {
    EXPECT_FALSE(std::isnan(term.beta) || std::isnan(term.se) || std::isnan(term.p_value)) << term.name;
  }
  EXPECT_FALSE(std::isnan(fit.loglik) || std::isnan(fit.lrt) || std::isnan(fit.lrt_p));
}

// Data that cannot give an estimate end with a status and a message, not with numbers.
TEST(HaplotypeRegression, RefusesDataWithoutEstimates) {
  // Each change is a capture-free lambda converted to a function pointer and applied to a fresh
  // study.
  struct refusal_case {
    const char* what;
    void (*change)(regression_input&);
    regression_status status;
    const char* message_start;
  };
  const refusal_case cases[] = {
      {"covariate separates the trait",
       [](regression_input& in) {
         // y becomes the sign of the covariate, so the covariate alone predicts the trait
         // perfectly.
         for (std::size_t i = 0; i < in.y.size(); i++) in.y[i] = in.covariate[i][0] > 0 ? 1 : 0;
       },
       regression_status::separation, "The covariates alone separate"},
      {"target haplotype separates the trait",
       [](regression_input& in) {
         // change receives only the input, so the study is rebuilt; the same seeds give the same
         // copies_of_3.
         small_study again = binary_study();
         for (std::size_t i = 0; i < in.y.size(); i++) in.y[i] = again.copies_of_3[i] > 0 ? 1 : 0;
       },
       regression_status::separation, "The haplotype terms and covariates separate"},
      {"one trait value", [](regression_input& in) { std::fill(in.y.begin(), in.y.end(), 1.0); },
       regression_status::degenerate, "The trait takes one value, 1, in all 300 subjects used"},
      {"binary trait coded 1/2", [](regression_input& in) { in.y[5] = 2; }, regression_status::bad_input,
       "A binary trait must be coded 0 or 1."},
      {"no covariates usable", [](regression_input& in) { in.covariate_usable.assign(in.y.size(), 0); },
       regression_status::degenerate, "Fewer than two subjects"},
      {"pair names no haplotype", [](regression_input& in) { in.genotype_pairs[0].push_back({0, 4}); },
       regression_status::bad_input, "A haplotype pair names no possible haplotype."},
      {"empty target group", [](regression_input& in) { in.target.clear(); }, regression_status::bad_input,
       "The target group of haplotypes is empty."},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    small_study study = binary_study();
    c.change(study.input);
    const regression_result fit = fit_haplotype_regression(study.input, regression_settings{});
    EXPECT_EQ(fit.status, c.status) << regression_status_name(fit.status) << ": " << fit.message;
    // rfind from position 0 returns 0 only when the message starts with the expected prefix.
    EXPECT_EQ(fit.message.rfind(c.message_start, 0), 0u) << fit.message;
  }
}

// An EM stopped by its iteration limit says so and keeps its last estimates, which are usable
// numbers short of the maximum.
TEST(HaplotypeRegression, IterationLimitIsReported) {
  const small_study study = binary_study();
  const regression_result converged = fit_haplotype_regression(study.input, regression_settings{});
  ASSERT_EQ(converged.status, regression_status::ok);
  // More than 3 iterations are needed to converge, so a limit of 2 is sure to stop the EM early.
  EXPECT_GT(converged.iterations, 3);
  regression_settings short_run;
  short_run.max_iterations = 2;
  const regression_result stopped = fit_haplotype_regression(study.input, short_run);
  EXPECT_EQ(stopped.status, regression_status::not_converged);
  EXPECT_EQ(stopped.message, "The EM reached its iteration limit before the log-likelihood settled.");
  EXPECT_EQ(stopped.iterations, 2);
  expect_no_nan(stopped);
  // The stopped likelihood must lie strictly between the null fit and the converged fit.
  EXPECT_LT(stopped.loglik, converged.loglik);
  EXPECT_GT(stopped.loglik, converged.loglik_null);
}

// Terms that cannot be estimated are named and left out; the rest of the fit is the fit without them.
TEST(HaplotypeRegression, LeavesOutTermsThatCannotBeEstimated) {
  const small_study base = binary_study();
  const regression_result reference = fit_haplotype_regression(base.input, regression_settings{});
  ASSERT_EQ(reference.status, regression_status::ok) << reference.message;
  expect_no_nan(reference);
  ASSERT_NE(find_term(reference, "GT (1 or 2 copies)"), nullptr);

  struct drop_case {
    const char* what;
    void (*change)(regression_input&);
    const char* note;
  };
  const drop_case cases[] = {
      {"constant covariate",
       [](regression_input& in) {
         in.covariate_name.push_back("c");
         // A constant column of 5, which the note names as constant rather than as collinear.
         for (auto& row : in.covariate) row.push_back(5.0);
       },
       "Covariate c is constant in the subjects used; it is left out."},
      {"covariate twice another",
       [](regression_input& in) {
         in.covariate_name.push_back("x2");
         // An exact multiple of x, so it is collinear with an earlier term.
         for (auto& row : in.covariate) row.push_back(2.0 * row[0]);
       },
       "Covariate x2 is collinear with the terms before it; it is left out."},
      {"zero covariate",
       [](regression_input& in) {
         in.covariate_name.push_back("z");
         for (auto& row : in.covariate) row.push_back(0.0);
       },
       "Covariate z is zero in all subjects used; it is left out."},
  };
  // Each case adds one column that must be dropped. The remaining terms must then match the
  // reference to 1e-7.
  for (const drop_case& c : cases) {
    SCOPED_TRACE(c.what);
    small_study study = binary_study();
    c.change(study.input);
    const regression_result fit = fit_haplotype_regression(study.input, regression_settings{});
    ASSERT_EQ(fit.status, regression_status::ok) << fit.message;
    ASSERT_EQ(fit.note.size(), 1u);
    EXPECT_EQ(fit.note[0], c.note);
    ASSERT_EQ(fit.term.size(), reference.term.size());
    for (std::size_t t = 0; t < fit.term.size(); t++) {
      EXPECT_EQ(fit.term[t].name, reference.term[t].name);
      EXPECT_NEAR(fit.term[t].beta, reference.term[t].beta, 1e-7);
      EXPECT_NEAR(fit.term[t].se, reference.term[t].se, 1e-7);
    }
  }

  // A target haplotype no subject can carry: nothing to test.
  small_study study = binary_study();
  // Every GT (3) becomes GC (2), so no pair names GT. The double heterozygote's pairs become (0,2)
  // and (1,2).
  for (auto& pairs : study.input.genotype_pairs)
    for (auto& pair : pairs)
      pair = {pair.first == 3 ? 2 : pair.first, pair.second == 3 ? 2 : pair.second}; // GT no longer occurs
  const regression_result empty = fit_haplotype_regression(study.input, regression_settings{});
  EXPECT_EQ(empty.status, regression_status::degenerate);
  EXPECT_EQ(empty.message, "No haplotype term can be fitted; there is nothing to test.");
  ASSERT_EQ(empty.note.size(), 1u);
  EXPECT_EQ(empty.note[0], "Haplotype term GT (1 or 2 copies) has no carriers among the subjects used; it is left out.");
  EXPECT_EQ(empty.lrt_df, 0);
  // With no haplotype term left to test, lrt_df is 0 and lrt_p is 1.
  EXPECT_EQ(empty.lrt_p, 1.0);
  expect_no_nan(empty);
}

// Subjects without a genotype, trait or covariates are left out and counted; the fit is the fit
// of the others. Pairs given in either orientation or twice count once, and leaving out the pairs
// of negligible posterior does not move the estimates.
TEST(HaplotypeRegression, UsesOnlyCompleteSubjectsAndEachPairOnce) {
  const small_study base = binary_study();
  const regression_result reference = fit_haplotype_regression(base.input, regression_settings{});
  ASSERT_EQ(reference.status, regression_status::ok);

  small_study study = binary_study();
  regression_input& in = study.input;
  // binary_study leaves covariate_usable unset. Filling it with 1 for the 300 subjects lines the
  // appended flags up with their subjects.
  in.covariate_usable.assign(in.y.size(), 1);
  auto add_subject = [&](int genotype, double y, bool usable) {
    in.subject_genotype.push_back(genotype);
    in.y.push_back(y);
    in.covariate.push_back({0.3});
    in.covariate_usable.push_back(usable ? 1 : 0);
  };
  // The three extra subjects lack a genotype (-1), a trait (NaN) or usable covariates, in that
  // order.
  add_subject(-1, 1.0, true);
  add_subject(4, NAN, true);
  add_subject(4, 1.0, false);
  // Each genotype's pairs are appended reversed: (1,2) gains (2,1), and a homozygote such as (0,0)
  // gains an exact duplicate.
  for (auto& pairs : in.genotype_pairs) {
    const auto copy = pairs;
    for (const auto& [a, b] : copy) pairs.push_back({b, a});
  }
  regression_settings keep_all;
  // A minimum of 0 keeps every pair, however small its posterior.
  keep_all.posterior_min = 0;
  const regression_result fit = fit_haplotype_regression(in, keep_all);
  ASSERT_EQ(fit.status, regression_status::ok) << fit.message;
  // Only the original 300 subjects are used; the three added ones are counted as left out.
  EXPECT_EQ(fit.subjects_used, 300);
  EXPECT_EQ(fit.subjects_left_out, 3);
  ASSERT_EQ(fit.term.size(), reference.term.size());
  for (std::size_t t = 0; t < fit.term.size(); t++) {
    EXPECT_NEAR(fit.term[t].beta, reference.term[t].beta, 1e-7);
    EXPECT_NEAR(fit.term[t].se, reference.term[t].se, 1e-7);
  }
  EXPECT_NEAR(fit.loglik, reference.loglik, 1e-8);
  EXPECT_NEAR(fit.lrt, reference.lrt, 1e-8);
}

}  // namespace

namespace {

// Without covariates, the identity link under a target mode is the program's quantitative-trait
// model (one mean per diplotype class, one variance, frequencies estimated jointly), and the
// program's own EM (run as a user would, at the tightest criterion) reports the same likelihood
// ratio: 2 ln(10) x LRC = the regression's LRT, to the precision the program's EM reaches.
TEST(HaplotypeRegression, MatchesTheProgramsQuantitativeTraitAnalysis) {
  const std::string name = "g1k_quantitative";
  loaded_case c = load_case(name);
  // One allele letter per SNP of the fixture's eight loci.
  const std::string target = "CCCCAGGA";
  const int target_index = haplotype_index(c.input, target);

  // The same subjects as the program's input files.
  std::string genotype_text;
  std::string qtl_text;
  for (int i = 0; i < c.data->subject_count; i++) {
    // The program's genotype file layout: the name, a 0 field, then one allele pair per locus.
    genotype_text += c.data->subject[i].name + std::string(" 0");
    for (int j = 0; j < c.data->locus_count; j++) {
      const std::uint8_t g = c.data->subject[i].genotype[j];
      // The packed genotype holds one allele index in its low 4 bits and the other in its high 4
      // bits.
      genotype_text += std::string(" ") + c.data->locus[j].allele_name[g & 15] + "/" + c.data->locus[j].allele_name[g >> 4];
    }
    genotype_text += "\n";
    char value[64];
    // Ten significant digits, so the program reads nearly the same trait values that the fit uses.
    std::snprintf(value, sizeof value, "%.10g\n", c.input.y[i]);
    qtl_text += value;
  }
  std::string pattern;
  // Letters are joined with dashes: "CCCCAGGA" becomes "C-C-C-C-A-G-G-A".
  for (std::size_t k = 0; k < target.size(); k++) pattern += (k ? "-" : "") + target.substr(k, 1);
  // The modes are listed in the same order as modes[] below. The program prints one LRC per mode
  // in that order, and lrc[m] relies on it.
  const std::string options = "target_haplotype=" + pattern +
                              "\nmode_of_inheritance=dominant,genotype,recessive\nQTL\nEM_iteration_criteria = 0\n";
  const std::string genotype_path = write_temp_file(genotype_text);
  const std::string qtl_path = write_temp_file(qtl_text);
  const std::string option_path = write_temp_file(options);
  const run_result run = run_haplotrait("-s 1 -f " + option_path + " -g " + genotype_path + " -Q " + qtl_path);
  // The temporary files are removed before the status is checked, so a failed run does not leave
  // them behind.
  std::remove(genotype_path.c_str());
  std::remove(qtl_path.c_str());
  std::remove(option_path.c_str());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<double> lrc;
  std::istringstream report(run.out);
  std::string line;
  // Every line starting with the LRC label is collected in report order; the value is read after
  // '='.
  while (std::getline(report, line))
    if (line.rfind("Likelihood Ratio Criteria (LRC)", 0) == 0) lrc.push_back(std::stod(line.substr(line.find('=') + 1)));
  ASSERT_EQ(lrc.size(), 3u) << run.out;

  const haplotype_coding modes[] = {haplotype_coding::dominant, haplotype_coding::genotype, haplotype_coding::recessive};
  for (int m = 0; m < 3; m++) {
    SCOPED_TRACE(m);
    regression_input input = c.input;
    input.link = regression_link::identity;
    input.coding = modes[m];
    input.target = {target_index};
    input.target_name = target;
    const regression_result fit = fit_haplotype_regression(input, regression_settings{});
    ASSERT_EQ(fit.status, regression_status::ok) << fit.message;
    // LRC is on the log10 scale and the LRT on the natural-log scale. Example: LRC 2 gives 2 x
    // 2.302585 x 2, about 9.21.
    const double program_lrt = 2.0 * std::log(10.0) * lrc[m];
    // The program's EM stops a little short of the maximum under the dominant and genotype modes
    // (final log10 likelihood -632.2590 where haplo.glm and this fit reach -632.2588), so the
    // exact fit may only be higher, and by little.
    EXPECT_GE(fit.lrt, program_lrt - 1e-6 * program_lrt) << "LRC " << lrc[m];
    // Two-sided check: the two must still agree to one part in ten thousand.
    EXPECT_NEAR(fit.lrt, program_lrt, 1e-4 * program_lrt) << "LRC " << lrc[m];
  }
}

}  // namespace
