// Trait files: the affection status (phenotype file) or a real trait value (QTL file) of each
// subject, either one line per subject in genotype-file order ("no_ID") or name and value
// lines in any order ("with_ID").
#include "input/phenotype.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/handler.h"
#include "core/output.h"
#include "core/util.h"
#include "input/text.h"

namespace {
// A line holds at most 2046 characters per read, its line end included.
constexpr int READ_BUFFER_SIZE = 2048;
constexpr int READ_LIMIT = READ_BUFFER_SIZE - 1;
constexpr int LAYOUT_WITH_ID = 0;

// Cuts the line at the first carriage return or, failing that, the first line feed.
void cut_line_end(char* line) {
  char* cut = std::strchr(line, '\r');
  if (cut == nullptr) cut = std::strchr(line, '\n');
  if (cut != nullptr) *cut = '\0';
}

// The comment rules and the first two words of a "with_ID" line. The name is cut to its
// first 10 characters with a warning; the second word is zero-terminated in place.
// Returns 0 (comment or no word), 1 (a name only) or 2 (name and second word).
int split_name_and_word(char* line, std::string& name, char** second, bool whole_name) {
  if (line[0] == '#') return 0;
  char* cut = std::strchr(line, '#');
  if (cut == nullptr) cut = std::strchr(line, '\r');
  if (cut != nullptr) *cut = '\0';

  const char* p = line;
  std::size_t length = next_word(p);
  if (length == 0) return 0;
  name = whole_name ? std::string(p, length) : kept_subject_name(std::string_view(p, length));

  p += length;
  length = next_word(p);
  if (length == 0) return 1;
  char* word = line + (p - line);
  word[length] = '\0';
  *second = word;
  return 2;
}

// The first subject of each name, for matching "with_ID" lines.
std::unordered_map<std::string, int> first_subject_by_name(const genotype_data& data) {
  std::unordered_map<std::string, int> index;
  index.reserve(static_cast<std::size_t>(data.subject_count));
  for (int i = 0; i < data.subject_count; i++) index.emplace(data.subject[i].name, i);
  return index;
}

int find_subject(const std::unordered_map<std::string, int>& index, const std::string& name) {
  const auto found = index.find(name);
  return found == index.end() ? -1 : found->second;
}

// Names of a with_ID file that match no subject. The text layouts list each one; the sample
// lists of VCF, BCF and PLINK inputs are often a part of a larger cohort's phenotype file, so
// there they are counted in one warning that names the first few.
struct unmatched_names {
  bool counted = false;
  int count = 0;
  std::string examples;

