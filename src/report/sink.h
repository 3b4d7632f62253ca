// Where a report goes. The text report is one sink; the machine-readable tables are another.
// Report code formats a record once and hands the pieces to the sink; computations never print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The kinds of machine-readable table a run can produce; each becomes one file PREFIX.<name>.tsv.
enum class table_kind {
  alleles,
  hwe,
  ld,
  haplotypes,
  diplotypes,
  association,
  windows,
  htsnp,
  sets,
  bootstrap,
  outliers,
  regression,
};
constexpr int TABLE_KIND_COUNT = 12;

// File name part of a kind ("alleles", "hwe", ...).
const char* table_name(table_kind kind);
// The columns of a kind, in file order. A row names the columns it fills; the others are NA.
const std::vector<std::string>& table_columns(table_kind kind);

// One value of a table row: the column it belongs to and its text. Numbers are written at full
// precision (the shortest text that reads back to the same double); a value that does not exist
// (not a number, an undefined odds ratio) is "NA".
struct table_cell {
  std::string column;
  std::string text;
};
table_cell cell(std::string_view column, double value);
table_cell cell(std::string_view column, int value);
table_cell cell(std::string_view column, long long value);
// Text is kept as it is except that tabs and line ends, which would break the row, become blanks.
table_cell cell(std::string_view column, std::string_view text);
table_cell cell(std::string_view column, const char* text);
table_cell na_cell(std::string_view column);
// The full-precision text of a number ("NA" when it is not a number).
std::string table_number(double value);

class report_sink {
 public:
  virtual ~report_sink() = default;
  // A piece of the text report.
  virtual void text(std::string_view piece) = 0;
  // One record of a machine-readable table. The text report has no tables and ignores it.
  virtual void row(table_kind kind, const std::vector<table_cell>& cells) {
    (void)kind;
    (void)cells;
  }
  // Whether rows are kept at all: report code skips building rows nobody reads.
  virtual bool wants_rows() const { return false; }
  // printf-style text into the report.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// The text report of the run: the report stream on standard output.
report_sink& text_report();

// The sink every report function writes to: the text report unless the run sets another (a sink
// that also writes tables). Only report code writes to it; computations return records.
report_sink& out();
void set_out(report_sink* sink);

// The analysis whose haplotype and diplotype tables are being printed ("inference",
// "binary_dominant", ...). Frequency and diplotype tables printed outside any scope (the traces of
// restarts, the extra output of the LD table) are text only, so each estimate gives one set of rows.
class table_scope {
 public:
  explicit table_scope(std::string analysis);
  ~table_scope();
  table_scope(const table_scope&) = delete;
  table_scope& operator=(const table_scope&) = delete;

 private:
  std::string previous_;
};
// The current analysis name; empty outside every scope.
const std::string& table_analysis();
// "binary" or "quantitative" (penetrance or QTL model) joined to the mode name by '_'.
std::string association_label(bool quantitative, int mode);
// "dominant", "recessive", "genotype", "over_dominant" (or "none").
const char* mode_name(int mode);
