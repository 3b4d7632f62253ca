#include "input/option_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/handler.h"
#include "core/output.h"
#include "input/text.h"
#include "input/variant_table.h"

namespace {

// A line read is limited to this many bytes, terminating zero included, so a line holds at
// most 2046 characters; a longer physical line arrives as several pieces.
constexpr int READ_LIMIT = 2047;
constexpr std::size_t READ_BUFFER_SIZE = 2048;

// Keywords are recognised by their first N characters only, first match in this order wins.
// The order matters: "haplotype_hete" must be tried before "haplotyp", and "select_htSNP"
// before "select".
enum keyword_id {
  KEY_HAPLOTYPE_HETEROZYGOSITY,
  KEY_TARGET_HAPLOTYPE,
  KEY_HAPLOTYPE,
  KEY_PAIRWISE_LD,
  KEY_COMBINATION_LD,
  KEY_INITIALIZE,
  KEY_BOOTSTRAP,
  KEY_PERMUTATION,
  KEY_CONFIDENCE_INTERVAL,
  KEY_DIPLOTYPE_OUTPUT,
  KEY_EM_ITERATION_CRITERIA,
  KEY_SIGNIFICANCE_LEVEL,
  KEY_SELECT_HTSNP,
  KEY_SELECT_LOCI,
  KEY_MAXIMUM_LRC_SEARCH,
  KEY_SNP_REJECTION,
  KEY_GENOTYPE_FORMAT,
  KEY_REJECT_MISSING,
  KEY_INITIAL_PENETRANCE,
  KEY_SWITCH_PENETRANCE,
  KEY_EXTRA_MESSAGE,
  KEY_QTL,
  KEY_HTSNP,
  KEY_TEST_OF_HAPLOTYPE_SET,
  KEY_MODE_OF_INHERITANCE,
  KEY_CONVERT_NORMAL_DISTRIBUTION,
  KEY_PHENOTYPE_FORMAT,
  KEY_OUTLIER,
  KEY_WINDOW,
  KEY_CHECK_ID,
  KEY_REGION,
  KEY_LD_PICTURE,
  KEY_REGRESSION,
  KEY_PROGRESSIVE_EM,
  KEY_COUNT
};

struct keyword_entry {
  const char* keyword;
  std::size_t compared_length;
};

constexpr keyword_entry keyword_table[KEY_COUNT] = {
    {"haplotype_heterozygosity", 14},
    {"target_haplotype", 6},
    {"haplotype", 8},
    {"pairwiseLD", 10},
    {"combinationLD", 13},
    {"initialize", 10},
    {"bootstrap", 9},
    {"permutation", 11},
    {"confidence_interval", 19},
    {"diplotype_output", 9},
    {"EM_iteration_criteria", 12},
    {"significance_level", 12},
    {"select_htSNP", 12},
    {"select_loci", 6},
    {"maximum_LRC_search", 11},
    {"SNP_rejection", 10},
    {"genotype_format", 15},
    {"reject_missing", 14},
    {"initial_penetrance", 11},
    {"switch_penetrance", 10},
    {"extra_message", 13},
    {"QTL", 3},
    {"htSNP", 5},
    {"test_of_haplotype_set", 21},
    {"mode_of_inheritance", 15},
    {"convert_Normal_distribution", 14},
    {"phenotype_format", 9},
    {"outlier", 7},
    {"window", 6},
    {"check_ID", 8},
    {"region", 6},
    {"ld_picture", 10},
    {"regression", 10},
    {"progressive_EM", 11},
};

const char* const mode_name[4] = {"dominant", "recessive", "genotype", "over_dominant"};

// Reads "a,b": the comma must follow the first number at once; blanks may precede the second.
// Returns how many numbers were read (0, 1 or 2).
int read_integer_pair(const char* text, int* first, int* second) {
  const char* end = nullptr;
  if (!read_integer_prefix(text, first, &end)) return 0;
  if (*end != ',') return 1;
  return read_integer_prefix(end + 1, second) ? 2 : 1;
}

// Reads up to `limit` reals separated by commas, each comma right after the number before it.
int read_real_list(const char* text, double* value, int limit) {
  int count = 0;
  const char* cursor = text;
  while (count < limit) {
    const char* end = nullptr;
    if (!read_real_prefix(cursor, &value[count], &end)) break;
    ++count;
    if (*end != ',') break;
    cursor = end + 1;
  }
  return count;
}

// The index of the first word of `words` occurring anywhere in `value`, or -1.
int find_word(const char* value, const char* const* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::strstr(value, words[i]) != nullptr) return i;
  }
  return -1;
}

