// Genotype file reader: two passes over the file, one to count subjects and columns and check
// that every line has as many columns as the first, one to code the alleles. Every problem a
// pass finds is reported before the run stops at the checkpoint after that pass.
#include "input/genotype.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/handler.h"
#include "input/genotype_format.h"
#include "input/plink_reader.h"
#include "input/polymeasure.h"
#include "input/vcf_reader.h"
#include "input/text.h"

namespace {
// A genotype line has one column per SNP, so no fixed length can hold every study: lines are
// read whole, whatever their length.
constexpr int GENOTYPE_BUFFER_SIZE = 40960;
constexpr int GENOTYPE_READ_LIMIT = 0;
constexpr int MAX_ALLELE_NAMES = 16; // the genotype byte keeps a code in 4 bits

constexpr int LAYOUT_ORIGINAL = 0;
constexpr int LAYOUT_PREFILE = 1;

// Per-locus names in order of first appearance; the position of a name is its code.
struct allele_work {
  std::string name[MAX_ALLELE_NAMES];
};

// Splits the line in place at runs of blanks and tabs (strtok-like): each column becomes a
// zero-terminated text inside the line buffer.
void split_columns(char* line, std::vector<char*>& columns) {
  columns.clear();
  char* p = line;
  for (;;) {
    while (is_blank(*p)) p++;
    if (*p == '\0') return;
    columns.push_back(p);
    while (*p != '\0' && !is_blank(*p)) p++;
    if (*p == '\0') return;
    *p++ = '\0';
  }
}

int count_columns(const char* line) {
  int count = 0;
  const char* p = line;
  for (;;) {
    while (is_blank(*p)) p++;
    if (*p == '\0') return count;
    count++;
    while (*p != '\0' && !is_blank(*p)) p++;
  }
}

int fixed_column_count(int layout) { return layout == LAYOUT_PREFILE ? 6 : 2; }

// Loci of a line with this many columns, rounded toward zero.
int locus_count_of(int layout, int columns) {
  if (layout == LAYOUT_PREFILE) return (columns - 6) / 2;
  return columns - 2;
}

// The file as the standard-error line names it (readers driven without a name say "genotype file").
std::string file_label(const std::string& file_name) {
  return file_name.empty() ? std::string("genotype file") : "genotype file '" + file_name + "'";
}

// A piece that cannot be a genotype line stops the run at once. Returns 1 when an interactive
// run failed (a batch run has ended).
int report_unreadable_piece(line_status status, int line_number, const std::string& file_name) {
  const std::string label = file_label(file_name);
  switch (status) {
    case line_status::overlong:
      error_message("Genotype file input buffer over flow. Change MAX_RECORD_LENGTH.");
      report_error_line("%s, line %d: the line is too long", label.c_str(), line_number);
      break;
    case line_status::nul_byte:
      error_message(format_message("Line %d of genotype file contains a NUL byte; it is not a text file.",
                                   line_number));
      report_error_line("%s, line %d: a NUL byte, not a text file", label.c_str(), line_number);
      break;
    case line_status::carriage_return:
      error_message(format_message(
          "Line %d of genotype file holds a carriage return followed by more text; lines must end with a line feed.",
          line_number));
      report_error_line("%s, line %d: lines end with a carriage return alone", label.c_str(), line_number);
      break;
    case line_status::read_error:
      report_error_line("cannot read %s at line %d: %s", label.c_str(), line_number, std::strerror(errno));
      error_message("Genotype file read error.");
      break;
    default:
      return 0;
  }
  error_check();
  return 1;
}

// Pass 1: counts the data lines and their columns, then sizes the record.
int count_subjects_and_columns(std::FILE* file, genotype_data& data, int layout, const std::string& file_name) {
  std::vector<char> buffer;
  mem_alloc(buffer, GENOTYPE_BUFFER_SIZE, "Genotype file read buffer");
  int subject_count = 0;
  int column_count = 0;
  int line_number = 0;
  std::size_t length = 0;
  for (;;) {
    const line_status status = read_input_line(file, buffer, GENOTYPE_READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) return report_unreadable_piece(status, line_number, file_name);
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    if (check_comment(buffer.data()) == 1) continue;
    const int columns = count_columns(buffer.data());
    subject_count++;
    if (subject_count == 1) {
      column_count = columns;
    } else if (columns != column_count) {
      error_message(format_message(
          "Number of genotype data for subject No. %d is differrent from the number of subject No. 1",
          subject_count));
    }
  }
  buffer = std::vector<char>();
  if (error_check() == 1) return 1;

  // A file without subjects or without a single locus leaves nothing to analyse, and a
  // "prefile" line with an unpaired allele column has a column that belongs to no locus.
  if (subject_count == 0) {
    error_message("Genotype file has no subject data.");
  } else if (locus_count_of(layout, column_count) < 1) {
    error_message(format_message("Number of columns of subject No. 1, %d, is too small: at least %d are needed "
                                 "for one locus.",
                                 column_count, fixed_column_count(layout) + (layout == LAYOUT_PREFILE ? 2 : 1)));
  } else if (layout == LAYOUT_PREFILE && (column_count - 6) % 2 != 0) {
    error_message(format_message("Number of allele columns of subject No. 1, %d, is odd: each locus needs two "
                                 "columns in prefile format.",
                                 column_count - 6));
  }
  if (error_check() == 1) return 1;

  data.subject_count = subject_count;
  data.locus_count = locus_count_of(layout, column_count);
  mem_alloc(data.subject, static_cast<std::size_t>(data.subject_count), "Subject array");
  mem_alloc(data.locus, static_cast<std::size_t>(data.locus_count), "Locus data array");
  mem_alloc(data.genotype_block,
            static_cast<std::size_t>(data.subject_count) * static_cast<std::size_t>(data.locus_count),
            "Genotype array for each subject");
  for (int i = 0; i < data.subject_count; i++) {
    data.subject[i].genotype = data.genotype_block.data() + static_cast<std::size_t>(i) * data.locus_count;
  }
  return 0;
}

struct allele_coder {
  genotype_data& data;
  std::vector<int>& name_count;
  std::vector<allele_work>& work;
  std::vector<char>& long_name_reported;