  // True when the caller is to list the name itself.
  bool listed(const std::string& name) {
    if (!counted) return true;
    if (count < 5) examples += (examples.empty() ? "" : ", ") + name;
    count++;
    return false;
  }
  void report(const char* file_kind) const {
    if (count == 0) return;
    warning_message(format_message("%d ID%s of the %s file match%s no sample of the genotype file (%s%s); %s skipped.",
                                   count, count == 1 ? "" : "s", file_kind, count == 1 ? "es" : "",
                                   examples.c_str(), count > 5 ? ", ..." : "", count == 1 ? "its line is" : "their lines are"));
  }
};

// A piece that is not a text line stops the run; returns 1 for an interactive run.
int report_unreadable_piece(line_status status, int line_number, const char* file_kind, const char* overflow,
                            const std::string& file_name) {
  if (status == line_status::overlong) {
    error_message(overflow);
    report_error_line("%s file '%s', line %d: longer than %d characters", file_kind, file_name.c_str(), line_number,
                      READ_LIMIT - 2);
  } else if (status == line_status::nul_byte) {
    error_message(format_message("Line %d of %s file contains a NUL byte; it is not a text file.", line_number,
                                 file_kind));
    report_error_line("%s file '%s', line %d: a NUL byte, not a text file", file_kind, file_name.c_str(),
                      line_number);
  } else if (status == line_status::carriage_return) {
    error_message(format_message(
        "Line %d of %s file holds a carriage return followed by more text; lines must end with a line feed.",
        line_number, file_kind));
    report_error_line("%s file '%s', line %d: lines end with a carriage return alone", file_kind, file_name.c_str(),
                      line_number);
  } else {
    report_error_line("cannot read %s file '%s' at line %d: %s", file_kind, file_name.c_str(), line_number,
                      std::strerror(errno));
    error_message(format_message("%s file read error.", file_kind));
  }
  return error_check();
}

int report_open_failure(const char* file_kind, const std::string& file_name) {
  report_error_line("cannot open %s file '%s': %s", file_kind, file_name.c_str(), std::strerror(errno));
  error_message(format_message("%s file open error.", file_kind));
  return error_check();
}

// Words that stand for a missing value in trait files of other tools; on the first line of a
// no_ID file they are data, not a column heading.
bool is_missing_code(std::string_view word) {
  static const char* const codes[] = {"NA", "N/A", "NaN", "null", "missing", "unknown"};
  for (const char* code : codes) {
    const std::size_t n = std::strlen(code);
    if (word.size() != n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; i++) {
      same = std::tolower(static_cast<unsigned char>(word[i])) == std::tolower(static_cast<unsigned char>(code[i]));
    }
    if (same) return true;
  }
  return false;
}

// A no_ID file has no room for a heading: a heading line would shift every value onto the next
// subject. The first word of the first line is a heading when it is a word, not a code: it starts
// with a letter, has at least two characters and is none of the missing codes. Single letters
// ("x", "U") and numbers ("9", "-9") stay codes of unknown subjects.
bool looks_like_heading(std::string_view word) {
  if (word.size() < 2 || std::isalpha(static_cast<unsigned char>(word[0])) == 0) return false;
  return !is_missing_code(word);
}

int report_heading(const char* file_kind, const std::string& file_name, std::string_view word, const char* layout) {
  const std::string text(word);
  error_message(format_message("Line 1 of %s file, '%s', is a column heading, not a value: in the no_ID layout "
                               "line k is subject k. Remove the heading line or use %s = with_ID.",
                               file_kind, text.c_str(), layout));
  report_error_line("%s file '%s', line 1: a heading ('%s') where the first subject's value belongs", file_kind,
                    file_name.c_str(), text.c_str());
  return error_check();
}

// In the no_ID layout a file with another number of lines than the genotype file has subjects
// pairs every value with the wrong subject, or leaves subjects unknown without a word. Blank
// lines after the last subject are tolerated: editors add them.
int check_line_count(const char* file_kind, const std::string& file_name, int lines, int subjects) {
  if (lines == subjects) return 0;
  std::string kind(file_kind);
  kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
  error_message(format_message("%s file has %d lines, but the genotype file has %d subjects; in the no_ID layout "
                               "line k is subject k.",
                               kind.c_str(), lines, subjects));
  report_error_line("%s file '%s': %d lines for %d subjects", file_kind, file_name.c_str(), lines, subjects);
  return error_check();
}

// Reads the lines after the last subject; returns the number of lines up to the last one that
// holds more than blanks (the subject lines included), or -1 after an unreadable piece.
int lines_up_to_last_content(std::FILE* file, std::vector<char>& buffer, int line_number, const char* file_kind,
                             const char* overflow, const std::string& file_name) {
  int last_content = line_number;
  std::size_t length = 0;
  for (;;) {
    const line_status status = read_input_line(file, buffer, READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) {
      report_unreadable_piece(status, line_number, file_kind, overflow, file_name);
      return -1;
    }
    if (blank_check(buffer.data()) == 1) last_content = line_number;
  }
  return last_content;
}

// Normal scores of the subjects that have a value: ranks by an ascending index heap sort
// (its order of ties decides which subject takes which rank), ties averaged.
// The check_ID listing: every subject of the genotype file, with its trait value or that it has none.
template <class PrintValue>
void list_subject_phenotypes(const genotype_data& data, PrintValue print_value) {
  for (const subject_data& entry : data.subject) {
    report_printf("  Subject ID %s", entry.name.c_str());
    if (entry.phenotype == -1) {
      report_printf(" has no phenotype.\n");
    } else {
      print_value(entry);
    }
  }
}

void convert_to_normal_scores(genotype_data& data) {
  std::vector<int> owner;
  for (int i = 0; i < data.subject_count; i++) {
    if (data.subject[i].phenotype == 1) owner.push_back(i);
  }
  const int m = static_cast<int>(owner.size());
  std::vector<double> value;
  std::vector<int> index;
  std::vector<int> group;
  std::vector<double> score;
  mem_alloc(value, static_cast<std::size_t>(m), "Array for sort QTL phenotype");
  mem_alloc(index, static_cast<std::size_t>(m), "Array for sort QTL phenotype");
  mem_alloc(group, static_cast<std::size_t>(m), "Array for sort QTL phenotype");
  mem_alloc(score, static_cast<std::size_t>(m), "Array for sort QTL phenotype");
  for (int k = 0; k < m; k++) value[k] = data.subject[owner[k]].QTL_raw_value;
  hpsort_index_of_double_array(static_cast<unsigned int>(m), value.data(), index.data());

  int start = 0;
  for (int j = 0; j < m; j++) {
    if (value[index[j]] != value[index[start]]) start = j;
    group[j] = start;
  }
  logistic(m, group.data(), score.data());

  for (subject_data& subject : data.subject) subject.QTL_normal_score = 0.0;
  for (int j = 0; j < m; j++) data.subject[owner[index[j]]].QTL_normal_score = score[j];
  for (subject_data& subject : data.subject) subject.QTL_value = subject.QTL_normal_score;
}
}  // namespace

