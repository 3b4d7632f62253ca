// Where a report goes. The text report is one sink; the machine-readable tables are another.
// Report code formats a record once and hands the pieces to the sink; computations never print.
#pragma once

#include <string_view>

class report_sink {
 public:
  virtual ~report_sink() = default;
  // A piece of the text report.
  virtual void text(std::string_view piece) = 0;
  // printf-style text into the report.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The text report of the run: the report stream on standard output.
report_sink& text_report();

// The sink every report function writes to: the text report unless the run sets another (a sink
// that also writes tables). Only report code writes to it; computations return records.
report_sink& out();
void set_out(report_sink* sink);