  // Codes one allele; a name longer than the layout allows is reported once per locus.
  void code(int subject, int locus, int position, const char* allele) {
    if (allele[0] == '\0') allele = "*";
    const int result = set_allele_code(locus, position, allele, &name_count[locus], work[locus].name,
                                       &data.subject[subject].genotype[locus], data.locus[locus]);
    if (result == 4 && long_name_reported[locus] == 0) {
      long_name_reported[locus] = 1;
      error_message(format_message("Allele name, %s, of subject No. %d at locus %d is longer than %d characters.",
                                   allele, subject + 1, locus + 1, MAX_ALLELE_NAME));
    }
  }
};

// Pass 2: fills the names, phenotypes and genotype bytes.
int code_genotypes(std::FILE* file, genotype_data& data, const option_data& option, int layout,
                   const std::string& file_name) {
  std::vector<char> buffer;
  mem_alloc(buffer, GENOTYPE_BUFFER_SIZE, "Genotype file read buffer");
  std::vector<int> name_count;
  std::vector<allele_work> work;
  mem_alloc(name_count, static_cast<std::size_t>(data.locus_count), "Work array to count allele");
  mem_alloc(work, static_cast<std::size_t>(data.locus_count), "Work array to count allele");
  std::vector<char> long_name_reported(static_cast<std::size_t>(data.locus_count), 0);
  allele_coder coder{data, name_count, work, long_name_reported};

  // A file that cannot be read a second time (a pipe) would leave the subjects unfilled.
  if (std::fseek(file, 0L, SEEK_SET) != 0) {
    report_error_line("cannot read %s a second time: %s", file_label(file_name).c_str(), std::strerror(errno));
    error_message("Genotype file cannot be read a second time (rewind failed).");
    return error_check();
  }
  const int phenotype_column = layout == LAYOUT_PREFILE ? 5 : 1;
  const int first_allele_column = fixed_column_count(layout);
  const int allele_columns = layout == LAYOUT_PREFILE ? 2 * data.locus_count : data.locus_count;
  std::vector<char*> columns;
  int subject = 0;
  bool changed = false;
  std::size_t length = 0;
  for (;;) {
    const line_status status = read_input_line(file, buffer, GENOTYPE_READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    if (status != line_status::complete) {
      changed = true;
      break;
    }
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    if (check_comment(buffer.data()) == 1) continue;
    split_columns(buffer.data(), columns);
    if (subject >= data.subject_count ||
        static_cast<int>(columns.size()) != first_allele_column + allele_columns) {
      changed = true;
      break;
    }
    subject_data& entry = data.subject[subject];

    entry.name = kept_subject_name(columns[0]);
    entry.phenotype = phenotype_code(columns[phenotype_column], option);
    entry.QTL_value = 0.0;
    entry.QTL_raw_value = 0.0;
    entry.QTL_normal_score = 0.0;

    for (int c = 0; c < allele_columns; c++) {
      char* text = columns[first_allele_column + c];
      if (layout == LAYOUT_PREFILE) {
        if (std::strcmp(text, "0") == 0) text[0] = '*';
        coder.code(subject, c / 2, c % 2, text);
      } else {
        // Only the first "/" splits the pair; "a" alone stands for "a/a".
        char* slash = text;
        while (*slash != '\0' && *slash != '/') slash++;
        const char* second = text;
        if (*slash == '/') {
          *slash = '\0';
          second = slash + 1;
        }
        coder.code(subject, c, 0, text);
        coder.code(subject, c, 1, second);
      }
    }
    subject++;
  }
  if (changed || subject != data.subject_count) {
    error_message("Genotype file changed while it was read.");
    report_error_line("%s changed between its two readings", file_label(file_name).c_str());
  }
  return 0;
}

int read_genotype(std::FILE* file, genotype_data& data, const option_data& option, int layout,
                  const std::string& file_name) {
  if (count_subjects_and_columns(file, data, layout, file_name) == 1) return 1;
  if (code_genotypes(file, data, option, layout, file_name) == 1) return 1;
  return 0;
}
}  // namespace

int check_comment(char* line) {
  char* cut = std::strchr(line, '#');
  if (cut == nullptr) cut = std::strchr(line, '\r');
  if (cut != nullptr) *cut = '\0';
  for (const char* p = line; *p != '\0'; p++) {
    if (!is_blank(*p)) return 0;
  }
  return 1;
}

namespace {
// Whether a registered allele name is the `length` characters at `allele` (names are mostly a
// character or two: compared here rather than by a library call).
bool same_name(const std::string& name, const char* allele, std::size_t length) {
  if (name.size() != length) return false;
  for (std::size_t i = 0; i < length; i++)
    if (name[i] != allele[i]) return false;
  return true;
}
}  // namespace

int set_allele_code(int locus, int position, const char* allele, int* name_count, std::string* names,
                    std::uint8_t* genotype, locus_data& locus_entry) {
  int code = 2;
  int result = 0;
  // Names are short: counted here, and no further than the longest name allowed.
  std::size_t length = 0;
  while (length <= MAX_ALLELE_NAME && allele[length] != '\0') length++;
  if (length == 1 && allele[0] == '*') {
    locus_entry.missing_allele_total++;
  } else if (length > MAX_ALLELE_NAME) {
    result = 4;
  } else {
    int k = 0;
    while (k < *name_count && !same_name(names[k], allele, length)) k++;
    if (k < *name_count) {
      code = k;
      if (k < 2) locus_entry.allele_total[k]++;
    } else if (*name_count >= MAX_ALLELE_NAMES) {
      result = 3;
    } else {
      const int n = *name_count;
      names[n] = allele;
      code = n;
      if (n < 2) {
        locus_entry.allele_name[n] = allele;
        locus_entry.allele_total[n]++;
      }
      *name_count = n + 1;
      locus_entry.allele_count = n + 1;
      if (n + 1 >= 3 && n + 1 < MAX_ALLELE_NAMES) {
        error_message(format_message("Number of allele, %d, at locus %d is more than 2", n + 1, locus + 1));
        result = 1;
      } else if (n + 1 == MAX_ALLELE_NAMES) {
        error_message(format_message("Number of allele, %d, at locus %d is too many to process", n + 1, locus + 1));
        result = 2;
      }
    }
  }
  const auto c = static_cast<std::uint8_t>(code);
  if (position == 0) {
    *genotype = static_cast<std::uint8_t>((*genotype & 0xF0) | c);
  } else {
    *genotype = static_cast<std::uint8_t>((*genotype & 0x0F) | (c << 4));
  }
  return result;
}

int get_genotype_original(std::FILE* file, genotype_data& data, const option_data& option) {
  return read_genotype(file, data, option, LAYOUT_ORIGINAL, "");
}

int get_genotype_prefile(std::FILE* file, genotype_data& data, const option_data& option) {
  return read_genotype(file, data, option, LAYOUT_PREFILE, "");
}

namespace {
// The two text layouts.
genotype_data* get_text_genotype(const std::string& file_name, const option_data& option) {
  input_file file = open_input_file(file_name);
  if (!file) {
    report_error_line("cannot open genotype file '%s': %s", file_name.c_str(), std::strerror(errno));
    error_message("Genotype file open error.");
    error_check();
    return nullptr;
  }

  genotype_data* data = mem_new<genotype_data>("Genotype data structure").release();
  int failed = 0;
  if (option.genotype_format == LAYOUT_ORIGINAL) {
    failed = read_genotype(file.get(), *data, option, LAYOUT_ORIGINAL, file_name);
  } else if (option.genotype_format == LAYOUT_PREFILE) {
    failed = read_genotype(file.get(), *data, option, LAYOUT_PREFILE, file_name);
  } else {
    error_message("Genotype file format cannot not be processed.");
  }
  file.reset();
  if (failed == 1 || error_check() == 1) {
    free_genotype(data);
    return nullptr;
  }
  if (check_and_summarize_genotype(*data, option) != 0) {
    free_genotype(data);
    return nullptr;
  }
  return data;
}
}  // namespace

void free_genotype(genotype_data* data) { delete data; }

namespace {
// A .fam phenotype word as a number: the whole word in decimal notation.
bool fam_number(const std::string& word, double* value) {
  if (!read_trait_value(word.c_str(), value)) return false;
  char* stop = nullptr;
  std::strtod(word.c_str(), &stop);
  return stop == word.c_str() + word.size();
}

// PLINK's reading of the .fam phenotype column: case-control (2 affected, 1 unaffected, 0 and -9
// unknown) unless some word is a number other than these codes; then the column is a
// quantitative trait in which -9 is missing and 0 is a value, as PLINK 1.9 reads it.
void read_fam_phenotypes(const std::vector<std::string>& column, genotype_data& data) {
  const int N = data.subject_count;
  double value = 0;
  for (const std::string& word : column) {
    const bool code = word == "1" || word == "2" || word == "0" || word == "-9";
    if (!code && fam_number(word, &value)) data.fam_quantitative = true;
  }
  if (!data.fam_quantitative) {
    for (int i = 0; i < N; i++) {
      if (column[i] == "2") data.subject[i].phenotype = 1;
      if (column[i] == "1") data.subject[i].phenotype = 0;
    }
    return;
  }
  mem_alloc(data.fam_value, static_cast<std::size_t>(N), "Trait values of the .fam file");
  mem_alloc(data.fam_value_present, static_cast<std::size_t>(N), "Trait values of the .fam file");
  for (int i = 0; i < N; i++) {
    data.fam_value_present[i] = fam_number(column[i], &value) && value != -9.0 ? 1 : 0;
    data.fam_value[i] = data.fam_value_present[i] ? value : 0.0;
  }
}

// The genotype record of a VCF, BCF or PLINK input: subjects, phenotypes and where each locus
// lies; the genotype block is allocated and left for the sites' bytes.
void start_variant_record(const variant_table& table, genotype_data& data) {
  const int N = static_cast<int>(table.sample.size());
  const int M = static_cast<int>(table.site.size());
  data.subject_count = N;
  data.locus_count = M;
  data.names_sites = true;
  data.skipped_sites = table.skipped_sites;
  data.skipped_examples = table.skipped_examples;
  data.half_missing_calls = table.half_missing_calls;
  mem_alloc(data.subject, static_cast<std::size_t>(N), "Subject array");
  mem_alloc(data.locus, static_cast<std::size_t>(M), "Locus data array");
  mem_alloc(data.genotype_block, static_cast<std::size_t>(N) * static_cast<std::size_t>(M),
            "Genotype array for each subject");
  for (int i = 0; i < N; i++) {
    subject_data& subject = data.subject[i];
    subject.genotype = data.genotype_block.data() + static_cast<std::size_t>(i) * M;
    subject.name = table.sample[i];
    subject.phenotype = -1;
  }
  if (static_cast<int>(table.fam_phenotype.size()) == N) read_fam_phenotypes(table.fam_phenotype, data);
  for (int k = 0; k < M; k++) {
    const variant_site& site = table.site[k];
    locus_data& locus = data.locus[k];
    locus.chrom = site.chrom;
    locus.position = site.pos;
    locus.id = site.id;
  }
}

// Allele names and totals of one site, and the genotype byte of each variant code. The text
// layouts code alleles in order of first appearance and the genotype summary then makes the more
// frequent allele code 0, the first seen keeping it on equal counts; the codes are given that
// order here at once, so that the same subjects give the same record whatever the file. A call
// with a missing allele is missing at both alleles.
void code_site(const variant_site& site, const long long copies[2], long long missing_calls, locus_data& locus,
               std::uint8_t byte_of[4]) {
  const int first = site.first_allele == 1 ? 1 : 0;
  int order[2] = {first, 1 - first};
  if (copies[order[1]] > copies[order[0]]) std::swap(order[0], order[1]);
  int names = 0;
  int code_of[2] = {-1, -1};
  for (int a : order) {
    if (copies[a] == 0) continue;
    code_of[a] = names;
    locus.allele_name[names] = site.allele[a];
    locus.allele_total[names] = static_cast<int>(copies[a]);
    names++;
  }
  locus.allele_count = names;
  locus.missing_allele_total = static_cast<int>(2 * missing_calls);
  const int low = std::min(code_of[0], code_of[1]);
  const int high = std::max(code_of[0], code_of[1]);
  byte_of[variant_hom_ref] = static_cast<std::uint8_t>(code_of[0] | code_of[0] << 4);
  byte_of[variant_het] = static_cast<std::uint8_t>(low | high << 4);
  byte_of[variant_hom_alt] = static_cast<std::uint8_t>(code_of[1] | code_of[1] << 4);
  byte_of[variant_missing] = 0x22;
}

// The genotype block holds a subject per row, the readers give a site at a time: the block is
// filled a tile at a time, 256 subjects by 256 sites, so that the tile's sites are read from the
// first-level cache and a subject's bytes of all sites are written while its row is in the cache.
constexpr int SUBJECTS_PER_TILE = 256;
constexpr int SITES_PER_TILE = 256;

void fill_from_variant_table(const variant_table& table, genotype_data& data) {
  start_variant_record(table, data);
  const int N = data.subject_count;
  const int M = data.locus_count;
  std::vector<std::array<std::uint8_t, 4>> byte_of;  // genotype byte of each variant code, per site
  mem_alloc(byte_of, static_cast<std::size_t>(M), "Locus data array");
  for (int k = 0; k < M; k++) {
    const std::uint8_t* code = table.code.data() + static_cast<std::size_t>(k) * N;
    long long copies[2] = {0, 0};  // copies of allele[0] and allele[1]
    long long missing = 0;
    for (int i = 0; i < N; i++) {
      if (code[i] == variant_missing) {
        missing++;
        continue;
      }
      copies[1] += code[i];
      copies[0] += 2 - code[i];
    }
    code_site(table.site[k], copies, missing, data.locus[k], byte_of[k].data());
  }
  const std::size_t width = static_cast<std::size_t>(M);
  for (int i0 = 0; i0 < N; i0 += SUBJECTS_PER_TILE) {
    const int i1 = std::min(N, i0 + SUBJECTS_PER_TILE);
    for (int j0 = 0; j0 < M; j0 += SITES_PER_TILE) {
      const int j1 = std::min(M, j0 + SITES_PER_TILE);
      for (int i = i0; i < i1; i++) {
        std::uint8_t* row = data.genotype_block.data() + static_cast<std::size_t>(i) * width;
        const std::uint8_t* code = table.code.data() + static_cast<std::size_t>(j0) * N + i;
        for (int j = j0; j < j1; j++, code += N) row[j] = byte_of[j][*code];
      }
    }
  }
}

// Counts of the four 2-bit values in every byte of a .bed row, in 16-bit lanes of one word.
struct bed_count_table {
  std::uint64_t lanes[256];
  bed_count_table() {
    for (int b = 0; b < 256; b++) {
      lanes[b] = 0;
      for (int i = 0; i < 4; i++) lanes[b] += std::uint64_t{1} << (16 * ((b >> (2 * i)) & 3));
    }
  }
};

// The variant code of each 2-bit .bed value: 00 two copies of allele 1 (allele[1]), 01 missing,
// 10 heterozygous, 11 two copies of allele 2 (allele[0]).
constexpr std::uint8_t bed_variant_code[4] = {variant_hom_alt, variant_missing, variant_het, variant_hom_ref};

// The packed rows of the kept sites are held (a quarter of the genotype block) and turned into
// subject rows by the tiles above (a tile's 256 subjects are 64 bytes of each packed row).
constexpr std::size_t BYTES_PER_TILE = SUBJECTS_PER_TILE / 4;

// A PLINK fileset read straight from its packed rows into the genotype record.
read_status fill_from_plink(const std::string& path, const genomic_region& region, genotype_data& data) {
  variant_table table;
  plink_bed_rows rows;
  read_status status = read_plink_layout(path, region, table, rows);
  if (!status.ok || table.site.empty() || table.sample.empty()) return status;
  start_variant_record(table, data);
  const int N = data.subject_count;
  const int M = data.locus_count;
  const std::size_t row_bytes = static_cast<std::size_t>(rows.row_bytes);
  static const bed_count_table count_of;
  large_vector<unsigned char> packed_rows;
  mem_alloc(packed_rows, static_cast<std::size_t>(M) * row_bytes, "Rows of the .bed file");
  std::vector<std::array<std::uint8_t, 4>> byte_of;  // genotype byte of each 2-bit value, per site
  mem_alloc(byte_of, static_cast<std::size_t>(M), "Rows of the .bed file");
  status = read_plink_rows(rows, [&](std::size_t k, const unsigned char* packed) {
    std::memcpy(packed_rows.data() + k * row_bytes, packed, row_bytes);
    // Counts of the four values: whole bytes by table (a lane holds at most 4 x 16383 before it
    // is emptied), the samples of a last, partly used byte one by one.
    long long total[4] = {0, 0, 0, 0};
    const std::size_t whole = static_cast<std::size_t>(N) / 4;
    for (std::size_t b = 0; b < whole;) {
      const std::size_t end = std::min(whole, b + 16383);
      std::uint64_t lanes = 0;
      for (; b < end; b++) lanes += count_of.lanes[packed[b]];
      for (int v = 0; v < 4; v++) total[v] += static_cast<long long>((lanes >> (16 * v)) & 0xFFFF);
    }
    for (int i = static_cast<int>(4 * whole); i < N; i++) total[(packed[i >> 2] >> (2 * (i & 3))) & 3]++;
    // The allele met first: a heterozygote counts as allele 1 first, as plink --recode writes it.
    variant_site& site = table.site[k];
    std::size_t b = 0;
    while (b < whole && packed[b] == 0x55) b++;  // four missing calls
    for (int i = static_cast<int>(4 * b); i < N && site.first_allele < 0; i++) {
      const std::uint8_t code = bed_variant_code[(packed[i >> 2] >> (2 * (i & 3))) & 3];
      if (code == variant_hom_ref) site.first_allele = 0;
      else if (code != variant_missing) site.first_allele = 1;
    }
    const long long copies[2] = {2 * total[3] + total[2], 2 * total[0] + total[2]};
    std::uint8_t by_code[4];
    code_site(site, copies, total[1], data.locus[k], by_code);
    for (int v = 0; v < 4; v++) byte_of[k][v] = by_code[bed_variant_code[v]];
  });
  if (!status.ok) return status;

  const std::size_t width = static_cast<std::size_t>(M);
  const std::size_t whole = static_cast<std::size_t>(N) / 4;  // bytes whose four subjects all exist
  for (std::size_t b0 = 0; b0 < whole; b0 += BYTES_PER_TILE) {
    const std::size_t b1 = std::min(whole, b0 + BYTES_PER_TILE);
    for (int j0 = 0; j0 < M; j0 += SITES_PER_TILE) {
      const int j1 = std::min(M, j0 + SITES_PER_TILE);
      for (std::size_t b = b0; b < b1; b++) {
        std::uint8_t* row = data.genotype_block.data() + 4 * b * width;
        const unsigned char* packed = packed_rows.data() + static_cast<std::size_t>(j0) * row_bytes + b;
        for (int j = j0; j < j1; j++, packed += row_bytes) {
          const unsigned value = *packed;
          const std::uint8_t* byte = byte_of[j].data();
          row[j] = byte[value & 3];
          row[width + j] = byte[(value >> 2) & 3];
          row[2 * width + j] = byte[(value >> 4) & 3];
          row[3 * width + j] = byte[value >> 6];
        }
      }
    }
  }
  for (int i = static_cast<int>(4 * whole); i < N; i++) {
    std::uint8_t* row = data.genotype_block.data() + static_cast<std::size_t>(i) * width;
    for (int j = 0; j < M; j++)
      row[j] = byte_of[j][(packed_rows[static_cast<std::size_t>(j) * row_bytes + (i >> 2)] >> (2 * (i & 3))) & 3];
  }
  return status;
}

// Reads a VCF, BCF or PLINK input; returns false after reporting the reason.
bool read_variant_file(const genotype_format_result& format, const option_data& option, genotype_data& data) {
  genomic_region region;
  std::string message;
  if (!option.region.empty() && !parse_region(option.region, region, message)) {
    error_message(format_message("Region %s cannot be read: %s", option.region.c_str(), message.c_str()));
    return false;
  }
  variant_table table;
  const bool plink = format.kind == genotype_file_kind::plink_bed;
  const read_status status = plink ? fill_from_plink(format.path, region, data) : read_vcf(format.path, region, table);
  if (!status.ok) {
    error_message(status.message.c_str());
    return false;
  }
  // A PLINK record is filled already, unless the fileset holds no site (of the region).
  if (plink ? data.locus_count == 0 : table.site.empty()) {
    error_message(option.region.empty()
                      ? format_message("Genotype file %s holds no biallelic site.", format.path.c_str())
                      : format_message("Region %s holds no biallelic site of genotype file %s.",
                                       option.region.c_str(), format.path.c_str()));
    return false;
  }
  if (!plink && table.sample.empty()) {
    error_message(format_message("Genotype file %s holds no sample.", format.path.c_str()));
    return false;
  }
  if (!plink) fill_from_variant_table(table, data);
  return true;
}
}  // namespace

genotype_data* get_genotype(const std::string& file_name, const option_data& option) {
  if (file_name.empty()) {
    error_message("Genotype file is not specified.");
    report_error_line("no genotype file given (-g GENOTYPE_FILE)");
    error_check();
    return nullptr;
  }
  // VCF, BCF and PLINK files are recognised from their content; anything else is a text layout.
  const genotype_format_result format = detect_genotype_format(file_name);
  if (format.kind == genotype_file_kind::refused) {
    error_message(format.message.c_str());
    error_check();
    return nullptr;
  }
  if (format.kind == genotype_file_kind::vcf || format.kind == genotype_file_kind::bcf ||
      format.kind == genotype_file_kind::plink_bed) {
    auto data = mem_new<genotype_data>("Genotype data structure");
    const bool read = read_variant_file(format, option, *data);
    if (error_check() == 1 || !read) return nullptr;
    if (check_and_summarize_genotype(*data, option) != 0) return nullptr;
    return data.release();
  }
  return get_text_genotype(file_name, option);
}