namespace {
// After the values are read: the check_ID listing and the value the analysis uses.
void finish_QTL_values(genotype_data& data, const option_data& option) {
  if (option.check_ID == 1) {
    list_subject_phenotypes(data, [](const subject_data& entry) {
      report_printf(" has phenotype value %f.\n", entry.QTL_raw_value);
    });
  }
  if (option.convert_Normal_distribution == 1) {
    convert_to_normal_scores(data);
  } else {
    for (subject_data& entry : data.subject) entry.QTL_value = entry.QTL_raw_value;
  }
}

// The trait of a PLINK fileset whose .fam phenotype column is quantitative, used without -Q.
int QTL_from_fam(genotype_data& data, const option_data& option) {
  for (int i = 0; i < data.subject_count; i++) {
    subject_data& subject = data.subject[i];
    const bool present = data.fam_value_present[i] != 0;
    subject.phenotype = present ? 1 : -1;
    subject.QTL_raw_value = present ? data.fam_value[i] : 0.0;
    subject.QTL_value = 0.0;
    subject.QTL_normal_score = 0.0;
  }
  finish_QTL_values(data, option);
  return 0;
}
}  // namespace

int get_phenotype_with_ID(char* line, std::string& name, std::string& phenotype, bool whole_name) {
  char* second = nullptr;
  const int result = split_name_and_word(line, name, &second, whole_name);
  if (result == 2) phenotype = second;
  return result;
}

int get_phenotype(genotype_data& data, const option_data& option, const std::string& file_name) {
  if (file_name.empty()) return 0;
  input_file file = open_input_file(file_name);
  if (!file) return report_open_failure("phenotype", file_name);
  for (subject_data& subject : data.subject) subject.phenotype = -1;

  std::vector<char> buffer;
  mem_alloc(buffer, READ_BUFFER_SIZE, "Read buffer");
  const bool with_ID = option.phenotype_format == LAYOUT_WITH_ID;
  std::unordered_map<std::string, int> subject_of_name;
  if (with_ID) subject_of_name = first_subject_by_name(data);
  std::string name;
  std::string phenotype;
  unmatched_names unmatched;
  unmatched.counted = data.names_sites;
  int subject = 0;
  int line_number = 0;
  std::size_t length = 0;
  const char* overflow = "phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.";
  for (;;) {
    // Without names, line k belongs to subject k.
    if (!with_ID && subject >= data.subject_count) break;
    const line_status status = read_input_line(file.get(), buffer, READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) {
      return report_unreadable_piece(status, line_number, "phenotype", overflow, file_name);
    }
    cut_line_end(buffer.data());
    if (!with_ID) {
      const char* p = buffer.data();
      const std::size_t word_length = next_word(p);
      const std::string word(p, word_length);
      if (line_number == 1 && looks_like_heading(word)) {
        return report_heading("phenotype", file_name, word, "phenotype_format");
      }
      data.subject[subject].phenotype = phenotype_code(word.c_str(), option);
      subject++;
      continue;
    }
    const int result = get_phenotype_with_ID(buffer.data(), name, phenotype, data.names_sites);
    if (result == 0) continue;
    const int found = find_subject(subject_of_name, name);
    if (result == 2) {
      if (found >= 0) {
        data.subject[found].phenotype = phenotype_code(phenotype.c_str(), option);
      } else if (unmatched.listed(name)) {
        report_printf("  Subject ID %s having phenotype %s in phenotype file is not found in genotype file.\n", name.c_str(),
                    phenotype.c_str());
      }
    } else if (found >= 0) {
      data.subject[found].phenotype = -1;
    } else if (unmatched.listed(name)) {
      report_printf("  Subject ID %s having no phenotype data in phenotype file is not found in genotype file.\n",
                  name.c_str());
    }
  }
  unmatched.report("phenotype");
  if (!with_ID) {
    const int lines = lines_up_to_last_content(file.get(), buffer, line_number, "phenotype", overflow, file_name);
    if (lines < 0) return error_check();
    if (check_line_count("phenotype", file_name, lines, data.subject_count) != 0) return 1;
  }

  if (option.check_ID == 1) {
    list_subject_phenotypes(data, [](const subject_data& entry) {
      report_printf(" has phenotype value %d.\n", entry.phenotype);
    });
  }
  file.reset();
  return 0;
}

