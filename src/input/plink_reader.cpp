/*
 * Reads a PLINK binary fileset (.fam, .bim, .bed) into a variant_table. read_plink_layout reads
 * the two text files, checks the .bed header and size, and records which .bed row belongs to each
 * kept site; read_plink_rows then streams those rows, in that order, to a callback, and read_plink
 * joins the two and decodes each 2-bit genotype into one code per sample. On failure both entry
 * points reset table and rows to empty, so callers never get a partial result.
 */
#include "input/plink_reader.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {
read_status failure(const std::string& message) { return read_status{false, message}; }

// Built only after the fopen result was checked; it closes the file on every return path, failures
// included.
struct file_closer {
  std::FILE* file;
  ~file_closer() { std::fclose(file); }
};

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The whitespace-separated columns of a line, as views into it.
void split_columns(const std::string& line, std::vector<std::string_view>& columns) {
  // The views point into line and stay valid only until line changes; read_columns calls take
  // before the next getline. Only spaces and tabs separate columns: "  a\tbb " gives {"a", "bb"}.
  columns.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i == line.size()) break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
    columns.emplace_back(line.data() + i, j - i);
    i = j;
  }
}

// Where a line is, for its messages (made only when one is needed).
struct line_place {
  const std::string& path;
  const char* what;
  long long number;
  // Built only when a message needs it, so good lines cost no string work.
  std::string text() const {
    return std::string("PLINK ") + what + " file " + path + ", line " + std::to_string(number) + ": ";
  }
};

// Reads a text file of whitespace-separated columns line by line. Calls take(columns, where)
// for every non-blank line; a non-empty string returned by take stops the reading with that
// message.
template <class Take>
std::string read_columns(const std::string& path, const char* what, Take take) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string("PLINK ") + what + " file " + path + " cannot be opened.";
  std::string line;
  std::vector<std::string_view> columns;
  line_place where{path, what, 0};
  while (std::getline(in, line)) {
    where.number++;
    // Drops the carriage return of CRLF files; any other carriage return is then caught below as a
    // control character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (unsigned char c : line) {
      if (c == '\0') return where.text() + "holds a NUL byte; it is not a text file.";
      if ((c < 0x20 && c != '\t') || c == 0x7f)
        return where.text() + "holds control character " + std::to_string(c) + "; IDs and codes must be printable.";
    }
    split_columns(line, columns);
    // Blank lines are skipped but still counted, so line numbers in messages match the file.
    if (columns.empty()) continue;
    std::string message = take(columns, where);
    if (!message.empty()) return message;
  }
  // getline also sets fail at a normal end of file; only bad means the read itself broke.
  if (in.bad()) return std::string("PLINK ") + what + " file " + path + " could not be read to its end.";
  return "";
}

// A whole decimal number with an optional sign; false on anything else or overflow.
bool parse_integer(const std::string& text, long long& value) {
  if (text.empty()) return false;
  // strtoll signals overflow only through errno (ERANGE), so errno is cleared first. The end check
  // rejects trailing text: "12x" stops at 'x' and fails.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size() && (std::isdigit(static_cast<unsigned char>(text.back())) != 0);
}

// Genotype code of each 2-bit .bed value: 0 = two copies of allele 1, 1 = missing,
// 2 = heterozygous, 3 = two copies of allele 2. Codes count allele 1 (allele[1]).
constexpr std::uint8_t bed_to_code[4] = {variant_hom_alt, variant_missing, variant_het, variant_hom_ref};

// The four codes of every .bed byte, so a row decodes one byte (four samples) at a time.
struct bed_byte_table {
  // code[b][i] is sample i of byte b, taken from bits 2i and 2i+1, low bits first: 0x1B gives
  // hom_ref, het, missing, hom_alt for samples 0 to 3.
  std::uint8_t code[256][4];
  bed_byte_table() {
    for (int b = 0; b < 256; b++)
      for (int i = 0; i < 4; i++) code[b][i] = bed_to_code[(b >> (2 * i)) & 3];
  }
};

struct bim_row {
  long long row = 0;  // row of the site in the .bed
  variant_site site;
};

