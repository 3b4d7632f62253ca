#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "resampling/confidence.h"

// The searches are checked on likelihood surfaces whose limits are known in closed form:
// a log10 likelihood -c (x - e)^2 falls by chi / (2 ln 10) at e +- sqrt(chi / (2 ln 10) / c).
namespace {
constexpr double CHI1 = 3.841459;  // 1 df, 95 %
constexpr double CHI2 = 5.991465;  // 2 df, 95 %
constexpr double C = 20.0;
double centre[4];

double half_width(double chi) { return std::sqrt(chi / (2.0 * std::log(10.0)) / C); }

double quadratic_penetrance(const estimate_set& set, const std::vector<double>&) {
  double sum = 0;
  for (int k = 0; k < 3; k++) sum -= C * (set.penetrance[k] - centre[k]) * (set.penetrance[k] - centre[k]);
  return sum;
}

double flat(const estimate_set&, const std::vector<double>&) { return -1.0; }

double quadratic_log_odds(const estimate_set& set, const std::vector<double>&) {
  const double q0 = set.penetrance[0], q1 = set.penetrance[1];
  const double r = std::log((q1 / (1 - q1)) * (1 - q0) / q0) - std::log(centre[0]);
  return -C * r * r;
}

double quadratic_qtl(const estimate_set& set, const genotype_data&, const std::vector<double>&) {
  double sum = -C * (set.qtl.sigma - centre[3]) * (set.qtl.sigma - centre[3]);
  // Class 1 carries no weight: its mean does not move the likelihood.
  for (int k : {0, 2}) sum -= C * (set.qtl.mean[k] - centre[k]) * (set.qtl.mean[k] - centre[k]);
  return sum;
}

estimate_set penetrance_set(int model, double q0, double q1, double q2) {
  estimate_set set;
  set.model = model;
  set.association_df = model == 3 ? 2 : 1;
  double q[3] = {q0, q1, q2};
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = centre[k] = q[k];
    set.non_penetrance[k] = 1 - q[k];
  }
  return set;
}
}  // namespace

TEST(ConfidenceInterval, PenetranceLimitsOnBothSidesAndRestoredEstimates) {
  for (int model : {1, 3}) {
    estimate_set set = penetrance_set(model, 0.4, 0.7, 0.2);
    const estimate_set before = set;
    option_data option;
    double limit[4][2];
    Confidence_interval_for_penetrance(set, option.confidence_interval_criteria, limit, quadratic_penetrance);
    const double w = half_width(model == 3 ? CHI2 : CHI1);
    const int classes = model == 3 ? 3 : 2;
    for (int k = 0; k < classes; k++) {
      EXPECT_NEAR(limit[k][0], std::fmax(centre[k] - w, 0.0), 2e-5) << model << " " << k;
      EXPECT_NEAR(limit[k][1], std::fmin(centre[k] + w, 1.0), 2e-5) << model << " " << k;
      EXPECT_LT(limit[k][0], centre[k]);
      EXPECT_GT(limit[k][1], centre[k]);
    }
    EXPECT_EQ(std::memcmp(set.penetrance, before.penetrance, sizeof set.penetrance), 0);
    EXPECT_EQ(std::memcmp(set.non_penetrance, before.non_penetrance, sizeof set.non_penetrance), 0);
  }
}

TEST(ConfidenceInterval, FlatLikelihoodReachesTheEndsOfTheRange) {
  estimate_set set = penetrance_set(1, 0.3, 0.0, 0.0);
  option_data option;
  double limit[4][2];
  Confidence_interval_for_penetrance(set, option.confidence_interval_criteria, limit, flat);
  EXPECT_EQ(limit[0][0], 0.0);
  EXPECT_EQ(limit[0][1], 1.0);
  EXPECT_EQ(limit[1][0], 0.0);  // an estimate at the bound: nothing to search on that side
}

TEST(ConfidenceInterval, OddsRatioLimits) {
  estimate_set set = penetrance_set(1, 0.25, 0.5, 0.0);
  const double counts[3][2] = {{30, 10}, {20, 20}, {0, 0}};
  std::memcpy(set.class_count, counts, sizeof counts);
  centre[0] = 3.0;  // the estimated odds ratio (0.5 / 0.5) x (0.75 / 0.25)
  option_data option;
  double limit[2];
  Confidence_interval_for_odds_ratio(set, option.confidence_interval_criteria, limit, quadratic_log_odds);
  const double w = half_width(CHI1);
  EXPECT_NEAR(std::log(limit[0]), std::log(3.0) - w, 1e-3);
  EXPECT_NEAR(std::log(limit[1]), std::log(3.0) + w, 1e-3);
  EXPECT_EQ(set.penetrance[0], 0.25);
  EXPECT_EQ(set.penetrance[1], 0.5);
}

