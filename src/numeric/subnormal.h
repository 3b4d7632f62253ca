// Products and quotients whose operands or results are subnormal numbers (below 2^-1022),
// computed to the same bits as the processor computes them, without its slow path.
//
// Processors of this kind finish a multiplication that takes or gives a subnormal number, and a
// division that takes one, in microcode, dozens of times slower than the usual operation. The EM
// meets such numbers in every iteration once frequencies die away; these functions give the very
// same results (round to nearest, ties to even) from integer arithmetic or from operands scaled
// by a power of two.
#pragma once

#include <cstdint>
#include <cstring>

inline std::uint64_t double_bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

inline double double_from_bits(std::uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The exponent e with 2^e <= x < 2^(e+1) of a finite x > 0, subnormal ones included; for x = 0,
// kZeroExponent, below any sum of two exponents of numbers that are not zero.
constexpr int kZeroExponent = -30000;
int binary_exponent(double x);

// x y rounded to a double, then times 2^doubling (doubling 0 or 1): the bits of (x y) for doubling
// 0 and of ((2 x) y) for doubling 1, for finite x, y >= 0 whose product is below 2^1000.
double exact_product(double x, double y, int doubling);

// (count v) / S as the processor rounds it, for a subnormal v >= 0, S >= v with S > 0 and below
// 2^400, and count a whole number from 0 to 2^31: both are scaled by 2^600 (exactly), which
// leaves the quotient, and so its rounding, as it is.
double exact_quotient(double count, double v, double S);
