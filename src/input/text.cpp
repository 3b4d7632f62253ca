#include "input/text.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/handler.h"

input_file open_input_file(const std::string& file_name) { return input_file(std::fopen(file_name.c_str(), "r")); }

std::size_t next_word(const char*& p) {
  while (is_blank(*p)) p++;
  std::size_t length = 0;
  while (p[length] != '\0' && !is_blank(p[length])) length++;
  return length;
}

bool read_integer_prefix(const char* text, int* value, const char** end) {
  char* stop = nullptr;
  long number = std::strtol(text, &stop, 10);
  if (stop == text) return false;
  if (number > INT_MAX) number = INT_MAX;
  if (number < INT_MIN) number = INT_MIN;
  *value = static_cast<int>(number);
  if (end != nullptr) *end = stop;
  return true;
}

bool read_real_prefix(const char* text, double* value, const char** end) {
  char* stop = nullptr;
  const double number = std::strtod(text, &stop);
  if (stop == text) return false;
  *value = number;
  if (end != nullptr) *end = stop;
  return true;
}

bool read_finite_real(const char* text, double* value) {
  double number = 0.0;
  if (!read_real_prefix(text, &number) || !std::isfinite(number)) return false;
  *value = number;
  return true;
}

bool read_trait_value(const char* text, double* value) {
  // Only decimal notation is a trait value: strtod would also take hexadecimal floats ("0x1p3")
  // and the words inf and nan, which no trait column means as numbers.
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p)) != 0) p++;
  if (*p == '+' || *p == '-') p++;
  const bool digit_first = std::isdigit(static_cast<unsigned char>(*p)) != 0;
  const bool point_first = *p == '.' && std::isdigit(static_cast<unsigned char>(p[1])) != 0;
  if (!digit_first && !point_first) return false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return false;
  errno = 0;
  char* stop = nullptr;
  const double number = std::strtod(text, &stop);
  if (stop == text || !std::isfinite(number)) return false;
  // A nonzero value too small for a double (1e-400) would be read as 0 or a subnormal without a
  // word; it is refused like any value that is not a usable number.
  if (errno == ERANGE && std::fabs(number) < DBL_MIN) return false;
  *value = number;
  return true;
}

int phenotype_code(const char* text, const option_data& option) {
  const int affected = option.switch_penetrance == 1 ? 0 : 1;
  if (std::strcmp(text, "0") == 0) return 1 - affected;
  if (std::strcmp(text, "1") == 0) return affected;
  return -1;
}

std::string kept_subject_name(std::string_view column) {
  if (column.size() > static_cast<std::size_t>(MAX_SUBJECT_NAME)) {
    warning_message(format_message("Subject name, %.*s, is too long. First %d characters are used.",
                                   static_cast<int>(column.size()), column.data(), MAX_SUBJECT_NAME));
  }
  // The limit counts bytes; a UTF-8 character that would straddle it is left out whole rather
  // than cut into a byte sequence no terminal can show.
  std::size_t kept = std::min(column.size(), static_cast<std::size_t>(MAX_SUBJECT_NAME));
  if (kept < column.size()) {
    while (kept > 0 && (static_cast<unsigned char>(column[kept]) & 0xC0U) == 0x80U) kept--;
  }
  return std::string(column.substr(0, kept));
}

line_status read_input_line(std::FILE* file, std::vector<char>& buffer, int limit, std::size_t& length) {
  const bool unlimited = limit <= 0;
  const std::size_t most = unlimited ? SIZE_MAX - 1 : static_cast<std::size_t>(limit - 1);
  constexpr std::size_t FIRST_SIZE = 4096;
  if (unlimited) {
    if (buffer.size() < FIRST_SIZE) mem_realloc(buffer, FIRST_SIZE, "Read buffer");
  } else if (buffer.size() < most + 1) {
    mem_realloc(buffer, most + 1, "Read buffer");
  }
  length = 0;
  bool nul = false;
  while (length < most) {
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    // A line of unlimited length grows the buffer, keeping room for the terminating zero.
    if (length + 1 >= buffer.size()) mem_realloc(buffer, buffer.size() * 2, "Read buffer");
    buffer[length++] = static_cast<char>(c);
    if (c == '\0') nul = true;
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  if (std::ferror(file)) return line_status::read_error;
  if (length == 0) return line_status::end_of_file;
  if (nul) return line_status::nul_byte;
  if (length == most && buffer[length - 1] != '\n') return line_status::overlong;
  // A line is cut at its first carriage return. A file whose lines end with a carriage return
  // alone would then be read as one line and every later subject silently dropped.
  const char* cr = std::strchr(buffer.data(), '\r');
  if (cr != nullptr) {
    for (const char* p = cr + 1; *p != '\0'; p++) {
      if (*p != '\r' && *p != '\n' && !is_blank(*p)) return line_status::carriage_return;
    }
  }
  return line_status::complete;
}
