/*
 * Reads a covariate table from text and lines its rows up with the genotype file's subjects by
 * name. read_covariate_file loads the file whole and passes it to parse_covariate_text. The parser
 * first collects the header and one word list per subject line, then types each column as numeric
 * or categorical and expands it into value or indicator columns. column and source grow together,
 * one entry per expanded column, and row and missing hold one entry per kept subject line.
 * match_covariates then gives each genotype subject the row of its line, but only when that line
 * has no missing value.
 */
#include "input/covariate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "input/text.h"

namespace {

// Splits at runs of blanks and tabs and never yields an empty word, so a line of blanks gives an
// empty vector and is skipped by the caller.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// A tab-separated file can hold an empty field between two tabs, which a split at runs of blanks
// would close up, shifting the later values into the wrong columns.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    const std::size_t first = field.find_first_not_of(' ');
    // Only spaces are trimmed from both ends; a field of spaces becomes empty and so reads as a
    // missing code.
    field = first == std::string::npos ? std::string() : field.substr(first, field.find_last_not_of(' ') - first + 1);
    fields.push_back(field);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  while (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

bool is_missing_code(const std::string& word) { return word.empty() || word == "NA" || word == "."; }

// strtod alone would take hexadecimal, "inf" and "nan" too; R's read.table reads none of those
// as numbers in a data column either (hex aside), so only decimal notation counts.
bool read_number(const std::string& word, double& value) {
  // The character filter alone would pass "1e", and strtod alone would accept "1e999" as infinity;
  // the end check rejects the first and isfinite the second.
  if (word.empty()) return false;
  for (char c : word)
    if (!std::strchr("0123456789+-.eE", c)) return false;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size() && std::isfinite(value);
}

std::string cut_name(const std::string& name) {
  return name.size() > static_cast<std::size_t>(MAX_SUBJECT_NAME) ? name.substr(0, MAX_SUBJECT_NAME) : name;
}

std::string lower(std::string text) {
  // The cast keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

int parse_covariate_text(const std::string& text, const std::string& file_label, covariate_table& table,
                         bool whole_names) {
  // The table is reset, so every return leaves only this text's results, including the errors
  // found so far.
  table = covariate_table{};
  if (text.find('\0') != std::string::npos) {
    table.error.push_back("Covariate file " + file_label + " contains a NUL byte; it is not a text file.");
    return 1;
  }
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> value; // per subject line, the words after the name
  std::set<std::string> seen_names;
  bool tab_separated = false;
  std::size_t position = 0;
  int line_number = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(position, end - position);
    position = end + 1;
    line_number++;
    // A final carriage return is a CRLF ending and is dropped; any other one stops the parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\r') != std::string::npos) {
      table.error.push_back("Line " + std::to_string(line_number) + " of covariate file " + file_label +
                            " holds a carriage return followed by more text; lines must end with a line feed.");
      return 1;
    }
    const std::size_t comment = line.find('#');
    // A '#' cuts the rest of the line, even inside a value.
    if (comment != std::string::npos) line.erase(comment);
    std::vector<std::string> words = split_words(line);
    if (words.empty()) continue;
    // Tab mode is fixed by the header line alone and then holds for every later line.
    if (header.empty()) tab_separated = line.find('\t') != std::string::npos;
    if (tab_separated) words = split_tabs(line);
    const std::string where = "Line " + std::to_string(line_number) + " of covariate file " + file_label;
    if (header.empty()) {
      if (lower(words[0]) != "id") {
        table.error.push_back(where + " must be the header: ID, then the covariate names.");
        return 1;
      }
      if (words.size() < 2) {
        table.error.push_back(where + ", the header, names no covariate.");
        return 1;
      }
      header.assign(words.begin() + 1, words.end());
      std::set<std::string> names;
      for (const std::string& name : header)
        if (!names.insert(name).second) table.error.push_back(where + " names covariate " + name + " twice.");
      continue;
    }
    // words still holds the name, so header "ID age sex" allows three words.
    if (words.size() > header.size() + 1) {
      table.error.push_back(where + " has " + std::to_string(words.size() - 1) + " values for " +
                            std::to_string(header.size()) + (header.size() == 1 ? " covariate." : " covariates."));
      continue;
    }
    // Names are cut before the repeat check, so two names that differ only past MAX_SUBJECT_NAME
    // characters count as a repeat.
    std::string name = whole_names ? words[0] : cut_name(words[0]);
    if (name.size() < words[0].size())
      table.warning.push_back("Subject name, " + words[0] + ", is too long. First " +
                              std::to_string(MAX_SUBJECT_NAME) + " characters are used.");
    if (!seen_names.insert(name).second) {
      table.error.push_back(where + " repeats subject " + name + ".");
      continue;
    }
    // Lines rejected above are never added, so subject and value stay the same length.
    table.subject.push_back(name);
    words.erase(words.begin());
    value.push_back(std::move(words));
  }
  if (header.empty()) table.error.push_back("Covariate file " + file_label + " has no header line.");
  // Any error stops the parse before columns are typed.
  if (!table.error.empty()) return 1;

  const std::size_t subjects = value.size();
  std::vector<std::vector<double>> expanded(subjects);
  std::vector<char> missing(subjects, 0);
  for (std::size_t i = 0; i < subjects; i++)
    if (value[i].size() < header.size()) missing[i] = 1;
  for (std::size_t c = 0; c < header.size(); c++) {
    bool numeric = true;
    int number_count = 0;
    std::string first_word;
    std::set<std::string> levels;
    for (std::size_t i = 0; i < subjects; i++) {
      if (c >= value[i].size() || is_missing_code(value[i][c])) continue;
      double number;
      if (read_number(value[i][c], number)) {
        number_count++;
      } else {
        // Only the first non-number is kept, for the warning below.
        if (numeric) first_word = value[i][c];
        numeric = false;
      }
      // levels takes numbers too, so a mixed column's level count includes its numeric words.
      levels.insert(value[i][c]);
    }
    // A column of numbers with a stray word (a unit, a typing error) would silently become one
    // indicator per distinct number: the report says so.
    if (!numeric && number_count > 0)
      table.warning.push_back("Covariate " + header[c] + " holds numbers and the word " + first_word +
                              ", so it is read as categorical with " + std::to_string(levels.size()) + " levels.");
    if (numeric) {
      table.column.push_back(header[c]);
      table.source.push_back(header[c]);
      for (std::size_t i = 0; i < subjects; i++) {
        double number = 0;
        if (c >= value[i].size() || is_missing_code(value[i][c]))
          missing[i] = 1;
        else
          read_number(value[i][c], number);
        // A missing value is stored as 0 so that every row keeps one value per column.
        expanded[i].push_back(number);
      }
      continue;
    }
    if (levels.size() < 2)
      table.warning.push_back("Covariate " + header[c] + " has a single level" +
                              (levels.empty() ? std::string() : ", " + *levels.begin()) + "; it is left out.");
    // std::set orders the levels by byte value; level[0] is the reference and gets no column. For
    // sex with F and M this gives one column "sex=M": 1 for M, 0 for F.
    std::vector<std::string> level(levels.begin(), levels.end());
    for (std::size_t k = 1; k < level.size(); k++) {
      table.column.push_back(header[c] + "=" + level[k]);
      table.source.push_back(header[c]);
    }
    for (std::size_t i = 0; i < subjects; i++) {
      const bool absent = c >= value[i].size() || is_missing_code(value[i][c]);
      // A single-level column adds no column, yet an absent value here still marks the subject
      // missing.
      if (absent) missing[i] = 1;
      for (std::size_t k = 1; k < level.size(); k++)
        expanded[i].push_back(!absent && value[i][c] == level[k] ? 1.0 : 0.0);
    }
  }
  for (std::size_t i = 0; i < subjects; i++)
    if (missing[i]) table.missing_count++;
  table.row = std::move(expanded);
  table.missing = std::move(missing);
  return 0;
}

int read_covariate_file(const std::string& file_name, covariate_table& table, bool whole_names) {
  table = covariate_table{};
  // Binary mode keeps carriage returns, so the parser can tell a CRLF ending from a stray one.
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) {
    // The caller shows these messages on their own; the system's reason tells a missing file from
    // one without permission.
    table.error.push_back("Covariate file open error: " + file_name + ": " + std::strerror(errno) + ".");
    return 1;
  }
  std::string text;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  // errno is saved before fclose can change it.
  const int read_errno = errno;
  std::fclose(file);
  if (failed) {
    table.error.push_back("Covariate file " + file_name + " could not be read: " + std::strerror(read_errno) + ".");
    return 1;
  }
  return parse_covariate_text(text, file_name, table, whole_names);
}