// A list of locus numbers: one entry per comma plus one. An entry that is not an integer
// (as the middle one of "1,,3") holds 0, which no locus number can be, so the analyses that
// use the list reject it.
void read_locus_list(const char* value, std::vector<int>& list, int* count, const char* table_name) {
  int entries = 1;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == ',') ++entries;
  }
  mem_alloc(list, static_cast<std::size_t>(entries), table_name);
  const char* cursor = value;
  for (int i = 0; i < entries; ++i) {
    int number = 0;
    list[i] = read_integer_prefix(cursor, &number) ? number : 0;
    const char* comma = std::strchr(cursor, ',');
    if (comma == nullptr) break;
    cursor = comma + 1;
  }
  *count = entries;
}

// The site names of a select_loci list, entry by entry: an entry whose first word begins with
// something other than a digit or a sign (rs2422606, chrX:100), or holds a colon (20:14370), names
// a site of a VCF, BCF or PLINK input by its ID or CHR:POS; its number stays 0 until the genotype
// file has been read. Any other entry is a locus number, read as before.
void read_locus_names(const char* value, std::vector<int>& list, std::vector<std::string>& names) {
  names.assign(list.size(), std::string());
  const char* cursor = value;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char* comma = std::strchr(cursor, ',');
    const char* end = comma != nullptr ? comma : cursor + std::strlen(cursor);
    const char* word = cursor;
    while (word < end && (*word == ' ' || *word == '\t')) ++word;
    const char* word_end = word;
    while (word_end < end && *word_end != ' ' && *word_end != '\t' && *word_end != '\r') ++word_end;
    const std::string text(word, word_end);
    const bool number_start = !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '+' || text[0] == '-');
    if (!text.empty() && (!number_start || text.find(':') != std::string::npos)) {
      names[i] = text;
      list[i] = 0;
    }
    if (comma == nullptr) break;
    cursor = comma + 1;
  }
}

// Copies a text into a string owned by the options, naming it if memory runs out.
void copy_text(std::string& target, const char* text, const char* name) {
  try {
    target.assign(text);
  } catch (const std::bad_alloc&) {
    allocation_failure(name);
  }
}

// The value of htSNP and test_of_haplotype_set: an optional frequency criterion.
void read_frequency_criteria(const char* value, option_data& option) {
  double x = 0;
  if (value == nullptr || !read_real_prefix(value, &x)) return;
  if (x >= 0.0 && x < 0.5) {
    option.haplotype_frequency_criteria = x;
  } else {
    error_message("The value of frequency criteria for haplotype must be between 0.0 and 0.5.");
  }
}

// Pieces are compared whole, blanks included; an empty piece between two commas is a piece.
void read_mode_list(const char* value, option_data& option) {
  option.mode_count = 0;
  if (value != nullptr) {
    const char* piece = value;
    for (;;) {
      const char* comma = std::strchr(piece, ',');
      std::size_t length = comma != nullptr ? static_cast<std::size_t>(comma - piece) : std::strlen(piece);
      int code = 0;
      for (int m = 0; m < 4; ++m) {
        if (std::strlen(mode_name[m]) == length && std::strncmp(piece, mode_name[m], length) == 0) {
          code = m + 1;
          break;
        }
      }
      if (code == 0) {
        // The piece can be as long as the line; the formatted message is cut to the buffer.
        format_message("Mode of inheritance, %.*s, is invalid.", static_cast<int>(length), piece);
        error_message(error_message_buffer);
      } else if (option.mode_count == 4) {
        error_message("Total number of mode of inheritance exceeds 4.");
      } else {
        option.mode_of_inheritance[option.mode_count++] = code;
      }
      if (comma == nullptr) break;
      piece = comma + 1;
    }
  }
  if (option.mode_count == 0) error_message("Mode of inheritance is invalid.");
}

