// Trait files: the affection status (phenotype file) or a real trait value (QTL file) of each
// subject, either one line per subject in genotype-file order ("no_ID") or name and value
// lines in any order ("with_ID").
#include "input/phenotype.h"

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
int split_name_and_word(char* line, std::string& name, char** second) {
  if (line[0] == '#') return 0;
  char* cut = std::strchr(line, '#');
  if (cut == nullptr) cut = std::strchr(line, '\r');
  if (cut != nullptr) *cut = '\0';

  const char* p = line;
  std::size_t length = next_word(p);
  if (length == 0) return 0;
  name = kept_subject_name(std::string_view(p, length));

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

// A piece that is not a text line stops the run; returns 1 for an interactive run.
int report_unreadable_piece(line_status status, int line_number, const char* file_kind, const char* overflow) {
  if (status == line_status::overlong) {
    error_message(overflow);
  } else if (status == line_status::nul_byte) {
    error_message(format_message("Line %d of %s file contains a NUL byte; it is not a text file.", line_number,
                                 file_kind));
  } else if (status == line_status::carriage_return) {
    error_message(format_message(
        "Line %d of %s file holds a carriage return followed by more text; lines must end with a line feed.",
        line_number, file_kind));
  } else {
    error_message(format_message("%s file read error.", file_kind));
  }
  return error_check();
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

int get_phenotype_with_ID(char* line, std::string& name, std::string& phenotype) {
  char* second = nullptr;
  const int result = split_name_and_word(line, name, &second);
  if (result == 2) phenotype = second;
  return result;
}

int get_phenotype(genotype_data& data, const option_data& option, const std::string& file_name) {
  if (file_name.empty()) return 0;
  input_file file = open_input_file(file_name);
  if (!file) {
    error_message("phenotype file open error.");
    return error_check();
  }
  for (subject_data& subject : data.subject) subject.phenotype = -1;

  std::vector<char> buffer;
  mem_alloc(buffer, READ_BUFFER_SIZE, "Read buffer");
  const bool with_ID = option.phenotype_format == LAYOUT_WITH_ID;
  std::unordered_map<std::string, int> subject_of_name;
  if (with_ID) subject_of_name = first_subject_by_name(data);
  std::string name;
  std::string phenotype;
  int subject = 0;
  int line_number = 0;
  std::size_t length = 0;
  for (;;) {
    // Without names, line k belongs to subject k; lines beyond the last subject are not read.
    if (!with_ID && subject >= data.subject_count) break;
    const line_status status = read_input_line(file.get(), buffer, READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) {
      return report_unreadable_piece(status, line_number, "phenotype",
                                     "phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.");
    }
    cut_line_end(buffer.data());
    if (!with_ID) {
      const char* p = buffer.data();
      const std::size_t word_length = next_word(p);
      const std::string word(p, word_length);
      data.subject[subject].phenotype = phenotype_code(word.c_str(), option);
      subject++;
      continue;
    }
    const int result = get_phenotype_with_ID(buffer.data(), name, phenotype);
    if (result == 0) continue;
    const int found = find_subject(subject_of_name, name);
    if (result == 2) {
      if (found >= 0) {
        data.subject[found].phenotype = phenotype_code(phenotype.c_str(), option);
      } else {
        report_printf("  Subject ID %s having phenotype %s in phenotype file is not found in genotype file.\n", name.c_str(),
                    phenotype.c_str());
      }
    } else if (found >= 0) {
      data.subject[found].phenotype = -1;
    } else {
      report_printf("  Subject ID %s having no phenotype data in phenotype file is not found in genotype file.\n",
                  name.c_str());
    }
  }

  if (option.check_ID == 1) {
    list_subject_phenotypes(data, [](const subject_data& entry) {
      report_printf(" has phenotype value %d.\n", entry.phenotype);
    });
  }
  file.reset();
  return 0;
}

int get_QTL_ID(char* line, std::string& name, double* value) {
  char* second = nullptr;
  const int result = split_name_and_word(line, name, &second);
  if (result != 2) return result;
  if (!read_finite_real(second, value)) {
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
  if (file_name.empty()) {
    error_message("QTL file is not specified.");
    return error_check();
  }
  input_file file = open_input_file(file_name);
  if (!file) {
    error_message("QTL file open error.");
    return error_check();
  }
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
  int subject = 0;
  int line_number = 0;
  std::size_t length = 0;
  for (;;) {
    if (!with_ID && subject >= data.subject_count) break;
    const line_status status = read_input_line(file.get(), buffer, READ_LIMIT, length);
    if (status == line_status::end_of_file) break;
    line_number++;
    if (status != line_status::complete) {
      return report_unreadable_piece(status, line_number, "QTL",
                                     "QTL phenotype file input buffer over flow. Change MAX_RECORD_LENGTH.");
    }
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
    if (!with_ID) {
      subject_data& entry = data.subject[subject];
      entry.QTL_raw_value = 0.0;
      if (blank_check(buffer.data()) == 1) {
        double value = 0.0;
        if (read_finite_real(buffer.data(), &value)) {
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
    const int result = get_QTL_ID(buffer.data(), name, &value);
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
      } else {
        report_printf("  Subject ID %s having phenotype %g in phenotype file is not found in genotype file.\n", name.c_str(),
                    value);
      }
    } else if (found >= 0) {
      data.subject[found].phenotype = -1;
      data.subject[found].QTL_raw_value = 0.0;
    } else {
      report_printf("  Subject ID %s having no phenotype data in phenotype file is not found in genotype file.\n",
                  name.c_str());
    }
  }

  if (option.check_ID == 1) {
    list_subject_phenotypes(data, [](const subject_data& entry) {
      report_printf(" has phenotype value %f.\n", entry.QTL_raw_value);
    });
  }
  buffer = std::vector<char>();
  file.reset();

  if (option.convert_Normal_distribution == 1) {
    convert_to_normal_scores(data);
  } else {
    for (subject_data& entry : data.subject) entry.QTL_value = entry.QTL_raw_value;
  }
  return 0;
}