TEST(ConfidenceInterval, OddsRatioUndefinedCases) {
  option_data option;
  double limit[2];
  estimate_set genotype_mode = penetrance_set(3, 0.25, 0.5, 0.1);
  Confidence_interval_for_odds_ratio(genotype_mode, option.confidence_interval_criteria, limit, quadratic_log_odds);
  EXPECT_EQ(limit[0], -1.0);
  EXPECT_EQ(limit[1], -1.0);
  // No affected subject of class 1 in expectation: the estimate is 0 and the lower limit is NA.
  estimate_set no_affected = penetrance_set(1, 0.25, 0.0, 0.0);
  const double counts[3][2] = {{30, 10}, {20, 0}, {0, 0}};
  std::memcpy(no_affected.class_count, counts, sizeof counts);
  Confidence_interval_for_odds_ratio(no_affected, option.confidence_interval_criteria, limit, flat);
  EXPECT_EQ(limit[0], -1.0);
}

TEST(ConfidenceInterval, QuantitativeLimitsUnboundedClassAndZeroSigma) {
  estimate_set set;
  set.model = 3;
  set.association_df = 2;
  const double estimate[4] = {1.5, 7.0, -2.0, 0.8};
  for (int k = 0; k < 3; k++) set.qtl.mean[k] = centre[k] = estimate[k];
  set.qtl.sigma = centre[3] = estimate[3];
  genotype_data data;
  option_data option;
  double limit[4][2];
  Confidence_interval_for_QTL_parameters(set, data, option.confidence_interval_criteria, limit, quadratic_qtl);
  const double w = half_width(CHI2);
  for (int k : {0, 2, 3}) {
    EXPECT_NEAR(limit[k][0], estimate[k] - w, 2e-5) << k;
    EXPECT_NEAR(limit[k][1], estimate[k] + w, 2e-5) << k;
  }
  EXPECT_EQ(limit[1][0], -INFINITY);  // the likelihood never falls: the data do not bound it
  EXPECT_EQ(limit[1][1], INFINITY);
  EXPECT_EQ(set.qtl.mean[1], 7.0);
  EXPECT_EQ(set.qtl.sigma, 0.8);

  set.qtl.sigma = 0.0;
  Confidence_interval_for_QTL_parameters(set, data, option.confidence_interval_criteria, limit, quadratic_qtl);
  EXPECT_TRUE(std::isnan(limit[0][0]));
  EXPECT_EQ(set.qtl.sigma, 0.0);
}

namespace {
// The surface of quadratic_qtl stretched by 1e11: limits 1e11 times as far from the estimate.
double wide_qtl(const estimate_set& set, const genotype_data&, const std::vector<double>&) {
  const double c = C / 1e22;
  double sum = -c * (set.qtl.sigma - centre[3]) * (set.qtl.sigma - centre[3]);
  for (int k : {0, 2}) sum -= c * (set.qtl.mean[k] - centre[k]) * (set.qtl.mean[k] - centre[k]);
  return sum;
}
}  // namespace

// A trait of large spread (sigma 8e10, a mean near 1e12): the doubles near the limits lie further
// apart than the bisection's tolerance of 1e-5, and the search must end when no double is left
// between its ends. Means held from an origin are searched as deviations and come back as limits
// of the means themselves.
TEST(ConfidenceInterval, LimitsOfLargeValuesEndAndCarryTheOrigin) {
  genotype_data data;
  option_data option;
  double limit[4][2];
  const double w = half_width(CHI2);
  {
    estimate_set set;
    set.model = 3;
    set.association_df = 2;
    const double estimate[4] = {1.5e12, 7e11, -2e11, 8e10};
    for (int k = 0; k < 3; k++) set.qtl.mean[k] = centre[k] = estimate[k];
    set.qtl.sigma = centre[3] = estimate[3];
    Confidence_interval_for_QTL_parameters(set, data, option.confidence_interval_criteria, limit, wide_qtl);
    // CHI2 is given to 7 digits: the limits agree to about 1e-7 of the width.
    for (int k : {0, 2, 3}) {
      EXPECT_NEAR(limit[k][0], estimate[k] - w * 1e11, w * 1e11 * 1e-6) << k;
      EXPECT_NEAR(limit[k][1], estimate[k] + w * 1e11, w * 1e11 * 1e-6) << k;
    }
  }
  {
    estimate_set set;
    set.model = 3;
    set.association_df = 2;
    set.qtl.origin = 1e12;
    const double estimate[4] = {1.5, 7.0, -2.0, 0.8};
    for (int k = 0; k < 3; k++) set.qtl.mean[k] = centre[k] = estimate[k];
    set.qtl.sigma = centre[3] = estimate[3];
    Confidence_interval_for_QTL_parameters(set, data, option.confidence_interval_criteria, limit, quadratic_qtl);
    for (int k : {0, 2}) {
      EXPECT_NEAR(limit[k][0] - 1e12, estimate[k] - w, 2e-4) << k;
      EXPECT_NEAR(limit[k][1] - 1e12, estimate[k] + w, 2e-4) << k;
    }
    EXPECT_NEAR(limit[3][0], estimate[3] - w, 2e-5);  // the standard deviation has no origin
    EXPECT_EQ(set.qtl.mean[0], 1.5);
  }
}