// The value of regression: none (the coding follows the target haplotype), or "additive" with an
// optional frequency threshold after a blank or a comma ("additive 0.05", "additive,0.05").
void read_regression_coding(const char* value, option_data& option) {
  if (value == nullptr) return;
  const char* p = value;
  while (is_blank(*p)) ++p;
  if (*p == '\0') return;
  static const char word[] = "additive";
  if (std::strncmp(p, word, sizeof word - 1) != 0) {
    error_message("Regression coding must be additive, optionally followed by a frequency threshold "
                  "(regression = additive 0.05).");
    return;
  }
  option.regression_additive = 1;
  p += sizeof word - 1;
  while (is_blank(*p) || *p == ',') ++p;
  if (*p == '\0') return;
  double x = 0;
  const char* end = nullptr;
  if (!read_real_prefix(p, &x, &end)) {
    error_message("Regression frequency threshold is not a number.");
  } else if (x >= 0.0 && x < 1.0) {
    option.regression_frequency = x;
  } else {
    error_message("Regression frequency threshold must be from 0.0 up to, not including, 1.0.");
  }
}

// Applies one recognised statement. `value` is the text after the first "=", or null when the
// statement has no "=".
void apply_keyword(int id, const char* value, option_data& option) {
  int n = 0;
  int m = 0;
  double x = 0;
  switch (id) {
    case KEY_HAPLOTYPE_HETEROZYGOSITY:
      if (value == nullptr || !read_integer_prefix(value, &n)) {
        error_message("Haplotype heterozygosity calculation is specified, but no window size is entered.");
      } else if (n > 0) {
        option.haplotype_heterozygosity = n;
      } else {
        error_message("Window size to calculate heterozygosity is an erroneous value.");
      }
      break;
    case KEY_TARGET_HAPLOTYPE:
      if (value == nullptr) {
        error_message("Target haplotype is specified, but no haplotype is entered.");
        break;
      }
      copy_text(option.target_haplotype, value, "Target haplotype string");
      if (option.QTL_analysis == 0) option.penetrance_analysis = 1;
      break;
    case KEY_HAPLOTYPE: {
      option.haplotype_inference = 1;
      if (value == nullptr) break;
      int read = read_integer_pair(value, &n, &m);
      if (read == 0) break;
      if (read == 2) {
        if (m >= 0 && m <= 5 && m < n) {
          option.overlap_size = m;
        } else {
          error_message("Overlap size on dividing loci is an erroneous value or too large.");
        }
      }
      if (n >= 2 && n <= 32) {
        option.loci_divided_size = n;
      } else {
        error_message("Loci divided size is an erroneous value.");
      }
      break;
    }
    case KEY_PAIRWISE_LD:
      option.pairwiseLD = 1;
      break;
    case KEY_COMBINATION_LD:
      option.combinationLD = 1;
      break;
    case KEY_INITIALIZE: {
      if (value == nullptr) {
        option.initialize = 0;
        break;
      }
      static const char* const words[] = {"uniform", "equilibrium", "random"};
      int found = find_word(value, words, 3);
      if (found < 0) {
        error_message("Initialize option is invalid.");
      } else {
        option.initialize = found;
      }
      break;
    }
    case KEY_BOOTSTRAP:
      if (value == nullptr || !read_integer_prefix(value, &n)) {
        error_message("Bootstrap calculation is specified, but number of samples is not entered.");
      } else if (n > MAX_REPEAT_COUNT) {
        error_message(format_message("Number of samples for bootstrap, %d, exceeds the limit of %d.", n,
                                     MAX_REPEAT_COUNT));
      } else if (n > 0) {
        option.bootstrap = n;
      } else {
        error_message("Number of samples for bootstrap is an erroneous value.");
      }
      break;
    case KEY_PERMUTATION:
      if (value == nullptr) {
        option.permutation = -1;
      } else if (!read_integer_prefix(value, &n)) {
        error_message("Permutation test is specified, but number of samples is not entered.");
      } else if (n > MAX_REPEAT_COUNT) {
        error_message(format_message("Number of samples for permutation test, %d, exceeds the limit of %d.", n,
                                     MAX_REPEAT_COUNT));
      } else if (n > 0) {
        option.permutation = n;
      } else {
        error_message("Number of samples for permutation test is an erroneous value.");
      }
      break;
    case KEY_CONFIDENCE_INTERVAL:
      // The flag is on whatever the value; a bad level still stops the run at the checkpoint.
      option.confidence_interval = 1;
      if (value == nullptr || !read_real_prefix(value, &x)) break;
      if (x >= 0.0 && x <= 1.0) {
        option.confidence_interval_criteria = x;
      } else {
        error_message("The value of confidence interval criteria must be between 0.0 and 1.0.");
      }
      break;
    case KEY_DIPLOTYPE_OUTPUT:
      option.diplotype_output = 1;
      break;
    case KEY_EM_ITERATION_CRITERIA:
      // Stored as 1 + eps so that the EM compares log10 likelihoods with log10 of it. A negative
      // value makes that tolerance negative (or not a number), and an EM that stops only when two
      // likelihoods differ by at most a negative amount never stops.
      if (value == nullptr || !read_real_prefix(value, &x)) {
        error_message("EM iteration criteria is specified, but value of criteria is not entered.");
      } else if (!(x >= 0.0)) {
        error_message("The value of EM iteration criteria must not be negative.");
      } else if (!std::isfinite(x)) {
        // An infinite tolerance stops every EM before its first step without saying so.
        error_message("The value of EM iteration criteria must be a finite number.");
      } else {
        option.EM_iteration_criteria = 1.0 + x;
      }
      break;
    case KEY_SIGNIFICANCE_LEVEL:
      if (value == nullptr || !read_real_prefix(value, &x)) {
        error_message("Significance level is specified, but value of limit is not entered.");
      } else if (x >= 0.0 && x <= 1.0) {
        option.significance_level = x;
      } else {
        error_message("The value of significance level must be between 0.0 and 1.0.");
      }
      break;
    case KEY_SELECT_HTSNP:
      if (value == nullptr) {
        error_message("htSNP loci selection is specified, but no loci number is entered.");
        break;
      }
      read_locus_list(value, option.select_htSNP, &option.select_htSNP_count, "Selected htSNP loci number array");
      option.htSNP = 1;
      option.test_of_haplotype_set = 1;
      if (option.QTL_analysis == 0 && option.penetrance_analysis == 0) option.penetrance_analysis = 1;
      break;
    case KEY_SELECT_LOCI:
      if (value == nullptr) {
        error_message("Loci selection is specified, but no loci number is entered.");
        break;
      }
      read_locus_list(value, option.select_loci, &option.select_loci_count, "Selected loci number array");
      read_locus_names(value, option.select_loci, option.select_loci_name);
      break;
    case KEY_MAXIMUM_LRC_SEARCH: {
      if (value == nullptr) {
        error_message("Maximum LRC search option is specified, but loop number is not entered.");
        break;
      }
      int read = read_integer_pair(value, &n, &m);
      if (read == 2) option.LRC_search_detail = m;
      if (read > 0 && n > MAX_REPEAT_COUNT) {
        error_message(format_message("Number of loop for maximum LRC search, %d, exceeds the limit of %d.", n,
                                     MAX_REPEAT_COUNT));
      } else if (read > 0 && n > 0) {
        option.maximum_LRC_search = n;
      } else {
        error_message("Number of loop for maximum LRC search is an erroneous value.");
      }
      break;
    }
    case KEY_SNP_REJECTION:
      if (value == nullptr || !read_real_prefix(value, &x)) {
        error_message("SNP rejection criteria is specified, but no value of criteria is entered.");
      } else if (x > 0.0 && x < 0.5) {
        option.SNP_rejection = x;
      } else {
        error_message("The value of SNP rejection criteria must be between 0.0 and 0.5.");
      }
      break;
    case KEY_GENOTYPE_FORMAT: {
      if (value == nullptr) {
        option.genotype_format = 0;
        break;
      }
      static const char* const words[] = {"original", "prefile"};
      int found = find_word(value, words, 2);
      if (found < 0) {
        error_message("Genotype file format option is invalid.");
      } else {
        option.genotype_format = found;
      }
      break;
    }
    case KEY_REJECT_MISSING:
      if (value == nullptr || !read_integer_prefix(value, &n)) {
        error_message("Missing loci rejection criteria is specified, but no value of criteria is entered.");
      } else if (n < 0) {
        error_message("The value of missing loci rejection criteria must not be negative.");
      } else {
        option.reject_missing = n;
      }
      break;
    case KEY_INITIAL_PENETRANCE: {
      if (value == nullptr) {
        error_message("Initial penetrances are specified, but no value of penetrance is entered.");
        break;
      }
      double read_value[3] = {0, 0, 0};
      int read = read_real_list(value, read_value, 3);
      if (read < 2) {
        error_message("Initial penetrances for target haplotype and the others must be specified.");
        break;
      }
      // A penetrance started at 0 or 1 can never leave it (the EM step gives the class no
      // subjects of the phenotype it rules out), and one outside 0 to 1 is no probability.
      bool in_range = true;
      for (int i = 0; i < read; ++i) {
        if (!(read_value[i] > 0.0 && read_value[i] < 1.0)) in_range = false;
      }
      if (!in_range) {
        error_message("Initial penetrances must be greater than 0.0 and less than 1.0.");
        break;
      }
      for (int i = 0; i < read; ++i) option.initial_penetrance[i] = read_value[i];
      break;
    }
    case KEY_SWITCH_PENETRANCE:
      option.switch_penetrance = 1;
      break;
    case KEY_EXTRA_MESSAGE:
      option.extra_message = 1;
      break;
    case KEY_QTL: {
      option.QTL_analysis = 1;
      option.penetrance_analysis = 0;
      if (value == nullptr) break;
      static const char* const words[] = {"with_ID", "no_ID"};
      int found = find_word(value, words, 2);
      if (found < 0) {
        error_message("QTL file format option is invalid.");
      } else {
        option.phenotype_format = found;
      }
      break;
    }
    case KEY_HTSNP:
      option.htSNP = 1;
      read_frequency_criteria(value, option);
      break;
    case KEY_TEST_OF_HAPLOTYPE_SET:
      option.htSNP = 1;
      option.test_of_haplotype_set = 1;
      if (option.QTL_analysis == 0 && option.penetrance_analysis == 0) option.penetrance_analysis = 1;
      read_frequency_criteria(value, option);
      break;
    case KEY_MODE_OF_INHERITANCE:
      read_mode_list(value, option);
      break;
    case KEY_CONVERT_NORMAL_DISTRIBUTION:
      option.convert_Normal_distribution = 1;
      break;
    case KEY_PHENOTYPE_FORMAT: {
      if (value == nullptr) {
        option.phenotype_format = 1;
        break;
      }
      static const char* const words[] = {"with_ID", "no_ID"};
      int found = find_word(value, words, 2);
      if (found < 0) {
        error_message("phenotype file format option is invalid.");
      } else {
        option.phenotype_format = found;
      }
      break;
    }
    case KEY_OUTLIER:
      option.outlier = 1;
      break;
    case KEY_WINDOW:
      // The flag is on whatever the value; a bad size still stops the run at the checkpoint.
      option.window = 1;
      if (value == nullptr || !read_integer_prefix(value, &n)) break;
      if (n >= 1) {
        option.window_size = n;
      } else {
        error_message("Window size is an erroneous value.");
      }
      break;
    case KEY_LD_PICTURE: {
      static const char* const words[] = {"Dprime", "r2"};
      const int found = value == nullptr ? -1 : find_word(value, words, 2);
      if (found < 0) {
        error_message("LD picture colour must be Dprime or r2.");
      } else {
        option.ld_picture_r2 = found;
      }
      break;
    }
    case KEY_CHECK_ID:
      option.check_ID = 1;
      break;
    case KEY_REGRESSION:
      option.regression = 1;
      read_regression_coding(value, option);
      break;
    case KEY_PROGRESSIVE_EM: {
      // "trim" or "trim,batch"; the flag is on whatever the value, a bad one stops the run.
      option.progressive_EM = 1;
      if (value == nullptr) break;
      double read[2] = {0.0, 0.0};
      const int count = read_real_list(value, read, 2);
      if (count >= 1) {
        if (read[0] >= 0.0 && read[0] < 0.5) {
          option.progressive_trim = read[0];
        } else {
          error_message("Trim frequency of progressive EM must be at least 0.0 and below 0.5.");
        }
      }
      if (count == 2) {
        if (read[1] >= 1.0 && read[1] <= 16.0 && read[1] == std::floor(read[1])) {
          option.progressive_batch = static_cast<int>(read[1]);
        } else {
          error_message("Batch size of progressive EM must be a whole number from 1 to 16.");
        }
      }
      break;
    }
    case KEY_REGION: {
      // CHR:FROM-TO (1-based, inclusive), CHR:POS or CHR; blanks around the value do not count.
      std::string text = value != nullptr ? value : "";
      const std::size_t first = text.find_first_not_of(" \t");
      const std::size_t last = text.find_last_not_of(" \t");
      text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
      genomic_region region;
      std::string message;
      if (text.empty()) {
        error_message("Region is specified, but no region is entered.");
      } else if (!parse_region(text, region, message)) {
        error_message(format_message("Region %s is invalid: %s", text.c_str(), message.c_str()));
      } else {
        copy_text(option.region, text.c_str(), "Region string");
      }
      break;
    }
    default:
      break;
  }
}