// The .fam is read first because the expected .bed size depends on the sample count.
read_status read_layout(const std::string& prefix, const genomic_region& region, variant_table& table,
                        plink_bed_rows& rows) {
  const std::string fam_path = prefix + ".fam";
  const std::string bim_path = prefix + ".bim";
  const std::string bed_path = prefix + ".bed";

  // .fam
  std::unordered_map<std::string, long long> iid_line;
  std::string message = read_columns(fam_path, ".fam", [&](const std::vector<std::string_view>& columns,
                                                           const line_place& where) -> std::string {
    if (columns.size() != 6)
      return where.text() + std::to_string(columns.size()) +
             " columns; a .fam line has 6 (family ID, individual ID, father, mother, sex, phenotype).";
    // iid_line keeps the first line of each individual ID, so a repeated ID is rejected with both
    // line numbers.
    auto [it, fresh] = iid_line.emplace(columns[1], where.number);
    if (!fresh)
      return where.text() + "individual ID '" + std::string(columns[1]) + "' was already given on line " +
             std::to_string(it->second) + "; the individual IDs name the samples and must be unique.";
    table.sample.emplace_back(columns[1]);
    table.fam_phenotype.emplace_back(columns[5]);
    return "";
  });
  if (!message.empty()) return failure(message);
  if (table.sample.empty()) return failure("PLINK .fam file " + fam_path + " has no sample line.");

  // .bim
  std::vector<bim_row> kept;
  long long bim_rows = 0;
  message = read_columns(bim_path, ".bim", [&](const std::vector<std::string_view>& columns,
                                               const line_place& where) -> std::string {
    if (columns.size() != 6)
      return where.text() + std::to_string(columns.size()) +
             " columns; a .bim line has 6 (chromosome, variant ID, genetic distance, position, allele 1, allele 2).";
    long long pos = 0;
    const std::string position(columns[3]);
    if (!parse_integer(position, pos)) return where.text() + "position '" + position + "' is not a whole number.";
    if (pos < 0)
      return where.text() + "negative position " + position +
             " (PLINK's mark of an excluded variant); remove such variants with plink --make-bed first.";
    // The .bed row is counted before the region and allele filters, so sites that are dropped
    // still hold their row and later row numbers stay aligned with the .bed.
    const long long row = bim_rows++;
    bim_row entry;
    entry.site.chrom = columns[0];
    // The remaining fields are filled only for sites inside the region.
    if (!region_contains(region, entry.site.chrom, pos)) return "";
    entry.site.id = columns[1];
    // "0" is PLINK's code for a missing allele and is stored as an empty allele; column 5 (allele
    // 1) goes to allele[1] and column 6 (allele 2) to allele[0].
    entry.site.allele[1] = columns[4] == "0" ? "" : columns[4];
    entry.site.allele[0] = columns[5] == "0" ? "" : columns[5];
    if (allele_is_symbolic(entry.site.allele[1]) || allele_is_symbolic(entry.site.allele[0])) {
      note_skipped_site(table, entry.site.id, entry.site.chrom, pos);
      return "";
    }
    entry.row = row;
    entry.site.pos = pos;
    kept.push_back(std::move(entry));
    return "";
  });
  if (!message.empty()) return failure(message);

  // .bed
  std::FILE* bed = std::fopen(bed_path.c_str(), "rb");
  if (bed == nullptr) return failure("PLINK .bed file " + bed_path + " cannot be opened.");
  const file_closer close_bed{bed};
  unsigned char header[3] = {0, 0, 0};
  const std::size_t header_bytes = std::fread(header, 1, 3, bed);
  // Fewer than two bytes or a wrong magic number means the file is not a PLINK .bed; a valid magic
  // number followed by no mode byte means the header is cut short.
  if (header_bytes < 2 || header[0] != 0x6c || header[1] != 0x1b)
    return failure("PLINK .bed file " + bed_path + " does not start with the PLINK magic number (0x6c 0x1b).");
  if (header_bytes < 3) return failure("PLINK .bed file " + bed_path + " ends inside its 3-byte header.");
  if (header[2] == 0x00)
    return failure("PLINK .bed file " + bed_path +
                   " is individual-major (written by PLINK before 1.0); only SNP-major files are read. "
                   "Convert it with: plink --bfile " + prefix + " --make-bed --out NEW_PREFIX");
  if (header[2] != 0x01)
    return failure("PLINK .bed file " + bed_path + " has an unknown mode byte " + std::to_string(header[2]) +
                   " after its magic number (1 = SNP-major is read).");

  const long long samples = static_cast<long long>(table.sample.size());
  // Four samples per byte, rounded up: 10 samples need 3 bytes, and the last byte holds 2 samples
  // plus padding.
  const long long row_bytes = (samples + 3) / 4;
  struct stat info;
  if (::fstat(fileno(bed), &info) != 0) return failure("PLINK .bed file " + bed_path + " cannot be measured.");
  // Uses bim_rows, which counts the dropped sites too: 100 .bim lines with 10 samples make 3 + 100
  // x 3 = 303 bytes.
  const long long expected = 3 + bim_rows * row_bytes;
  if (static_cast<long long>(info.st_size) != expected)
    return failure("PLINK .bed file " + bed_path + " holds " + std::to_string(info.st_size) + " bytes, but " +
                   std::to_string(bim_rows) + " variants (.bim) x " + std::to_string(row_bytes) + " bytes for " +
                   std::to_string(samples) + " samples (.fam) + 3 header bytes make " + std::to_string(expected) +
                   "; the three files do not belong together, or the .bed is cut short.");

  rows.bed_path = bed_path;
  rows.samples = samples;
  rows.row_bytes = row_bytes;
  rows.row.clear();
  rows.row.reserve(kept.size());
  table.site.reserve(kept.size());
  // kept is in .bim order, so rows.row rises, and rows.row[k] is the .bed row of table.site[k].
  for (bim_row& entry : kept) {
    rows.row.push_back(entry.row);
    table.site.push_back(std::move(entry.site));
  }
  return read_status{};
}
}  // namespace

