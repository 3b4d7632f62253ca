#include "core/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Reports are long and written piece by piece; a large buffer keeps the number of writes small.
// It has static storage so that it outlives every path that ends the process with exit().
constexpr std::size_t STDOUT_BUFFER_SIZE = 1 << 18;
char stdout_buffer[STDOUT_BUFFER_SIZE];

[[noreturn]] void write_failed(int error) {
  std::fprintf(stderr, "haplotrait: the report could not be written to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  std::fflush(stderr);
  // Nothing more can reach the report; exit without trying to write the rest of the buffer again.
  std::_Exit(1);
}
}  // namespace

void report_write(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) write_failed(errno);
}

void report_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vfprintf(stdout, format, args);
  va_end(args);
  if (written < 0) write_failed(errno);
}

void report_flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) write_failed(errno);
}

void setup_report_stream() {
  if (isatty(fileno(stdout))) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  } else {
    std::setvbuf(stdout, stdout_buffer, _IOFBF, STDOUT_BUFFER_SIZE);
  }
}
