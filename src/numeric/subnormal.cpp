#include "numeric/subnormal.h"

#include <cmath>

namespace {
constexpr std::uint64_t kMantissaMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

int bit_length(unsigned __int128 m) {
  const std::uint64_t high = static_cast<std::uint64_t>(m >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const std::uint64_t low = static_cast<std::uint64_t>(m);
  return low == 0 ? 0 : 64 - __builtin_clzll(low);
}

// x >= 0 subnormal or normal (below 2^400) times 2^600, exactly and without a subnormal operand.
double scaled_up(double x) {
  if (x >= 0x1p-1022) return x * 0x1p600;
  // x = m 2^-1074 with m < 2^52: m converts exactly.
  return static_cast<double>(double_bits(x)) * 0x1p-474;
}
}  // namespace

int binary_exponent(double x) {
  const std::uint64_t bits = double_bits(x);
  const int field = static_cast<int>(bits >> 52) & 0x7ff;
  if (field != 0) return field - 1023;
  const std::uint64_t mantissa = bits & kMantissaMask;
  if (mantissa == 0) return kZeroExponent;
  return 63 - __builtin_clzll(mantissa) - 1074;
}

double exact_product(double x, double y, int doubling) {
  const std::uint64_t bx = double_bits(x);
  const std::uint64_t by = double_bits(y);
  int ex = static_cast<int>(bx >> 52) & 0x7ff;
  int ey = static_cast<int>(by >> 52) & 0x7ff;
  std::uint64_t mx = bx & kMantissaMask;
  std::uint64_t my = by & kMantissaMask;
  if (ex == 0) {
    if (mx == 0) return 0.0;
    ex = 1;
  } else {
    mx |= kHiddenBit;
  }
  if (ey == 0) {
    if (my == 0) return 0.0;
    ey = 1;
  } else {
    my |= kHiddenBit;
  }
  // x y 2^doubling = m 2^e exactly, m below 2^106.
  const unsigned __int128 m = static_cast<unsigned __int128>(mx) * my;
  const int e = ex + ey - 2150 + doubling;
  // Drop s low bits: enough to leave 53, and at least so many that the unit is not below 2^-1074.
  int s = bit_length(m) - 53;
  if (e + s < -1074) s = -1074 - e;
  std::uint64_t n;
  if (s <= 0) {
    n = static_cast<std::uint64_t>(m << -s);
  } else if (s >= 108) {
    return 0.0;  // m < 2^106 is below half the unit
  } else {
    n = static_cast<std::uint64_t>(m >> s);
    const unsigned __int128 rest = m & ((static_cast<unsigned __int128>(1) << s) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) n++;
  }
  int unit = e + s;
  if (n == (kHiddenBit << 1)) {
    n = kHiddenBit;
    unit++;
  }
  // n 2^unit: a subnormal number when n < 2^52 (then unit is -1074), otherwise a normal one.
  if (n < kHiddenBit) return double_from_bits(n);
  const int field = unit + 1075;
  return double_from_bits((static_cast<std::uint64_t>(field) << 52) | (n - kHiddenBit));
}

double exact_quotient(double count, double v, double S) {
  if (!(count >= 0.0 && count <= 0x1p31 && count == std::floor(count))) return count * v / S;
  // count v is a whole multiple of 2^-1074: exact while below 2^-1021, rounded to 53 bits above,
  // so scaling it by 2^600 commutes with its rounding.
  return count * scaled_up(v) / scaled_up(S);
}