int get_QTL_ID(char* line, std::string& name, double* value, bool whole_name) {
  char* second = nullptr;
  const int result = split_name_and_word(line, name, &second, whole_name);
  if (result != 2) return result;
  if (!read_trait_value(second, value)) {
    *value = 0.0;
    return 3;
  }
  return 2;
}

int blank_check(char* line) {
  cut_line_end(line);
  for (const char* p = line; *p != '\0'; p++) {
    if (!is_blank(*p)) return 1;
  }
  return 0;
}

int logistic(int m, const int* group, double* score) {
  for (int j = 0; j < m; j++) {
    const double P = (j + 0.5) / m;
    score[j] = -0.5586 * std::log((1.0 - P) / P);
  }
  int first = 0;
  while (first < m) {
    int last = first;
    while (last + 1 < m && group[last + 1] == first) last++;
    double sum = 0.0;
    for (int j = first; j <= last; j++) sum += score[j];
    const double mean = sum / (last - first + 1);
    for (int j = first; j <= last; j++) score[j] = mean;
    first = last + 1;
  }
  return 0;
}

int get_QTLvalue(genotype_data& data, const option_data& option, const std::string& file_name) {
  if (file_name.empty() && data.fam_quantitative) return QTL_from_fam(data, option);
  if (file_name.empty()) {
    error_message("QTL file is not specified.");
    report_error_line("no QTL file given (-Q QTL_FILE)");
    return error_check();
  }
  input_file file = open_input_file(file_name);
  if (!file) return report_open_failure("QTL", file_name);
  // Every subject starts without a value; a value read for a name that a later line of the
  // file leaves without one must not stay behind in the trait the analysis uses.
  for (subject_data& subject : data.subject) {
    subject.phenotype = -1;
    subject.QTL_value = 0.0;
    subject.QTL_raw_value = 0.0;
    subject.QTL_normal_score = 0.0;
  }

  std::vector<char> buffer;
  mem_alloc(buffer, READ_BUFFER_SIZE, "Read buffer");
  const bool with_ID = option.phenotype_format == LAYOUT_WITH_ID;
  std::unordered_map<std::string, int> subject_of_name;
  if (with_ID) subject_of_name = first_subject_by_name(data);
  std::string name;
  unmatched_names unmatched;
  unmatched.counted = data.names_sites;
  int subject = 0;
  int line_number = 0;
  std::size_t length = 0;
  const char* overflow = "QTL phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.";
  for (;;) {
    if (!with_ID && subject >= data.subject_count) break;
    const line_status status = read_input_line(file.get(), buffer, READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) {
      return report_unreadable_piece(status, line_number, "QTL", overflow, file_name);
    }
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    if (!with_ID) {
      subject_data& entry = data.subject[subject];
      entry.QTL_raw_value = 0.0;
      if (blank_check(buffer.data()) == 1) {
        if (line_number == 1) {
          const char* p = buffer.data();
          const std::size_t word_length = next_word(p);
          if (looks_like_heading(std::string_view(p, word_length))) {
            return report_heading("QTL", file_name, std::string_view(p, word_length), "QTL");
          }
        }
        double value = 0.0;
        if (read_trait_value(buffer.data(), &value)) {
          entry.phenotype = 1;
          entry.QTL_raw_value = value;
        } else {
          warning_message(format_message(
              "QTL value of subject %s cannot be read as a number; the subject has no value.", entry.name.c_str()));
        }
      }
      subject++;
      continue;
    }
    double value = 0.0;
    const int result = get_QTL_ID(buffer.data(), name, &value, data.names_sites);
    if (result == 0) continue;
    if (result == 3) {
      warning_message(
          format_message("QTL value of subject %s cannot be read as a number; the subject has no value.", name.c_str()));
    }
    const int found = find_subject(subject_of_name, name);
    if (result == 2) {
      if (found >= 0) {
        data.subject[found].phenotype = 1;
        data.subject[found].QTL_raw_value = value;
      } else if (unmatched.listed(name)) {
        report_printf("  Subject ID %s having phenotype %g in phenotype file is not found in genotype file.\n", name.c_str(),
                    value);
      }
    } else if (found >= 0) {
      data.subject[found].phenotype = -1;
      data.subject[found].QTL_raw_value = 0.0;
    } else if (unmatched.listed(name)) {
      report_printf("  Subject ID %s having no phenotype data in phenotype file is not found in genotype file.\n",
                  name.c_str());
    }
  }
  unmatched.report("QTL");
  if (!with_ID) {
    const int lines = lines_up_to_last_content(file.get(), buffer, line_number, "QTL", overflow, file_name);
    if (lines < 0) return error_check();
    if (check_line_count("QTL", file_name, lines, data.subject_count) != 0) return 1;
  }

  buffer = std::vector<char>();
  file.reset();
  finish_QTL_values(data, option);
  return 0;
}
