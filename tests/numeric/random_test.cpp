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

// A computation running on replayed numbers (a haplotype set fitted on a worker) may itself draw
// ahead for parts it hands out (its restarts): those numbers come from its replay, in order, and
// the stream is left alone.
TEST(RandomReplay, DrawingAheadInsideAReplayTakesTheReplaysNumbers) {
  set_random_seed(20261217);
  std::vector<double> direct;
  for (int i = 0; i < 6; i++) direct.push_back(random_number());

  set_random_seed(20261217);
  std::vector<double> outer;
  draw_random_numbers(5, outer);
  std::vector<double> got;
  {
    random_replay replay(outer);
    got.push_back(random_number());
    std::vector<double> inner;
    draw_random_numbers(3, inner);
    {
      random_replay nested(inner);
      for (int i = 0; i < 3; i++) got.push_back(random_number());
    }
    got.push_back(random_number());
  }
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(got[i], direct[i]) << i;
  EXPECT_EQ(random_number(), direct[5]);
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
