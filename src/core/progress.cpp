#include "core/progress.h"

#include <unistd.h>

#include <chrono>

namespace {
bool show_progress = true;
// Meters alive on this thread: only the outermost one (the windows, not the permutations of a
// window) shows its progress.
thread_local int open_meters = 0;

// A computation this short shows nothing.
constexpr double QUIET_START = 2.0;
// Seconds between two redraws on a terminal, and between two lines elsewhere.
constexpr double TERMINAL_INTERVAL = 0.25;
constexpr double LINE_INTERVAL = 10.0;

double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void set_progress_enabled(bool enabled) { show_progress = enabled; }
bool progress_enabled() { return show_progress; }

std::string progress_duration(double seconds) {
  if (!(seconds >= 0.0)) seconds = 0.0;
  if (seconds > 1e9) seconds = 1e9;
  const long long s = static_cast<long long>(seconds);
  char text[48];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

progress_meter::progress_meter(const char* what, long long total)
    : progress_meter(what, total, steady_seconds, stderr, isatty(STDERR_FILENO) != 0) {}

progress_meter::progress_meter(const char* what, long long total, double (*clock)(), std::FILE* stream,
                               bool terminal)
    : what_(what), total_(total), clock_(clock), stream_(stream), terminal_(terminal),
      enabled_(show_progress && open_meters == 0), start_(clock()) {
  open_meters++;
}

progress_meter::~progress_meter() {
  open_meters--;
  // A line redrawn in place is wiped, so that the terminal shows what it showed before.
  if (terminal_ && width_ > 0) {
    std::fprintf(stream_, "\r%*s\r", static_cast<int>(width_), "");
    std::fflush(stream_);
  }
}

double progress_meter::elapsed() const { return clock_() - start_; }

void progress_meter::update(long long done) {
  if (!enabled_) return;
  const double now = clock_();
  // On a terminal the line appears after two seconds; a log gets its first line after ten.
  if (now - start_ < (terminal_ ? QUIET_START : LINE_INTERVAL)) return;
  if (last_ >= 0.0 && now - last_ < (terminal_ ? TERMINAL_INTERVAL : LINE_INTERVAL)) return;
  draw(done, now);
}

void progress_meter::draw(long long done, double now) {
  last_ = now;
  const double spent = now - start_;
  std::string line = "haplotrait: " + what_ + " " + std::to_string(done) + "/" + std::to_string(total_) + ", " +
                     progress_duration(spent) + " elapsed";
  if (done > 0 && done < total_) {
    line += ", about " + progress_duration(spent / static_cast<double>(done) * static_cast<double>(total_ - done)) +
            " left";
  }
  if (terminal_) {
    const std::size_t width = line.size();
    if (width < width_) line.append(width_ - width, ' ');
    width_ = line.size();
    std::fprintf(stream_, "\r%s", line.c_str());
  } else {
    std::fprintf(stream_, "%s\n", line.c_str());
  }
  std::fflush(stream_);
}
