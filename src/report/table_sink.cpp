/*
 * Collects the rows of each table kind into a temporary file named after the final one plus
 * ".partial-" and the process ID, and keeps the LD and window rows so that commit() can draw their
 * pictures. commit() writes the pictures, closes the tables and renames the files only after every
 * file is complete. On any failure, or when the sink is destroyed without a commit, every
 * temporary is removed. The pending list ties these temporaries to the exit handler and to the
 * stop cleanups, so a run that ends early leaves none of them behind.
 */
#include "report/table_sink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

#include "core/stop.h"

namespace {
// Temporary files not yet renamed. A run that ends through exit() (a fatal error) never reaches
// the sink's destructor, so they are removed at exit as well; a run stopped by a signal removes
// them through the stop handlers (core/stop.h).
std::vector<std::string>& pending_files() {
  // Built on first use, so it exists before any name is added or the exit handler runs.
  static std::vector<std::string> files;
  return files;
}

extern "C" void remove_pending_at_exit() {
  for (const std::string& name : pending_files()) unlink(name.c_str());
}

void watch_pending_files() {
  // The handler is registered once per process, even when several sinks are made.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The list must exist before the handler is registered: exit() destroys statics made after a
  // handler before it calls that handler.
  pending_files().reserve(2 * TABLE_KIND_COUNT + 2);
  std::atexit(remove_pending_at_exit);
}

// Callers add the name before creating the file, so no file exists that the cleanups do not know
// about.
void add_pending(const std::string& name) {
  pending_files().push_back(name);
  add_stop_cleanup(name.c_str());
}

void forget_pending(const std::string& name) {
  std::vector<std::string>& files = pending_files();
  // Removes every copy of the name, not only the first.
  files.erase(std::remove(files.begin(), files.end(), name), files.end());
  remove_stop_cleanup(name.c_str());
}

std::string temporary_name(const std::string& name) {
  // For example, "out.hwe.tsv" in process 4321 becomes "out.hwe.tsv.partial-4321". commit() cuts
  // at the last ".partial-" to get back the final name.
  return name + ".partial-" + std::to_string(static_cast<long>(getpid()));
}

// Reads errno, so it must be called right after the call that failed.
std::string reason(const std::string& path) {
  return "Table file " + path + " cannot be written (" + std::strerror(errno) + ").";
}

// A linear search in which the first cell with the column wins.
const std::string* find_cell(const std::vector<table_cell>& cells, const char* column) {
  for (const table_cell& c : cells) {
    if (c.column == column) return &c.text;
  }
  return nullptr;
}

double number_of(const std::vector<table_cell>& cells, const char* column) {
  const std::string* text = find_cell(cells, column);
  // A missing cell or "NA" gives NaN. strtod gives 0 for text that is not a number.
  if (text == nullptr || *text == "NA") return std::nan("");
  return std::strtod(text->c_str(), nullptr);
}
}  // namespace

std::string check_table_prefix(const std::string& prefix) {
  // The name carries the process ID, so an existing file is not overwritten, and the probe is
  // removed again.
  const std::string probe = temporary_name(prefix + ".probe");
  std::FILE* file = std::fopen(probe.c_str(), "w");
  if (file == nullptr) {
    return "Table files cannot be written with prefix " + prefix + " (" + std::strerror(errno) + ").";
  }
  std::fclose(file);
  std::remove(probe.c_str());
  return "";
}

table_sink::table_sink(std::string prefix, ld_colour colour) : prefix_(std::move(prefix)), colour_(colour) {
  watch_pending_files();
}

table_sink::~table_sink() {
  if (!committed_) discard();
}

void table_sink::discard() {
  // Temporary names stay set after a discard, so a later row of that kind finds no file and is
  // dropped.
  for (open_table& table : table_) {
    if (table.file != nullptr) std::fclose(table.file);
    table.file = nullptr;
    if (!table.temporary.empty()) {
      std::remove(table.temporary.c_str());
      forget_pending(table.temporary);
    }
  }
  for (const std::string& name : written_) {
    std::remove(name.c_str());
    forget_pending(name);
  }
  written_.clear();
}

