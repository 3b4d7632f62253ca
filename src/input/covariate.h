// Covariate file of the haplotype regression: one line per subject, columns named in a header.
//
//   ID     age   sex  centre
//   S01    54.5  M    north
//   S02    61    F    NA
//
// - The first line that is not blank and not a comment (`#` to the end of the line) is the
//   header: the word `ID` (any case), then the covariate names, unique, separated by blanks or
//   tabs. Every later such line is one subject: its name, then one value per covariate.
//   When the header holds a tab the file is tab-separated: every tab ends one field, so two tabs
//   in a row enclose an empty field; otherwise any run of blanks and tabs separates words.
// - Subject names are cut to MAX_SUBJECT_NAME characters, as the text layouts' are (with a
//   warning); a name given twice is an error.
// - `NA`, `.`, an empty field and a missing word are missing values: a line with fewer values
//   than the header names is a subject with a missing value.
//   A subject with any missing value is left out of the regression and counted, and so is a
//   subject of the genotype file that has no line here. A line with more values than the header
//   names is an error, since there is no telling which value is extra.
// - A column is numeric when every value that is not a missing code reads in full as a finite
//   number (`1e-3`, `-2`, `0x10` is not). Any other column is categorical, as R's read.table and
//   so haplo.glm take it: a column with a single word that is not a number and not a missing
//   code (`7.5kg`, `inf`) makes all its values levels, numeric-looking ones included. The levels
//   are sorted by byte value (R sorts in the locale's order, which can put `a` before `B`), the
//   first is the reference, and every other level gets an indicator column named
//   `column=level` (`sex=M`), as an R factor under treatment contrasts. A categorical column
//   with a single level gives no column, with a warning. Levels are taken from every line that
//   has a value in the column, also from lines left out for another missing value.
#pragma once

#include <string>
#include <vector>

struct covariate_table {
  std::vector<std::string> column;           // expanded covariate columns, in header order
  std::vector<std::string> source;           // header name each expanded column comes from
  std::vector<std::string> subject;          // subject names (cut), in file order
  std::vector<std::vector<double>> row;      // per subject: one value per column (zeros when missing)
  std::vector<char> missing;                 // per subject: 1 when a value is missing
  int missing_count = 0;                     // lines with a missing value
  std::vector<std::string> warning;          // notes for the report, one line each
  std::vector<std::string> error;            // problems that stop the analysis, one line each
};

// Reads and expands the file. Returns 0, or 1 when the table cannot be used (file not
// opened, no header, a bad line...; every problem found is listed in `error`).
// whole_names keeps subject names whole, as the genotype record keeps the sample IDs of a VCF, BCF
// or PLINK input; otherwise they are cut as the text layouts' names are.
int read_covariate_file(const std::string& file_name, covariate_table& table, bool whole_names = false);
// The same from text already in memory (`file_label` names it in the messages).
int parse_covariate_text(const std::string& text, const std::string& file_label, covariate_table& table,
                         bool whole_names = false);

// The covariate rows of the genotype file's subjects, by name.
struct covariate_match {
  std::vector<std::vector<double>> row; // per genotype-file subject (empty when not usable)
  std::vector<char> usable;             // per genotype-file subject: 1 when its row is complete
  std::vector<char> absent;             // per genotype-file subject: 1 when it has no line
  int missing_value_count = 0;          // subjects whose line has a missing value
  int absent_count = 0;                 // subjects with no line in the covariate file
  std::vector<std::string> unmatched;   // covariate-file names that are not genotype-file subjects
};
// Names are compared exactly, after cutting to MAX_SUBJECT_NAME characters unless whole_names;
// a genotype-file name that occurs twice gets the same row each time.
covariate_match match_covariates(const covariate_table& table, const std::vector<std::string>& subject_name,
                                 bool whole_names = false);
