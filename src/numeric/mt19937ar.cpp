// MT19937 with the reference initialisation (init_genrand, init_by_array) and tempering.
#include "numeric/mt19937ar.h"

namespace {
// M is the offset the recurrence reads ahead; MATRIX_A is xored in when the combined word is odd;
// the masks join the top bit of one word with the low 31 bits of the next.
constexpr int N = 624;
constexpr int M = 397;
constexpr std::uint32_t MATRIX_A = 0x9908b0dfU;
constexpr std::uint32_t UPPER_MASK = 0x80000000U;
constexpr std::uint32_t LOWER_MASK = 0x7fffffffU;

std::uint32_t mt[N];
int mti = N + 1; // N + 1: the state is not initialised yet
}  // namespace

void init_genrand(std::uint32_t seed) {
  mt[0] = seed;
  // Each word follows from the previous one; mti ends at N, so the first draw regenerates the
  // whole block.
  for (mti = 1; mti < N; mti++) {
    mt[mti] = 1812433253U * (mt[mti - 1] ^ (mt[mti - 1] >> 30)) + static_cast<std::uint32_t>(mti);
  }
}

void init_by_array(const std::uint32_t* key, int length) {
  init_genrand(19650218U);
  int i = 1, j = 0;
  // Mixes the key in over max(N, length) steps, cycling through the key, then runs N - 1 more
  // steps; i wraps to 1 with mt[0] taking mt[N-1].
  for (int k = (N > length ? N : length); k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525U)) + key[j] + static_cast<std::uint32_t>(j);
    i++;
    j++;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
    if (j >= length) j = 0;
  }
  for (int k = N - 1; k; k--) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
    i++;
    if (i >= N) {
      mt[0] = mt[N - 1];
      i = 1;
    }
  }
  // Setting the top bit keeps the state from being all zero.
  mt[0] = 0x80000000U;
}

std::uint32_t genrand_int32() {
  static const std::uint32_t mag01[2] = {0x0U, MATRIX_A};
  std::uint32_t y;
  if (mti >= N) {
    if (mti == N + 1) init_genrand(5489U);
    int kk;
    // Split in two so that kk + M never runs past the end; the second loop reads back at kk + M -
    // N.
    for (kk = 0; kk < N - M; kk++) {
      y = (mt[kk] & UPPER_MASK) | (mt[kk + 1] & LOWER_MASK);
      mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    for (; kk < N - 1; kk++) {
      y = (mt[kk] & UPPER_MASK) | (mt[kk + 1] & LOWER_MASK);
      mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    y = (mt[N - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1U];
    mti = 0;
  }
  y = mt[mti++];
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= (y >> 18);
  return y;
}

double genrand_real3() {
  return (static_cast<double>(genrand_int32()) + 0.5) * (1.0 / 4294967296.0);
}
