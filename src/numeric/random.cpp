#include "numeric/random.h"

#include <ctime>

#include "numeric/mt19937ar.h"

void set_random_seed(unsigned long seed) {
  if (seed == 0) seed = static_cast<unsigned long>(std::time(nullptr));
  init_genrand(static_cast<std::uint32_t>(seed));
}

double random_number() { return genrand_real3(); }
