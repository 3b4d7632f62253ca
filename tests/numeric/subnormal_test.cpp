// The integer and scaled forms of products and quotients against the processor's own results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/subnormal.h"

namespace {
// Numbers from 2^-1074 up to 1, exponents spread evenly, subnormal ones included, mantissas
// either full or with only their top bits set (which makes halfway cases common).
double random_operand(std::mt19937_64& generator) {
  std::uniform_int_distribution<int> exponent(-1074, 0);
  std::uniform_int_distribution<int> kind(0, 3);
  const std::uint64_t mantissa = generator() & ((std::uint64_t{1} << 52) - 1);
  const int k = kind(generator);
  const std::uint64_t bits = k == 0 ? mantissa : k == 1 ? mantissa & ~((std::uint64_t{1} << 40) - 1) : mantissa & 0xF;
  const double x = std::ldexp(1.0 + std::ldexp(static_cast<double>(bits), -52), exponent(generator));
  return k == 3 ? double_from_bits(generator() % (std::uint64_t{1} << 52)) : x;  // a subnormal one
}
}  // namespace

TEST(Subnormal, BinaryExponentOfEveryKindOfNumber) {
  EXPECT_EQ(binary_exponent(0.0), kZeroExponent);
  EXPECT_EQ(binary_exponent(1.0), 0);
  EXPECT_EQ(binary_exponent(0.75), -1);
  EXPECT_EQ(binary_exponent(0x1p-1022), -1022);
  EXPECT_EQ(binary_exponent(0x1p-1074), -1074);
  EXPECT_EQ(binary_exponent(0x1.8p-1030), -1030);
  std::mt19937_64 generator(11);
  for (int i = 0; i < 20000; i++) {
    const double x = random_operand(generator);
    if (x == 0.0) continue;
    ASSERT_EQ(binary_exponent(x), std::ilogb(x)) << x;
  }
}

TEST(Subnormal, ProductsGiveTheProcessorsBits) {
  // Halfway cases of the subnormal grid, the step to the smallest normal number, exact zeros and
  // products far below the smallest subnormal.
  const std::vector<std::pair<double, double>> cases = {
      {1.5, 0x1p-1074},          {2.5, 0x1p-1074},          {0.5, 0x1p-1074},
      {0.5, 0x1.8p-1074},        {0x1.fffffffffffffp-1, 0x1p-1022}, {0x1.0000000000001p-1, 0x1.ffffffffffffep-1022},
      {0.0, 0x1p-1074},          {0x1p-1074, 0.0},          {0x1p-600, 0x1p-600},
      {0x1p-537, 0x1p-538},      {0x1p-1074, 0x1p-1074},    {0.75, 0.75},
      {0x1.123456789abcdp-500, 0x1.fedcba9876543p-560},     {1.0, 0x1.fffffffffffffp-1023},
  };
  for (const auto& [x, y] : cases) {
    for (int doubling : {0, 1}) {
      const double expected = (doubling ? 2.0 * x : x) * y;
      ASSERT_EQ(double_bits(exact_product(x, y, doubling)), double_bits(expected))
          << std::hexfloat << x << " * " << y << " doubling " << doubling;
    }
  }
  std::mt19937_64 generator(12);
  for (int i = 0; i < 200000; i++) {
    const double x = random_operand(generator);
    const double y = random_operand(generator);
    for (int doubling : {0, 1}) {
      const double expected = (doubling ? 2.0 * x : x) * y;
      ASSERT_EQ(double_bits(exact_product(x, y, doubling)), double_bits(expected))
          << std::hexfloat << x << " * " << y << " doubling " << doubling;
    }
  }
}

TEST(Subnormal, QuotientsGiveTheProcessorsBits) {
  std::mt19937_64 generator(13);
  std::uniform_int_distribution<int> counts(0, 40000);
  for (int i = 0; i < 200000; i++) {
    const double v = double_from_bits(generator() % (std::uint64_t{1} << 52));  // subnormal
    // S from just above v to about 1, subnormal ones included.
    double S = v + random_operand(generator);
    if (S == 0.0) continue;
    const double count = i % 7 == 0 ? 1.0 : counts(generator);
    const double expected = count * v / S;
    ASSERT_EQ(double_bits(exact_quotient(count, v, S)), double_bits(expected))
        << std::hexfloat << count << " * " << v << " / " << S;
  }
  // A count that is not a whole number takes the processor's own path.
  EXPECT_EQ(double_bits(exact_quotient(2.5, 0x1p-1070, 0.3)), double_bits(2.5 * 0x1p-1070 / 0.3));
}
