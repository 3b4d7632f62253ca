/*
 * Implements the report sink and the table helpers. report_sink::printf formats text and passes it
 * to the virtual text(), and the default sink sends each piece to report_write. out() returns the
 * sink given to set_out, or the default sink when none is set. Each table_kind has a fixed name
 * and column list, and the cell helpers turn values into text: NaN becomes "NA", and tabs and line
 * breaks become spaces. table_scope sets the analysis label returned by table_analysis() and
 * restores the previous label when it ends, so scopes nest.
 */
#include "report/sink.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "core/output.h"

// The text is first formatted into a 512-byte stack buffer. A copy of the argument list is taken
// first because the first vsnprintf consumes args. A negative length means a formatting error, and
// then nothing is written. For example, a 600-character line gives length 600, which is at least
// 512, so it is formatted again into a string of 601 bytes and then trimmed back to 600.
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
  // The extra byte holds the terminating NUL that vsnprintf writes; the resize below removes it
  // from the text.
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
// A null pointer means out() falls back to the default text sink.
report_sink* current_sink = nullptr;
}  // namespace

report_sink& out() { return current_sink != nullptr ? *current_sink : text_report(); }

// Only the pointer is stored, so the sink must outlive its use through out(). Passing nullptr
// reverts to text_report().
void set_out(report_sink* sink) { current_sink = sink; }

// ---- Tables ----

namespace {
struct table_layout {
  const char* name;
  std::vector<std::string> columns;
};

const table_layout& layout(table_kind kind) {
  // The array is indexed by static_cast<int>(kind), so its entries must follow the order of the
  // table_kind enumerators, with TABLE_KIND_COUNT entries in all.
  static const table_layout layouts[TABLE_KIND_COUNT] = {
      // chromosome, position and id of the SNP when the input names its sites (VCF, BCF, PLINK).
      {"alleles",
       {"locus", "major_allele", "major_count", "major_frequency", "minor_allele", "minor_count", "minor_frequency",
        "missing", "total", "chrom", "pos", "id"}},
      {"hwe",
       {"locus", "PIC", "heterozygosity", "variance", "statistic", "p_value", "genotype_major", "count_major",
        "genotype_het", "count_het", "genotype_minor", "count_minor", "genotypes"}},
      // id, chromosome and position of both SNPs when the input names its sites (VCF, BCF, PLINK).
      {"ld",
       {"locus1", "locus2", "D", "Dprime", "r2", "Q", "LRC", "distance", "entropy", "id1", "id2", "chrom1", "pos1",
        "chrom2", "pos2"}},
      {"haplotypes",
       {"analysis", "loci", "rank", "haplotype", "frequency", "p_0", "p_noLD", "D", "cumulative", "estimate", "SE",
        "source"}},
      {"diplotypes",
       {"analysis", "loci", "subject", "subject_number", "phenotype", "rank", "haplotype1", "haplotype2",
        "probability", "population_frequency"}},
      {"association",
       {"trait", "mode", "group", "set", "loci", "LRC", "statistic", "df", "p_value", "permutation_p_value",
        "penetrance0", "penetrance0_lower", "penetrance0_upper", "penetrance1", "penetrance1_lower",
        "penetrance1_upper", "penetrance2", "penetrance2_lower", "penetrance2_upper", "mean0", "mean0_lower",
        "mean0_upper", "mean1", "mean1_lower", "mean1_upper", "mean2", "mean2_lower", "mean2_upper", "sigma",
        "sigma_lower", "sigma_upper", "odds_ratio", "odds_ratio_lower", "odds_ratio_upper"}},
      // The window's loci, and where they lie when the input names its sites.
      {"windows",
       {"trait", "mode", "window", "statistic", "p_value", "penetrance0", "penetrance1", "penetrance2",
        "mean0", "mean1", "mean2", "sigma", "group", "loci", "chrom", "start_pos", "end_pos", "first_id",
        "last_id"}},
      {"htsnp", {"loci", "htsnps", "rank", "haplotype", "frequency", "cumulative", "htsnp_haplotype"}},
      {"sets",
       {"trait", "mode", "rank", "set", "group", "statistic", "p_value", "penetrance0", "penetrance1", "penetrance2",
        "mean0", "mean1", "mean2", "sigma", "odds_ratio"}},
      {"bootstrap", {"analysis", "quantity", "estimate", "average", "SE", "lower", "upper"}},
      {"outliers", {"analysis", "unit", "subject", "log10_likelihood", "side", "inner_fence", "outer_fence"}},
      {"regression", {"trait", "mode", "group", "loci", "term", "beta", "se", "statistic", "p_value"}},
  };
  return layouts[static_cast<int>(kind)];
}

// The result holds no tab or line break, so a cell's text cannot split a row or a line.
std::string clean(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return result;
}
}  // namespace

const char* table_name(table_kind kind) { return layout(kind).name; }

const std::vector<std::string>& table_columns(table_kind kind) { return layout(kind).columns; }

// std::to_chars without a precision writes the shortest text that reads back to the same double.
// NaN is written as "NA" instead.
std::string table_number(double value) {
  if (std::isnan(value)) return "NA";
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

table_cell cell(std::string_view column, double value) { return {std::string(column), table_number(value)}; }
table_cell cell(std::string_view column, int value) { return {std::string(column), std::to_string(value)}; }
table_cell cell(std::string_view column, long long value) { return {std::string(column), std::to_string(value)}; }
// Text cells are cleaned, and the const char* overload forwards here, so string literals are
// cleaned too. Numeric cells skip cleaning.
table_cell cell(std::string_view column, std::string_view text) { return {std::string(column), clean(text)}; }
table_cell cell(std::string_view column, const char* text) { return cell(column, std::string_view(text)); }
table_cell na_cell(std::string_view column) { return {std::string(column), "NA"}; }

namespace {
std::string& current_analysis() {
  static std::string analysis;
  return analysis;
}
}  // namespace

// The current label is moved into previous_ before the new one is set, and the destructor moves it
// back. Nested scopes therefore restore labels in reverse order, and the label is empty outside
// any scope.
table_scope::table_scope(std::string analysis) : previous_(std::move(current_analysis())) {
  current_analysis() = std::move(analysis);
}

table_scope::~table_scope() { current_analysis() = std::move(previous_); }

const std::string& table_analysis() { return current_analysis(); }

const char* mode_name(int mode) {
  static constexpr const char* names[5] = {"none", "dominant", "recessive", "genotype", "over_dominant"};
  // Any mode outside 0..4 is named "none". For example, association_label(true, 1) gives
  // "quantitative_dominant".
  return mode >= 0 && mode <= 4 ? names[mode] : "none";
}

std::string association_label(bool quantitative, int mode) {
  return std::string(quantitative ? "quantitative_" : "binary_") + mode_name(mode);
}
