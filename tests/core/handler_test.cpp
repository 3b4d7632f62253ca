#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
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

// The budget of a process in a control group is its limit less its usage, the smallest over its
// own group and the groups above it; "max" (v2) and the huge number of v1 mean no limit. The
// files are laid out as under /sys/fs/cgroup and named as in /proc/self/cgroup.
TEST(Handler, ControlGroupLimitsBoundTheBudget) {
  char folder_template[] = "/tmp/haplotrait_cgroup_XXXXXX";
  const std::string root = mkdtemp(folder_template);
  auto write = [&](const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen((root + path).c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
  };
  auto folder = [&](const std::string& path) { ASSERT_EQ(mkdir((root + path).c_str(), 0700), 0) << path; };
  folder("/job");
  folder("/job/step");
  folder("/memory");
  folder("/memory/slurm");
  struct budget_case {
    const char* name;
    std::string self;                               // contents of /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> files;
    std::uint64_t budget;
  };
  const std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  const budget_case cases[] = {
      {"v2 own group", "0::/job/step\n", {{"/job/step/memory.max", "1000000\n"}, {"/job/step/memory.current", "250000\n"}},
       750000},
      {"v2 parent tighter", "0::/job/step\n",
       {{"/job/step/memory.max", "max\n"}, {"/job/memory.max", "600000\n"}, {"/job/memory.current", "100000\n"}},
       500000},
      {"v2 no limit anywhere", "0::/job/step\n", {{"/job/memory.max", "max\n"}}, none},
      {"v2 usage beyond the limit", "0::/job\n", {{"/job/memory.max", "100\n"}, {"/job/memory.current", "200\n"}}, 0},
      {"v1 memory controller", "4:memory:/slurm\n3:cpu,cpuacct:/\n0::/\n",
       {{"/memory/slurm/memory.limit_in_bytes", "8000000\n"}, {"/memory/slurm/memory.usage_in_bytes", "3000000\n"}},
       5000000},
      {"v1 unlimited", "5:cpuacct,memory:/slurm\n",
       {{"/memory/slurm/memory.limit_in_bytes", "9223372036854771712\n"}}, none},
      {"container sees its group at the root", "0::/\n",
       {{"/memory.max", "4096\n"}, {"/memory.current", "96\n"}}, 4000},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* stale : {"/memory.max", "/memory.current", "/job/memory.max", "/job/memory.current",
                              "/job/step/memory.max", "/job/step/memory.current", "/memory/slurm/memory.limit_in_bytes",
                              "/memory/slurm/memory.usage_in_bytes"}) {
      std::remove((root + stale).c_str());
    }
    write("/self", c.self);
    for (const auto& [path, text] : c.files) write(path, text);
    EXPECT_EQ(cgroup_memory_budget(root + "/self", root), c.budget);
  }
  EXPECT_EQ(cgroup_memory_budget(root + "/absent", root + "/absent"), none);
  std::system(("rm -rf '" + root + "'").c_str());
}

// HAPLOTRAIT_MEMORY_LIMIT caps the budget (bytes, or K, M, G for powers of 1024); a value that is
// not a number of bytes is ignored with a warning rather than read as 0 or as no limit silently.
TEST(Handler, MemoryLimitFromTheEnvironment) {
  struct limit_case {
    const char* value;
    std::uint64_t budget;  // 0: no cap from the variable
    bool warns;
  };
  const limit_case cases[] = {
      {"4096", 4096, false}, {"3K", 3072, false}, {"2M", 2u << 20, false}, {"1g", 1u << 30, false},
      {"12 M", 0, true},     {"-5", 0, true},     {"lots", 0, true},        {"", 0, false},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.value);
    setenv("HAPLOTRAIT_MEMORY_LIMIT", c.value, 1);
    std::uint64_t budget = 0;
    const std::string out = capture_stdout([&] { budget = available_memory(); });
    if (c.budget != 0) {
      EXPECT_EQ(budget, c.budget);
      EXPECT_TRUE(exceeds_available_memory(c.budget + 1));
      EXPECT_FALSE(exceeds_available_memory(c.budget));
    } else {
      EXPECT_GT(budget, std::uint64_t{1} << 31);  // the machine's own budget
    }
    if (c.warns) {
      EXPECT_NE(out.find("HAPLOTRAIT_MEMORY_LIMIT, " + std::string(c.value) + ", is not a number of bytes"),
                std::string::npos)
          << out;
    }
  }
  unsetenv("HAPLOTRAIT_MEMORY_LIMIT");
}
