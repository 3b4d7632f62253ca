// The rules every reader of a text layout shares: columns, numbers, phenotype codes, the length
// limits of names, line reads, and the input file a reader owns while it reads.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/option.h"

// The text layouts keep a subject name to its first 10 characters (with a warning) and refuse
// allele names longer than 3 characters; the records themselves hold names of any length.
constexpr int MAX_SUBJECT_NAME = 10;
constexpr int MAX_ALLELE_NAME = 3;

// An input file open for reading, closed when the reader lets it go on any path.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using input_file = std::unique_ptr<std::FILE, file_closer>;
// Empty when the file cannot be opened.
input_file open_input_file(const std::string& file_name);

// Columns are separated by runs of blanks and tabs.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Moves p to the next run of characters other than blank and tab; returns its length (0: none).
std::size_t next_word(const char*& p);

// An integer read from the start of the text the way formatted input reads it (leading white
// space, an optional sign, digits up to the first character that cannot continue it). A value
// beyond the range of int is held at the nearest bound, so a huge count never turns into a small
// or negative one. False when no digit could be read; *end is then left alone.
bool read_integer_prefix(const char* text, int* value, const char** end = nullptr);
// A real read from the start of the text the way formatted input reads it, whatever it is
// (infinities and NaN included). False when no number could be read.
bool read_real_prefix(const char* text, double* value, const char** end = nullptr);
// A real read from the start of the text that is a finite number; false otherwise, *value untouched.
bool read_finite_real(const char* text, double* value);

// A trait value in decimal notation read from the start of the text ("7.5kg" reads 7.5); false,
// *value untouched, for any other text: hexadecimal, inf, nan, values beyond the range of a double
// and nonzero values too small for one (1e-400).
bool read_trait_value(const char* text, double* value);

// Affection status of a phenotype word: "1" affected, "0" unaffected (swapped by
// switch_penetrance), anything else -1, unknown.
int phenotype_code(const char* text, const option_data& option);

// The subject name a text layout keeps of a name column: the first MAX_SUBJECT_NAME characters,
// with a warning when the column is longer.
std::string kept_subject_name(std::string_view column);

// One read of a text line, the way a line read of at most limit - 1 bytes into a buffer of at
// least limit bytes behaves: the piece ends after a line feed, at the end of the file, or when
// limit - 1 bytes were read. The buffer always ends with a terminating zero. A limit of 0 reads
// the whole line, whatever its length, growing the buffer as needed.
enum class line_status {
  complete,    // a line, with its line feed unless it is the file's last line
  end_of_file, // nothing was left to read
  overlong,    // the piece filled the buffer without a line feed
  nul_byte,    // the piece holds a zero byte: not a text file
  carriage_return, // a carriage return followed by more text: lines ended by carriage returns alone
  read_error,  // the platform reported a read failure
};
line_status read_input_line(std::FILE* file, std::vector<char>& buffer, int limit, std::size_t& length);
