#include "core/option.h"

int init_option(option_data& option) {
  option = option_data{};
  return 0;
}
