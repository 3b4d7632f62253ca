// The option file: keyword = value lines, echoed into the report.
#pragma once

#include <string>

#include "core/option.h"

// Reads the option file, echoing every line; reports every bad line through error_message.
// Returns 0 after the whole file was read, 1 when no file could be opened in an interactive run.
int get_option(const std::string& file_name, option_data& option);
