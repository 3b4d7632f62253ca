// The option file reader on arbitrary bytes: every line echoed, every keyword parsed.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "run/option.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  fuzz_reset();
  const std::string& path = fuzz_write_input(data, size);
  option_data option;
  init_option(option);
  get_option(path, option);
  fuzz_check_files_closed();
  return 0;
}