void table_sink::row(table_kind kind, const std::vector<table_cell>& cells) {
  const int k = static_cast<int>(kind);
  const std::vector<std::string>& columns = table_columns(kind);
  open_table& table = table_[k];
  // The first row of a kind creates its file. If fopen fails, the name stays with a null file, so
  // later rows are dropped and commit() reports the table.
  if (table.file == nullptr && table.temporary.empty()) {
    table.temporary = temporary_name(prefix_ + "." + table_name(kind) + ".tsv");
    add_pending(table.temporary);
    table.file = std::fopen(table.temporary.c_str(), "w");
    if (table.file != nullptr) {
      std::string header;
      for (std::size_t c = 0; c < columns.size(); c++) header += (c ? "\t" : "") + columns[c];
      header += '\n';
      std::fputs(header.c_str(), table.file);
    }
  }
  if (table.file == nullptr) return;  // commit() reports the file
  std::string line;
  // Cells are written in column order, so the order of cells in a row does not matter. Cells whose
  // column is not in the table are ignored.
  for (std::size_t c = 0; c < columns.size(); c++) {
    if (c) line += '\t';
    const std::string* text = find_cell(cells, columns[c].c_str());
    line += text != nullptr ? *text : "NA";
  }
  line += '\n';
  std::fputs(line.c_str(), table.file);

  if (kind == table_kind::ld) {
    // LD rows must carry locus1 and locus2 cells.
    const int locus1 = std::atoi(find_cell(cells, "locus1")->c_str());
    const int locus2 = std::atoi(find_cell(cells, "locus2")->c_str());
    ld_.push_back({locus1, locus2, number_of(cells, "Dprime"), number_of(cells, "r2")});
    // The SNP's ID names it along the picture's edge, or its chromosome and position.
    auto remember_name = [&](int locus, const char* id, const char* chrom, const char* pos) {
      const std::string* text = find_cell(cells, id);
      // The first name seen for a locus is kept. An ID that is empty or "." falls back to
      // chromosome and position, for example "3:12345".
      if (text == nullptr || ld_names_.count(locus) != 0) return;
      if (!text->empty() && *text != ".") {
        ld_names_[locus] = *text;
      } else if (const std::string* c = find_cell(cells, chrom), *p = find_cell(cells, pos); c && p) {
        ld_names_[locus] = *c + ":" + *p;
      }
    };
    remember_name(locus1, "id1", "chrom1", "pos1");
    remember_name(locus2, "id2", "chrom2", "pos2");
  } else if (kind == table_kind::windows) {
    // Window rows must carry trait, mode and window. The series name is "trait mode", for example
    // "bmi dominant".
    windows_.push_back({*find_cell(cells, "trait") + " " + *find_cell(cells, "mode"),
                        std::atoi(find_cell(cells, "window")->c_str()), number_of(cells, "p_value")});
  }
}

std::string table_sink::write_file(const std::string& name, const std::string& content) {
  const std::string temporary = temporary_name(name);
  add_pending(temporary);
  std::FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return reason(name);
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  if (std::fclose(file) != 0 || !written) return reason(name);
  // Only a fully written file is queued for renaming.
  written_.push_back(temporary);
  return "";
}

std::string table_sink::commit() {
  std::string failure;
  if (!ld_.empty()) {
    std::vector<ld_picture_cell> cells;
    for (const ld_cell& c : ld_) {
      // The picture shows r2 or |D'|, depending on the colour chosen.
      cells.push_back({c.locus1, c.locus2, colour_ == ld_colour::r2 ? c.r2 : std::fabs(c.Dprime)});
    }
    failure = write_file(prefix_ + ".ld.svg", ld_picture_svg(cells, colour_ == ld_colour::r2 ? "r2" : "D'", ld_names_));
  }
  if (failure.empty() && !windows_.empty()) {
    std::vector<window_series> series;
    for (const window_point& point : windows_) {
      // Series appear in the order of their first row, and points keep the order of their rows.
      auto found = std::find_if(series.begin(), series.end(),
                                [&](const window_series& s) { return s.name == point.series; });
      if (found == series.end()) {
        series.push_back({point.series, {}});
        found = series.end() - 1;
      }
      found->points.emplace_back(point.window, point.p_value);
    }
    failure = write_file(prefix_ + ".windows.svg", window_picture_svg(series));
  }
  // Stops at the first failure. Tables that were never written have no temporary name and are
  // skipped.
  for (int k = 0; k < TABLE_KIND_COUNT && failure.empty(); k++) {
    open_table& table = table_[k];
    if (table.temporary.empty()) continue;
    const std::string name = prefix_ + "." + table_name(static_cast<table_kind>(k)) + ".tsv";
    if (table.file == nullptr) {
      failure = reason(name);
      break;
    }
    // ferror catches earlier fputs failures, which row() never checks.
    const bool bad = std::ferror(table.file) != 0;
    const int closed = std::fclose(table.file);
    table.file = nullptr;
    if (bad || closed != 0) {
      failure = reason(name);
      break;
    }
    written_.push_back(table.temporary);
    table.temporary.clear();
  }
  if (!failure.empty()) {
    discard();
    return failure;
  }
  // Every file is complete: only now do they take their names.
  for (const std::string& temporary : written_) {
    // For example, "out.ld.svg.partial-4321" becomes "out.ld.svg".
    const std::string name = temporary.substr(0, temporary.rfind(".partial-"));
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
      failure = reason(name);
      break;
    }
    forget_pending(temporary);
  }
  if (!failure.empty()) {
    discard();
    return failure;
  }
  written_.clear();
  // Marks the sink as committed, so the destructor no longer discards.
  committed_ = true;
  return "";
}
