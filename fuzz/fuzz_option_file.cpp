// The option file reader on arbitrary bytes: every line echoed, every keyword parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "core/option.h"
#include "input/option_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  fuzz_reset();
  const std::string& path = fuzz_write_input(data, size);
  option_data option;
  init_option(option);
  get_option(path, option);
  fuzz_check_files_closed();
  // The lists and the mode codes the analyses index with must agree with their counts.
  if (option.select_loci_count != static_cast<int>(option.select_loci.size()) ||
      option.select_htSNP_count > static_cast<int>(option.select_htSNP.size()) || option.mode_count < 0 ||
      option.mode_count > 4) {
    std::abort();
  }
  for (int m = 0; m < option.mode_count; m++) {
    if (option.mode_of_inheritance[m] < 1 || option.mode_of_inheritance[m] > 4) std::abort();
  }
  return 0;
}
