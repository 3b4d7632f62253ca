#include "core/handler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/output.h"

int error_flag = 0;
int error_check_flag = 0;
char error_message_buffer[ERROR_MESSAGE_BUFFER_SIZE];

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

int error_check() {
  if (error_flag == 0) return 0;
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

void allocation_failure(const char* name) {
  report_printf("\n*** %s was not allocated.\n", name);
  report_flush();
  std::exit(1);
}

bool exceeds_available_memory(std::size_t bytes) {
  // MemAvailable: what the system can give without swapping out, plus the free swap space.
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return false;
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
  if (!found) return false;
  return bytes / 1024 > available_kb + swap_kb;
}
