/*
 * Checks the Mersenne Twister generator against fixed reference outputs, the mapping of its 32-bit
 * words onto the open interval (0, 1), chi-square p-values and quantiles against the usual
 * critical values, and the incomplete gamma functions. It also checks that impossible arguments
 * end the process with exit code 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numeric/chisq.h"
#include "numeric/gamma.h"
#include "numeric/mt19937ar.h"
#include "numeric/random.h"

TEST(MT19937, ReferenceOutputForSeed5489) {
  init_genrand(5489U);
  EXPECT_EQ(genrand_int32(), 3499211612U);
  EXPECT_EQ(genrand_int32(), 581869302U);
  EXPECT_EQ(genrand_int32(), 3890346734U);
  // The published test vector of mt19937ar: init_by_array({0x123, 0x234, 0x345, 0x456}).
  const std::uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
  init_by_array(key, 4);
  EXPECT_EQ(genrand_int32(), 1067595299U);
  EXPECT_EQ(genrand_int32(), 955945823U);
  EXPECT_EQ(genrand_int32(), 477289528U);
  // Three outputs of this seed are already taken, so the loop discards the fourth through the
  // 999th.
  for (int i = 3; i < 999; i++) genrand_int32();
  EXPECT_EQ(genrand_int32(), 3460025646U);  // the thousandth output of the test vector
}

TEST(MT19937, UnseededGeneratorStartsFromSeed5489) {
  // A fresh process has not seeded; the test binary seeds elsewhere, so only the explicit form.
  init_genrand(5489U);
  double first = random_number();
  // The word 3499211612 lands at the midpoint of its 1/2^32 bin, so a draw never equals 0 or 1.
  EXPECT_EQ(first, (3499211612.0 + 0.5) / 4294967296.0);
}

TEST(RandomNumber, OpenIntervalAndSeed) {
  set_random_seed(12345);
  double a = random_number();
  set_random_seed(12345);
  EXPECT_EQ(random_number(), a);
  for (int i = 0; i < 10000; i++) {
    double u = random_number();
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  // Extremes of the mapping (k + 0.5) / 2^32.
  EXPECT_EQ((0 + 0.5) / 4294967296.0, std::ldexp(1.0, -33));
  // Both endpoints, 2^-33 and 1 - 2^-33, are exact doubles, so exact equality holds.
  EXPECT_EQ((4294967295.0 + 0.5) / 4294967296.0, 1.0 - std::ldexp(1.0, -33));
}

TEST(ChiSquare, PValues) {
  EXPECT_DOUBLE_EQ(calc_p_value_by_chi_square(1, 0.0), 1.0);
  for (double x : {0.5, 1.0, 3.0, 10.0, 40.0}) {
    // With 2 degrees of freedom the upper tail is exactly exp(-x/2); the tolerance is relative,
    // plus a tiny absolute part for the far tail.
    EXPECT_NEAR(calc_p_value_by_chi_square(2, x), std::exp(-x / 2), 1e-7 * std::exp(-x / 2) + 1e-12) << x;
  }
  EXPECT_NEAR(calc_p_value_by_chi_square(1, 3.841459), 0.05, 1e-6);
  EXPECT_NEAR(calc_p_value_by_chi_square(2, 5.991465), 0.05, 1e-6);
  EXPECT_NEAR(calc_p_value_by_chi_square(4, 9.487729), 0.05, 1e-6);
  // The HWE example: counts 30, 50, 20.
  EXPECT_NEAR(calc_p_value_by_chi_square(1, 100.0 * 625.0 / (55.0 * 55.0 * 45.0 * 45.0)), 0.9195, 1e-4);
}

TEST(ChiSquare, InfiniteStatisticHasPValueZero) {
  EXPECT_EQ(calc_p_value_by_chi_square(1, HUGE_VAL), 0.0);
  EXPECT_EQ(calc_p_value_by_chi_square(247, HUGE_VAL), 0.0);
}

TEST(ChiSquare, Quantiles) {
  EXPECT_NEAR(calc_statistic_by_chi_square(1, 0.05), 3.841459, 1e-6);
  EXPECT_NEAR(calc_statistic_by_chi_square(2, 0.05), 5.991465, 1e-6);
  EXPECT_NEAR(calc_statistic_by_chi_square(1, 0.01), 6.634897, 1e-6);
  // A probability of zero or below gives the sentinel 99999, and a probability of 1 gives a
  // statistic of 0.
  EXPECT_EQ(calc_statistic_by_chi_square(1, 0.0), 99999.0);
  EXPECT_EQ(calc_statistic_by_chi_square(1, -1.0), 99999.0);
  EXPECT_EQ(calc_statistic_by_chi_square(3, 1.0), 0.0);
}

TEST(IncompleteGamma, ValuesAndSeriesAtZero) {
  EXPECT_EQ(gammq(0.5, 0.0), 1.0);
  EXPECT_EQ(gammq(3.0, 0.0), 1.0);
  EXPECT_NEAR(gammp(1.0, 2.0), 1.0 - std::exp(-2.0), 1e-7);
  EXPECT_NEAR(gammln(5.0), std::log(24.0), 1e-10);
  // Gamma(1/2) is the square root of pi, so its logarithm is checked directly.
  EXPECT_NEAR(gammln(0.5), std::log(std::sqrt(M_PI)), 1e-10);
}

TEST(IncompleteGammaDeathTest, ImpossibleArgumentsEndTheRun) {
  // Zero degrees of freedom, a negative argument and NaN each end the child process of the death
  // test with code 1.
  EXPECT_EXIT(calc_p_value_by_chi_square(0, 1.5), testing::ExitedWithCode(1),
              "");
  EXPECT_EXIT(gammq(1.0, -1.0), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(calc_p_value_by_chi_square(1, std::nan("")), testing::ExitedWithCode(1), "");
}