covariate_match match_covariates(const covariate_table& table, const std::vector<std::string>& subject_name,
                                 bool whole_names) {
  covariate_match match;
  std::unordered_map<std::string, int> line_of;
  // Repeated names were refused by the parser, so each name maps to a single line.
  for (std::size_t i = 0; i < table.subject.size(); i++) line_of.emplace(table.subject[i], static_cast<int>(i));
  std::set<std::string> genotype_names;
  match.row.resize(subject_name.size());
  match.usable.assign(subject_name.size(), 0);
  match.absent.assign(subject_name.size(), 0);
  for (std::size_t s = 0; s < subject_name.size(); s++) {
    // Cut the same way as the parser cut the table's names; both calls need the same whole_names
    // for names longer than the limit to meet.
    const std::string name = whole_names ? subject_name[s] : cut_name(subject_name[s]);
    genotype_names.insert(name);
    const auto found = line_of.find(name);
    if (found == line_of.end()) {
      match.absent[s] = 1;
      match.absent_count++;
      continue;
    }
    if (table.missing[found->second]) {
      // The subject's row stays empty and usable stays 0.
      match.missing_value_count++;
    } else {
      match.row[s] = table.row[found->second];
      match.usable[s] = 1;
    }
  }
  for (const std::string& name : table.subject)
    if (!genotype_names.count(name)) match.unmatched.push_back(name);
  return match;
}
