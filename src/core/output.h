// The report stream: the text report on standard output. Every part of the program that writes
// into the report (the report layer, the messages of error_message and warning_message, the option
// echo) writes through here, so that every piece keeps its place and every write can be checked.
#pragma once

#include <cstddef>
#include <string_view>

// Appends text to the report.
void report_write(std::string_view text);
// Appends printf-style formatted text to the report.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
