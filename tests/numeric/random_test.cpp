#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "numeric/random.h"

// Numbers drawn ahead are the stream's own, in order, and a replay hands them out on any thread
// without touching the stream: what follows the drawn numbers is what a single thread would get.
TEST(RandomReplay, DrawnNumbersAreTheStreamsInOrder) {
  set_random_seed(20261216);
  std::vector<double> direct;
  for (int i = 0; i < 10; i++) direct.push_back(random_number());

  set_random_seed(20261216);
  std::vector<double> first, second;
  draw_random_numbers(4, first);
  draw_random_numbers(3, second);
  std::vector<double> replayed(7);
  std::thread worker([&] {
    random_replay replay(second);
    for (int i = 0; i < 3; i++) replayed[4 + i] = random_number();
  });
  {
    random_replay replay(first);
    for (int i = 0; i < 4; i++) replayed[i] = random_number();
  }
  worker.join();
  for (int i = 0; i < 7; i++) EXPECT_EQ(replayed[i], direct[i]) << i;
  // The stream goes on after the drawn numbers.
  for (int i = 7; i < 10; i++) EXPECT_EQ(random_number(), direct[i]) << i;
}

// A computation that asks for more numbers than were drawn for it, or leaves some unused, would
// shift every later replicate: the run aborts rather than print a different report.
TEST(RandomReplayDeathTest, MismatchedCountAborts) {
  const std::vector<double> two = {0.25, 0.75};
  EXPECT_DEATH(
      {
        random_replay replay(two);
        random_number();
        random_number();
        random_number();
      },
      "asked for more than the random numbers drawn");
  EXPECT_DEATH(
      {
        random_replay replay(two);
        random_number();
      },
      "left unused some of the random numbers drawn");
}
