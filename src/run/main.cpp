// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "run/main.h"

// Each of these definitions ignores its parameters and returns 0, so a caller gets status 0 while
// line, option and the named files stay as they were passed.
int parse_command_line(int argc, char** argv, command_line& line, option_data& option) { return 0; }

int batch_mode(option_data& option, const std::string& genotype_file_name, const std::string& trait_file_name, const std::string& d_value) { return 0; }

int interactive_mode(option_data& option, const std::string& genotype_file_name, const std::string& trait_file_name, const std::string& d_value) { return 0; }

int haplotrait_main(int argc, char** argv) { return 0; }
