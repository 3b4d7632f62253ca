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

// The text of the calling thread's capture, if any.
thread_local std::string* captured = nullptr;

[[noreturn]] void write_failed(int error) {
  std::fprintf(stderr, "haplotrait: the report could not be written to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  std::fflush(stderr);
  // Nothing more can reach the report; exit without trying to write the rest of the buffer again.
  std::_Exit(1);
}
}  // namespace

// The writes leave errno as they found it: a reader reports the reason of its own failure after
// its message has gone into the report.
void report_write(std::string_view text) {
  if (captured != nullptr) {
    captured->append(text);
    return;
  }
  const int saved = errno;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) write_failed(errno);
  errno = saved;
}

void report_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (captured != nullptr) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    if (length > 0) {
      const std::size_t start = captured->size();
      captured->resize(start + static_cast<std::size_t>(length) + 1);
      std::vsnprintf(captured->data() + start, static_cast<std::size_t>(length) + 1, format, again);
      captured->resize(start + static_cast<std::size_t>(length));
    }
    va_end(again);
    va_end(args);
    return;
  }
  const int saved = errno;
  errno = 0;
  const int written = std::vfprintf(stdout, format, args);
  va_end(args);
  if (written < 0) write_failed(errno);
  errno = saved;
}

void report_flush() {
  if (captured != nullptr) return;
  const int saved = errno;
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) write_failed(errno);
  errno = saved;
}

void setup_report_stream() {
  if (isatty(fileno(stdout))) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  } else {
    std::setvbuf(stdout, stdout_buffer, _IOFBF, STDOUT_BUFFER_SIZE);
  }
}

report_capture::report_capture(std::string& text) : outer_(captured) { captured = &text; }

report_capture::~report_capture() { captured = outer_; }

bool report_capturing() { return captured != nullptr; }
