#include "core/handler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/output.h"

thread_local int error_flag = 0;
thread_local int error_check_flag = 0;
thread_local char error_message_buffer[ERROR_MESSAGE_BUFFER_SIZE];

namespace {
bool interactive = false;
}  // namespace

void set_interactive_run(bool on) { interactive = on; }

bool interactive_run() { return interactive; }

int error_message(const char* text) {
  report_printf("\n*** %s\n", text);
  error_flag = 1;
  return 0;
}

int warning_message(const char* text) {
  report_printf("$$$ %s\n", text);
  return 0;
}

int report_error_line(const char* format, ...) {
  std::fputs("haplotrait: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 0;
}

int error_check() {
  if (error_flag == 0) return 0;
  if (report_capturing()) return 1;
  if (error_check_flag == 1) return 1;
  error_check_flag = 1;
  report_flush();
  if (interactive) {
    std::fputs("*** Fatal error has occur.\n", stderr);
    return 1;
  }
  std::fputs("*** Fatal error has occur. Execution terminated.\n", stderr);
  std::exit(1);
}

int reset_error() {
  error_flag = 0;
  error_check_flag = 0;
  return 0;
}

const char* format_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(error_message_buffer, sizeof error_message_buffer, format, args);
  va_end(args);
  return error_message_buffer;
}

namespace {
// A thread whose report is captured cannot hand its text on: the message goes straight to standard
// output and the process ends at once, without running the other threads' exit handlers.
[[noreturn]] void allocation_failure_on_worker(const char* name, const char* detail) {
  if (detail != nullptr) {
    std::fprintf(stdout, "\n*** %s was not allocated: %s\n", name, detail);
  } else {
    std::fprintf(stdout, "\n*** %s was not allocated.\n", name);
  }
  std::fflush(stdout);
  std::fputs("*** Fatal error has occur. Execution terminated.\n", stderr);
  std::_Exit(1);
}
}  // namespace

void allocation_failure(const char* name) {
  if (report_capturing()) allocation_failure_on_worker(name, nullptr);
  report_printf("\n*** %s was not allocated.\n", name);
  report_flush();
  std::exit(1);
}

void allocation_failure(const char* name, const char* detail) {
  if (report_capturing()) allocation_failure_on_worker(name, detail);
  report_printf("\n*** %s was not allocated: %s\n", name, detail);
  std::fflush(stdout);
  std::exit(1);
}

namespace {
constexpr std::uint64_t UNKNOWN_BUDGET = std::numeric_limits<std::uint64_t>::max();

// The first number of a file (a cgroup control file), or false when it is absent or holds a word
// such as "max" (no limit).
bool read_number(const std::string& path, std::uint64_t& value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  unsigned long long number = 0;
  const bool found = std::fscanf(file, "%llu", &number) == 1;
  std::fclose(file);
  value = number;
  return found;
}

// MemAvailable (what the system can give without swapping out) plus the free swap space.
std::uint64_t system_budget() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return UNKNOWN_BUDGET;
  unsigned long long available_kb = 0, swap_kb = 0;
  bool found = false;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      available_kb = value;
      found = true;
    } else if (std::sscanf(line, "SwapFree: %llu kB", &value) == 1) {
      swap_kb = value;
    }
  }
  std::fclose(meminfo);
  if (!found) return UNKNOWN_BUDGET;
  return (available_kb + swap_kb) * 1024;
}

// What the control groups the process runs in (a container, a Slurm job) still allow: the limit
// minus the usage, over the process's own group and every group above it, in cgroup v2 (one
// hierarchy, memory.max) and v1 (the memory controller, memory.limit_in_bytes). A container sees
// its own group at the root of the mount, which is read as well. The kernel ends a process that
// passes the limit without a word, however much memory the machine has free.
}  // namespace

std::uint64_t cgroup_memory_budget(const std::string& self_cgroup, const std::string& root) {
  std::uint64_t budget = UNKNOWN_BUDGET;
  auto consider = [&budget](const std::string& folder, const char* limit_file, const char* usage_file) {
    std::uint64_t limit = 0, usage = 0;
    // v1 writes "no limit" as a huge number near 2^63.
    if (!read_number(folder + "/" + limit_file, limit) || limit >= (std::uint64_t{1} << 62)) return;
    if (!read_number(folder + "/" + usage_file, usage)) usage = 0;
    budget = std::min(budget, limit > usage ? limit - usage : 0);
  };
  auto walk = [&consider](const std::string& mount, std::string path, const char* limit_file, const char* usage_file) {
    consider(mount, limit_file, usage_file);
    while (!path.empty() && path != "/") {
      consider(mount + path, limit_file, usage_file);
      path.resize(path.rfind('/'));
    }
  };
  std::string v2_path, v1_path;
  if (std::FILE* groups = std::fopen(self_cgroup.c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, groups) != nullptr) {
      std::string entry(line);
      if (!entry.empty() && entry.back() == '\n') entry.pop_back();
      const std::size_t first = entry.find(':');
      const std::size_t second = first == std::string::npos ? std::string::npos : entry.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers = entry.substr(first + 1, second - first - 1);
      const std::string path = entry.substr(second + 1);
      if (entry.compare(0, first, "0") == 0 && controllers.empty()) {
        v2_path = path;
      } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
        v1_path = path;
      }
    }
    std::fclose(groups);
  }
  walk(root, v2_path, "memory.max", "memory.current");
  walk(root + "/memory", v1_path, "memory.limit_in_bytes", "memory.usage_in_bytes");
  return budget;
}

namespace {

// HAPLOTRAIT_MEMORY_LIMIT: a budget in bytes that the run must keep within (a whole number,
// optionally followed by K, M or G for powers of 1024), for a user who shares a machine without
// a control group, and for the tests of the refusal.
std::uint64_t user_budget() {
  const char* text = std::getenv("HAPLOTRAIT_MEMORY_LIMIT");
  if (text == nullptr || *text == '\0') return UNKNOWN_BUDGET;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &end, 10);
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift != 0) end++;
  if (errno != 0 || end == text || *end != '\0' || !std::isdigit(static_cast<unsigned char>(*text)) ||
      number > (UNKNOWN_BUDGET >> shift)) {
    // Once per value: the budget is read before every large allocation.
    static std::string warned;
    if (warned != text) {
      warning_message(format_message("HAPLOTRAIT_MEMORY_LIMIT, %.40s, is not a number of bytes; it is ignored.", text));
      warned = text;
    }
    return UNKNOWN_BUDGET;
  }
  return static_cast<std::uint64_t>(number) << shift;
}
}  // namespace

std::uint64_t available_memory() {
  return std::min({system_budget(), cgroup_memory_budget("/proc/self/cgroup", "/sys/fs/cgroup"), user_budget()});
}

bool exceeds_available_memory(std::size_t bytes) {
  return static_cast<std::uint64_t>(bytes) > available_memory();
}