read_status read_plink_layout(const std::string& path, const genomic_region& region, variant_table& table,
                              plink_bed_rows& rows) {
  table = variant_table{};
  rows = plink_bed_rows{};
  std::string prefix = path;
  struct stat info;
  // The ".bed" suffix is removed only when a file exists at that exact path; otherwise the whole
  // path is used as the prefix.
  if (ends_with(path, ".bed") && ::stat(path.c_str(), &info) == 0) prefix = path.substr(0, path.size() - 4);
  read_status status = read_layout(prefix, region, table, rows);
  // Clears whatever read_layout had already filled, so a failed read leaves nothing behind.
  if (!status.ok) {
    table = variant_table{};
    rows = plink_bed_rows{};
  }
  return status;
}

read_status read_plink_rows(const plink_bed_rows& rows,
                            const std::function<void(std::size_t, const unsigned char*)>& take) {
  std::FILE* bed = std::fopen(rows.bed_path.c_str(), "rb");
  if (bed == nullptr) return failure("PLINK .bed file " + rows.bed_path + " cannot be opened.");
  const file_closer close_bed{bed};
  std::vector<unsigned char> bytes(static_cast<std::size_t>(rows.row_bytes));
  // Starting at -1 forces a seek before the first row, because no row number equals -1.
  long long next_row = -1;  // row the file position is at (-1: the header)
  for (std::size_t k = 0; k < rows.row.size(); k++) {
    const long long row = rows.row[k];
    // A seek happens only when the wanted row is not where the file already stands; runs of
    // consecutive kept rows are read one after another. The row starts at 3 header bytes plus row
    // x row_bytes.
    if (row != next_row && ::fseeko(bed, static_cast<off_t>(3 + row * rows.row_bytes), SEEK_SET) != 0)
      return failure("PLINK .bed file " + rows.bed_path + " cannot be positioned at variant " +
                     std::to_string(row + 1) + ".");
    if (std::fread(bytes.data(), 1, bytes.size(), bed) != bytes.size())
      return failure("PLINK .bed file " + rows.bed_path + " could not be read at variant " + std::to_string(row + 1) +
                     ".");
    next_row = row + 1;
    // k indexes table.site; the bytes are overwritten by the next read, so take must copy anything
    // it keeps.
    take(k, bytes.data());
  }
  return read_status{};
}

read_status read_plink(const std::string& path, const genomic_region& region, variant_table& table) {
  plink_bed_rows rows;
  read_status status = read_plink_layout(path, region, table, rows);
  if (!status.ok) return status;
  const std::size_t samples = table.sample.size();
  // Codes are stored per site, one site after another: sample s of site k is at k x samples + s.
  table.code.resize(table.site.size() * samples);
  static const bed_byte_table decode;
  status = read_plink_rows(rows, [&](std::size_t k, const unsigned char* bytes) {
    std::uint8_t* out = table.code.data() + k * samples;
    const std::size_t whole = samples / 4;  // bytes whose four samples all exist
    for (std::size_t b = 0; b < whole; b++) std::memcpy(out + 4 * b, decode.code[bytes[b]], 4);
    // Decodes the last, partly filled byte one sample at a time, so its padding bits never reach
    // out.
    for (std::size_t s = 4 * whole; s < samples; s++) out[s] = decode.code[bytes[s >> 2]][s & 3];
    variant_site& site = table.site[k];
    // The loop runs only while first_allele is negative and stops at the first sample that is not
    // missing: a hom_ref sample gives 0, a het or hom_alt sample gives 1.
    for (std::size_t s = 0; s < samples && site.first_allele < 0; s++) {
      if (out[s] == variant_hom_ref) site.first_allele = 0;
      else if (out[s] != variant_missing) site.first_allele = 1;  // a heterozygote is written allele 1 first
    }
  });
  // A failed row read empties the table, as a failed layout read does.
  if (!status.ok) table = variant_table{};
  return status;
}
