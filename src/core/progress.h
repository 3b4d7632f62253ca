// Progress of a long computation on standard error: "haplotrait: permutations 1200/10000,
// 0:42 elapsed, about 5:08 left". Nothing is written when progress is switched off (-q), and
// nothing ever goes into the report. On a terminal the line appears after two seconds, is redrawn
// in place (carriage return) and wiped at the end; otherwise a line is written every ten seconds,
// the first after ten seconds. A meter made while another is alive on the same thread (the
// permutations of one window) stays silent.
#pragma once

#include <cstdio>
#include <string>

// Whether progress is shown at all (on by default; -q turns it off).
void set_progress_enabled(bool enabled);
bool progress_enabled();

// "0:07", "12:30", "3:04:05" for a number of seconds (rounded down).
std::string progress_duration(double seconds);

class progress_meter {
 public:
  // `what` names the items ("permutations", "windows", "pairs of loci"); `total` is their number.
  progress_meter(const char* what, long long total);
  // For tests: the clock in seconds, the stream and whether it is a terminal are given.
  progress_meter(const char* what, long long total, double (*clock)(), std::FILE* stream, bool terminal);
  ~progress_meter();
  progress_meter(const progress_meter&) = delete;
  progress_meter& operator=(const progress_meter&) = delete;

  // `done` items are finished. Cheap when nothing is due.
  void update(long long done);
  // Seconds since the meter was made.
  double elapsed() const;

 private:
  void draw(long long done, double now);

  std::string what_;
  long long total_;
  double (*clock_)();
  std::FILE* stream_;
  bool terminal_;
  bool enabled_;
  double start_;
  double last_ = -1.0;   // when a line was last written (-1: never)
  std::size_t width_ = 0; // length of the line drawn last on a terminal
};
