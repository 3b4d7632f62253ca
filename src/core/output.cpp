#include "core/output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void report_write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void report_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}
