// The report stream: the text report on standard output. Every part of the program that writes
// into the report (the report layer, the messages of error_message and warning_message, the option
// echo) writes through here, so that every piece keeps its place and every write is checked: a
// report that cannot be written (a full disk, a closed pipe, a closed standard output) ends the run
// with a message on standard error and status 1, never with status 0 and a cut report.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Appends text to the report.
void report_write(std::string_view text);
// Appends printf-style formatted text to the report.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The end of a section: what was written so far is handed to the system, so that a run stopped
// later keeps it.
void report_flush();
// The report stream's buffering: a line at a time on a terminal, large blocks otherwise.
void setup_report_stream();

// While it lives, the report text written on the thread that made it (report_write, report_printf,
// and so every message and report line) is appended to `text` instead of going to standard output,
// and report_flush does nothing on that thread. A worker thread computing one of several items
// (a window) keeps its part of the report this way; the thread that prints hands the parts to the
// report in item order.
class report_capture {
 public:
  explicit report_capture(std::string& text);
  ~report_capture();
  report_capture(const report_capture&) = delete;
  report_capture& operator=(const report_capture&) = delete;

 private:
  std::string* outer_;
};
// Whether the calling thread's report text is being captured.
bool report_capturing();
