#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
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

const std::string fixture_dir = std::string(HAPLOTRAIT_TEST_DATA) + "/regression/";

// A reference case written by tests/tools/make_regression_fixtures.R.
struct reference_case {
  std::map<std::string, std::string> setting;
  struct term {
    double beta;
    double se; // NaN when the reference has none
  };
  std::map<std::string, term> term;
  double loglik = 0;
  double loglik_null = 0;
  double lrt = 0;
  int lrt_df = 0;
  std::map<std::string, double> frequency;
};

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
      std::string term_name = rest[0];
      for (std::size_t k = 1; k + 2 < rest.size(); k++) term_name += " " + rest[k];
      const std::string se = rest[rest.size() - 1];
      ref.term[term_name] = {std::stod(rest[rest.size() - 2]), se == "NA" ? NAN : std::stod(se)};
    } else if (key == "loglik") {
      words >> ref.loglik;
    } else if (key == "loglik_null") {
      words >> ref.loglik_null;
    } else if (key == "lrt") {
      words >> ref.lrt >> ref.lrt_df;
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
  for (std::size_t i = 0; i < ids.size(); i++) std::snprintf(c.data->subject[i].name, 12, "%s", ids[i].c_str());
  c.set = alloc_estimate_set();
  c.set->locus_count = c.data->locus_count;
  for (int j = 0; j < c.data->locus_count; j++) {
    c.set->locus.push_back(j);
    c.set->allele_frequency.push_back(c.data->locus[j].major_allele_frequency);
  }
  capture_stdout([&] { setup_EM(*c.data, *c.set, 0); });
  combination(*c.set);
  all_haplotype(*c.set);
  c.input = regression_input_from_set(*c.data, *c.set);
  c.input.y = trait;

  std::ifstream cov(fixture_dir + name + ".cov.txt");
  if (cov.good()) {
    covariate_table table;
    EXPECT_EQ(read_covariate_file(fixture_dir + name + ".cov.txt", table), 0);
    const covariate_match match = match_covariates(table, ids);
    c.input.covariate = match.row;
    c.input.covariate_usable = match.usable;
    c.input.covariate_name = table.column;
  }
  return c;
}

int haplotype_index(const regression_input& input, const std::string& text) {
  for (int h = 0; h < input.haplotype_count; h++)
    if (input.haplotype_name[h] == text) return h;
  ADD_FAILURE() << "no haplotype " << text;
  return -1;
}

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
  if (input.coding != haplotype_coding::additive) {
    input.target_name = ref.setting.at("target");
    std::stringstream list(input.target_name);
    std::string text;
    while (std::getline(list, text, ',')) input.target.push_back(haplotype_index(input, text));
  }
}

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
  double worst_beta = 0;
  double worst_se = 0;
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    const reference_case ref = read_reference(name);
    loaded_case c = load_case(name);
    apply_settings(ref, c.input);
    const regression_result fit = fit_haplotype_regression(c.input, regression_settings{});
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
      if (!std::isnan(expected.se)) {
        const double se_difference = relative_difference(term.se, expected.se);
        EXPECT_LT(se_difference, 1e-3) << term.se << " against " << expected.se;
        worst_se = std::max(worst_se, se_difference);
      }
    }
    EXPECT_NEAR(fit.loglik, ref.loglik, 1e-4);
    EXPECT_NEAR(fit.loglik_null, ref.loglik_null, 1e-4);
    EXPECT_NEAR(fit.lrt, ref.lrt, 2e-4);
    EXPECT_EQ(fit.lrt_df, ref.lrt_df);
    for (const auto& [text, p] : ref.frequency) EXPECT_NEAR(fit.frequency[haplotype_index(c.input, text)], p, 1e-5) << text;
    EXPECT_EQ(fit.subjects_used, static_cast<int>(c.input.y.size()));
  }
  std::printf("largest relative difference from the references: coefficients %.2e, standard errors %.2e\n",
              worst_beta, worst_se);
}

}  // namespace
