#include "report/sink.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/output.h"

void report_sink::printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    va_end(again);
    text(std::string_view(buffer, static_cast<std::size_t>(length)));
    return;
  }
  std::string large(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  large.resize(static_cast<std::size_t>(length));
  text(large);
}

namespace {
class text_report_sink final : public report_sink {
 public:
  void text(std::string_view piece) override { report_write(piece); }
};
}  // namespace

report_sink& text_report() {
  static text_report_sink sink;
  return sink;
}

namespace {
report_sink* current_sink = nullptr;
}  // namespace

report_sink& out() { return current_sink != nullptr ? *current_sink : text_report(); }

void set_out(report_sink* sink) { current_sink = sink; }
