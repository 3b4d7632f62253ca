// The report stream: the text report on standard output. Every part of the program that writes
// into the report (the report layer, the messages of error_message and warning_message, the option
// echo) writes through here, so that every piece keeps its place and every write is checked: a
// report that cannot be written (a full disk, a closed pipe, a closed standard output) ends the run
// with a message on standard error and status 1, never with status 0 and a cut report.
#pragma once

#include <cstddef>
#include <string_view>

// Appends text to the report.
void report_write(std::string_view text);
// Appends printf-style formatted text to the report.
void report_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The end of a section: what was written so far is handed to the system, so that a run stopped
// later keeps it.
void report_flush();
// The report stream's buffering: a line at a time on a terminal, large blocks otherwise.
void setup_report_stream();