// One line read of at most READ_LIMIT - 1 bytes, like a standard line read, that also tells
// whether the piece holds a zero byte (a text line never does). False at the end of the file.
bool read_option_piece(std::FILE* file, std::vector<char>& buffer, std::size_t& length, bool& nul_byte) {
  const std::size_t most = static_cast<std::size_t>(READ_LIMIT - 1);
  length = 0;
  nul_byte = false;
  while (length < most) {
    const int c = std::getc(file);
    if (c == EOF) break;
    buffer[length++] = static_cast<char>(c);
    if (c == '\0') nul_byte = true;
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return length > 0;
}

// Echoes one line, strips its comment and applies it. A line with a zero byte is not text:
// whatever follows the zero would be dropped unseen, so the line is refused as a whole.
void read_option_line(char* line, option_data& option, bool nul_byte, int line_number, const std::string& file_name) {
  char* cut = std::strchr(line, '\r');
  if (cut == nullptr) cut = std::strchr(line, '\n');
  if (cut != nullptr) *cut = '\0';
  report_printf("%s\n", line);
  if (nul_byte) {
    error_message(format_message("Line %d of option file contains a NUL byte; it is not a text file.", line_number));
    report_error_line("option file '%s', line %d: a NUL byte, not a text file", file_name.c_str(), line_number);
    return;
  }

  // A line with a comment is never reported as unknown, whatever stands before the "#".
  int content = 1;
  char* comment = std::strchr(line, '#');
  if (comment != nullptr) {
    *comment = '\0';
    content = 0;
  }
  const char* statement = line;
  if (*line == '\0') {
    content = 0;
  } else {
    while (is_blank(*statement)) ++statement;
  }

  int id = -1;
  for (int i = 0; i < KEY_COUNT; ++i) {
    if (std::strncmp(statement, keyword_table[i].keyword, keyword_table[i].compared_length) == 0) {
      id = i;
      break;
    }
  }
  if (id < 0) {
    if (content == 1) error_message("Unknown option data.");
    return;
  }
  const char* equal = std::strchr(statement, '=');
  apply_keyword(id, equal != nullptr ? equal + 1 : nullptr, option);
}

// Options that cannot be combined with the test of haplotype sets or the sliding window.
void apply_closing_rule(option_data& option) {
  if (option.window == 1) {
    option.select_htSNP_count = 0;
    option.select_htSNP.clear();
    option.htSNP = 1;
    option.test_of_haplotype_set = 1;
  }
  if (option.test_of_haplotype_set == 1) {
    option.bootstrap = 0;
    option.diplotype_output = 0;
    report_write(
        "\nTest of haplotype set or window calculation is specified.\n"
        "Bootstrap, diplotype output, and target haplotype options are ignored.\n");
  }
  if (option.window == 1 && option.regression == 1) {
    report_write("Haplotype regression is not run with the sliding window test.\n");
  }
}

// Opens the option file for reading. A directory opens on this platform but reads nothing,
// which would run the analyses on defaults unnoticed, so it counts as a file that cannot be
// opened.
input_file open_option_file(const std::string& file_name) {
  input_file file = open_input_file(file_name);
  if (!file) return file;
  struct stat status {};
  if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
    file.reset();
    errno = EISDIR;
  }
  return file;
}

}  // namespace

