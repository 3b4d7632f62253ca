#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/handler.h"
#include "core/output.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "test_support.h"

// Every item runs exactly once, on a worker number below the thread count, whatever the split of
// items and threads; a loop started inside an item runs on that item's thread alone.
TEST(ParallelFor, EveryItemOnceOnAnAllowedWorker) {
  struct shape {
    int items;
    int threads;
  } shapes[] = {{0, 3}, {1, 3}, {2, 2}, {7, 3}, {1000, 3}, {1000, 1}, {5, 8}};
  for (const shape& s : shapes) {
    SCOPED_TRACE(std::to_string(s.items) + " items on " + std::to_string(s.threads) + " threads");
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(s.items));
    std::atomic<int> bad_worker{0};
    parallel_for(s.items, s.threads, [&](int item, int worker) {
      if (worker < 0 || worker >= s.threads) bad_worker++;
      runs[item]++;
    });
    for (int i = 0; i < s.items; i++) EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    EXPECT_EQ(bad_worker.load(), 0);
  }

  std::vector<std::atomic<int>> inner(6 * 4);
  parallel_for(6, 3, [&](int outer, int) {
    const std::thread::id self = std::this_thread::get_id();
    parallel_for(4, 3, [&](int item, int worker) {
      EXPECT_EQ(worker, 0);
      EXPECT_EQ(std::this_thread::get_id(), self);
      inner[outer * 4 + item]++;
    });
  });
  for (std::atomic<int>& count : inner) EXPECT_EQ(count.load(), 1);
}

TEST(ParallelFor, ThreadCountZeroMeansOnePerCore) {
  set_thread_count(3);
  EXPECT_EQ(thread_count(), 3);
  set_thread_count(0);
  EXPECT_EQ(thread_count(), hardware_thread_count());
  EXPECT_GE(thread_count(), 1);
  set_thread_count(1);
}

// A worker's report text is kept aside, in order, and its error does not end the run: the thread
// that prints the text raises it.
TEST(ReportCapture, KeepsTextAndDefersTheCheckpoint) {
  reset_error();
  std::string kept;
  int failed = 0;
  std::thread worker([&] {
    {
      report_capture capture(kept);
      report_write("Window     1 :");
      report_printf(" %d %s\n", 7, "loci");
      report_flush();
      error_message(format_message("Window size %d is wrong.", 40));
      EXPECT_EQ(error_check(), 1);
    }
    failed = error_flag;
  });
  worker.join();
  EXPECT_EQ(kept, "Window     1 : 7 loci\n\n*** Window size 40 is wrong.\n");
  EXPECT_EQ(failed, 1);
  // The error state belongs to the worker's thread.
  EXPECT_EQ(error_flag, 0);
  EXPECT_EQ(capture_stdout([] { report_write("after\n"); }), "after\n");
}

namespace {
double fake_now = 0.0;
double fake_clock() { return fake_now; }

std::string read_all(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}
}  // namespace

TEST(Progress, LogLinesEveryTenSecondsAndNothingForShortLoops) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  fake_now = 100.0;
  {
    progress_meter meter("permutations", 1000, fake_clock, file, false);
    for (int done = 1; done <= 1000; done++) {
      fake_now = 100.0 + 0.03125 * done;  // 31.25 s in all
      meter.update(done);
    }
  }
  // At 10, 20 and 30 s: 320, 640 and 960 done, 21.25, 11.25 and 1.25 s left.
  EXPECT_EQ(read_all(file),
            "haplotrait: permutations 320/1000, 0:10 elapsed, about 0:21 left\n"
            "haplotrait: permutations 640/1000, 0:20 elapsed, about 0:11 left\n"
            "haplotrait: permutations 960/1000, 0:30 elapsed, about 0:01 left\n");
  std::fclose(file);

  file = std::tmpfile();
  fake_now = 0.0;
  {
    progress_meter meter("windows", 10, fake_clock, file, true);
    fake_now = 1.9;
    meter.update(9);
    fake_now = 1.99;
    meter.update(10);
  }
  EXPECT_EQ(read_all(file), "");
  std::fclose(file);
}

TEST(Progress, TerminalLineIsRedrawnInPlaceAndWiped) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  fake_now = 0.0;
  {
    progress_meter meter("pairs of loci", 131072, fake_clock, file, true);
    fake_now = 2.5;
    meter.update(8192);  // 2.5 s for 8192: 37.5 s for the other 122880
    fake_now = 2.6;      // too soon for a redraw
    meter.update(9000);
    fake_now = 3725.0;
    meter.update(131071);
  }
  const std::string first = "haplotrait: pairs of loci 8192/131072, 0:02 elapsed, about 0:37 left";
  const std::string second = "haplotrait: pairs of loci 131071/131072, 1:02:05 elapsed, about 0:00 left";
  ASSERT_GE(second.size(), first.size());
  EXPECT_EQ(read_all(file), "\r" + first + "\r" + second + "\r" + std::string(second.size(), ' ') + "\r");
  std::fclose(file);

  // A meter inside another (the permutations of one window) stays silent.
  file = std::tmpfile();
  fake_now = 0.0;
  {
    progress_meter outer("windows", 10, fake_clock, file, false);
    {
      progress_meter inner("permutations", 100, fake_clock, file, false);
      fake_now = 30.0;
      inner.update(50);
    }
    outer.update(5);
  }
  EXPECT_EQ(read_all(file), "haplotrait: windows 5/10, 0:30 elapsed, about 0:30 left\n");
  std::fclose(file);

  // -q: nothing at all.
  file = std::tmpfile();
  set_progress_enabled(false);
  fake_now = 0.0;
  {
    progress_meter meter("windows", 10, fake_clock, file, true);
    fake_now = 50.0;
    meter.update(5);
  }
  set_progress_enabled(true);
  EXPECT_EQ(read_all(file), "");
  std::fclose(file);
}
