// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "run/option.h"

int init_option(option_data& option) { return 0; }

int get_option(const std::string& file_name, option_data& option) { return 0; }
