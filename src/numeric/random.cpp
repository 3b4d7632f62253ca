/*
 * Hands out uniforms from the single Mersenne Twister stream, or, while a random_replay lives on
 * the calling thread, from its pre-drawn vector. Replays nest: the constructor pushes itself onto
 * the thread's chain and the destructor restores the outer one, so draw_random_numbers inside a
 * replay takes its numbers from that replay.
 */
#include "numeric/random.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "numeric/mt19937ar.h"

namespace {
thread_local random_replay* replaying = nullptr;

[[noreturn]] void replay_mismatch(const char* what) {
  std::fprintf(stderr, "haplotrait: internal error: a computation %s the random numbers drawn for it\n", what);
  std::abort();
}
}  // namespace

// A seed above 2^32 - 1 keeps only its low 32 bits.
void set_random_seed(unsigned long seed) {
  if (seed == 0) seed = static_cast<unsigned long>(std::time(nullptr));
  init_genrand(static_cast<std::uint32_t>(seed));
}

double random_number() {
  if (replaying != nullptr) {
    if (replaying->next_ == replaying->end_) replay_mismatch("asked for more than");
    return *replaying->next_++;
  }
  return genrand_real3();
}

void draw_random_numbers(std::size_t count, std::vector<double>& drawn) {
  drawn.reserve(drawn.size() + count);
  for (std::size_t i = 0; i < count; i++) drawn.push_back(random_number());
}

random_replay::random_replay(const std::vector<double>& drawn)
    : outer_(replaying), next_(drawn.data()), end_(drawn.data() + drawn.size()) {
  replaying = this;
}

random_replay::~random_replay() {
  replaying = outer_;
  if (next_ != end_) replay_mismatch("left unused some of");
}
