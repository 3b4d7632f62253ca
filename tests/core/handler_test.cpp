#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/handler.h"
#include "test_support.h"

TEST(Handler, MessagesAndFlags) {
  reset_error();
  std::string out = capture_stdout([] {
    error_message("first");
    warning_message("careful");
  });
  EXPECT_EQ(out, "\n*** first\n$$$ careful\n");
  EXPECT_EQ(error_flag, 1);
  reset_error();
  EXPECT_EQ(error_check(), 0);
}

TEST(Handler, LongMessagesAreCut) {
  std::string word(2000, 'x');
  const char* text = format_message("Subject name, %s, is too long.", word.c_str());
  EXPECT_EQ(std::string(text).size(), ERROR_MESSAGE_BUFFER_SIZE - 1);
}

TEST(HandlerDeathTest, BatchCheckpointEndsTheRun) {
  EXPECT_EXIT(
      {
        set_interactive_run(false);
        error_message("bad");
        error_check();
      },
      testing::ExitedWithCode(1), "\\*\\*\\* Fatal error has occur. Execution terminated.\n");
}

TEST(Handler, InteractiveCheckpointReturnsOnce) {
  set_interactive_run(true);
  reset_error();
  testing::internal::CaptureStderr();
  capture_stdout([] { error_message("bad"); });
  EXPECT_EQ(error_check(), 1);
  EXPECT_EQ(error_check(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** Fatal error has occur.\n");
  reset_error();
  set_interactive_run(false);
}

namespace {
// The message goes to the report on standard output; a death test matches standard error, so the
// child writes its report there.
void report_to_stderr() {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}
}  // namespace

TEST(HandlerDeathTest, ExhaustedMemoryNamesTheTable) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        std::vector<double> table;
        mem_alloc(table, static_cast<std::size_t>(-1) / 2, "Frequency array for old step");
      },
      testing::ExitedWithCode(1), "\n\\*\\*\\* Frequency array for old step was not allocated\\.\n");
}

TEST(Handler, RequestsBeyondTheAvailableMemoryAreRefusedBeforeTheyAreMade) {
  EXPECT_FALSE(exceeds_available_memory(1 << 20));
  // A petabyte is beyond any machine this runs on; the check must say so without allocating.
  EXPECT_TRUE(exceeds_available_memory(std::size_t{1} << 50));
}

TEST(HandlerDeathTest, LargeRequestBeyondTheAvailableMemoryNamesTheTable) {
  EXPECT_EXIT(
      {
        report_to_stderr();
        std::vector<double> table;
        mem_alloc(table, std::size_t{1} << 47, "Possible haplotype array");
      },
      testing::ExitedWithCode(1), "\n\\*\\*\\* Possible haplotype array was not allocated\\.\n");
}
