// The machine-readable tables of a run (-o PREFIX): one tab-separated file per kind of table, and
// the pictures drawn from their rows. Everything is written under temporary names and given its
// final name only when the run has ended well, so a failed or stopped run leaves no table behind.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/sink.h"

// How the LD picture colours its cells.
enum class ld_colour { Dprime, r2 };

// Empty when files named PREFIX.* can be created; otherwise the reason, naming the path.
std::string check_table_prefix(const std::string& prefix);

class table_sink final : public report_sink {
 public:
  table_sink(std::string prefix, ld_colour colour);
  // Removes the temporary files of a run that did not reach commit().
  ~table_sink() override;
  table_sink(const table_sink&) = delete;
  table_sink& operator=(const table_sink&) = delete;

  // The tables hold no report text.
  void text(std::string_view piece) override { (void)piece; }
  void row(table_kind kind, const std::vector<table_cell>& cells) override;
  bool wants_rows() const override { return true; }

  // Draws the pictures, closes every file and gives it its final name. Returns an empty string,
  // or the reason naming the file that could not be written (the temporary files are then gone).
  std::string commit();

 private:
  struct open_table {
    std::FILE* file = nullptr;
    std::string temporary;
  };
  struct ld_cell {
    int locus1, locus2;
    double Dprime, r2;
  };
  struct window_point {
    std::string series;
    int window;
    double p_value;
  };
  std::string write_file(const std::string& name, const std::string& content);
  void discard();

  std::string prefix_;
  ld_colour colour_;
  open_table table_[TABLE_KIND_COUNT];
  std::vector<std::string> written_;  // temporary names of files closed and waiting for commit
  std::vector<ld_cell> ld_;
  std::map<int, std::string> ld_names_;  // locus number -> SNP name, for inputs that name sites
  std::vector<window_point> windows_;
  bool committed_ = false;
};

// Text to the text report, rows to the tables.
class tee_sink final : public report_sink {
 public:
  tee_sink(report_sink& text, report_sink& tables) : text_(text), tables_(tables) {}
  void text(std::string_view piece) override { text_.text(piece); }
  void row(table_kind kind, const std::vector<table_cell>& cells) override { tables_.row(kind, cells); }
  bool wants_rows() const override { return tables_.wants_rows(); }

 private:
  report_sink& text_;
  report_sink& tables_;
};

// The pictures, as SVG text. cells: (locus1, locus2, value) with value in [0, 1] (|D'| or r^2).
// Loci are labelled by their numbers, followed by the SNP's name where `names` gives one
// (locus number -> ID, or CHR:POS for a site without ID).
struct ld_picture_cell {
  int locus1, locus2;
  double value;
};
std::string ld_picture_svg(const std::vector<ld_picture_cell>& cells, const char* measure,
                           const std::map<int, std::string>& names = {});
struct window_series {
  std::string name;                    // trait and mode
  std::vector<std::pair<int, double>> points;  // window number, p-value
};
std::string window_picture_svg(const std::vector<window_series>& series);
