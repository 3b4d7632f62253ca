// The process-wide random stream.
#pragma once

#include <cstddef>
#include <vector>

// Seeds the generator; 0 means the current calendar time in seconds.
void set_random_seed(unsigned long seed);
// Uniform in the open interval (0, 1): (k + 0.5) / 2^32 for the next 32-bit output k. On a thread
// that replays drawn numbers (random_replay), the next of those instead.
double random_number();

// Appends the next `count` numbers of the stream to `drawn`: the numbers a computation will ask
// for, taken from the stream in the order a single thread would take them, so that the
// computation can run later on any thread and still see them. On a thread that replays drawn
// numbers, they come from the replay, so that a computation running on replayed numbers can itself
// draw ahead for parts it hands to other threads.
void draw_random_numbers(std::size_t count, std::vector<double>& drawn);

// While it lives, random_number() on the thread that made it hands out the numbers of `drawn` in
// order. A computation must use exactly the numbers drawn for it: asking for one more, or leaving
// one unused when the replay ends, is an error of the program and aborts the run.
class random_replay {
 public:
  explicit random_replay(const std::vector<double>& drawn);
  ~random_replay();
  random_replay(const random_replay&) = delete;
  random_replay& operator=(const random_replay&) = delete;

 private:
  friend double random_number();
  random_replay* outer_;
  const double* next_;
  const double* end_;
};