int get_option(const std::string& file_name, option_data& option) {
  input_file file;
  if (!file_name.empty()) file = open_option_file(file_name);
  if (!file) {
    error_message("Option file open error.");
    // A missing -f is explained by the program entry, with the usage text.
    if (!file_name.empty()) {
      report_error_line("cannot open option file '%s': %s", file_name.c_str(), std::strerror(errno));
    }
  }
  if (error_check() == 1) return 1;

  report_write("Option data echo\n==========\n");
  std::vector<char> buffer;
  mem_alloc(buffer, READ_BUFFER_SIZE, "Read buffer");

  // Physical lines are counted for messages; the pieces of an overlong line share its number.
  int line_number = 0;
  bool line_start = true;
  std::size_t length = 0;
  bool nul_byte = false;
  while (read_option_piece(file.get(), buffer, length, nul_byte)) {
    if (line_start) line_number++;
    line_start = buffer[length - 1] == '\n';
    read_option_line(buffer.data(), option, nul_byte, line_number, file_name);
  }
  // A failed read would end the echo early and leave the later settings at their defaults.
  if (std::ferror(file.get())) {
    error_message("Option file read error.");
    report_error_line("cannot read option file '%s' after line %d: %s", file_name.c_str(), line_number,
                      std::strerror(errno));
  }

  report_write("==========\n");
  file.reset();

  apply_closing_rule(option);
  return 0;
}
