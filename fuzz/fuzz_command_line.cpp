// The command line on arbitrary arguments: the input is split at NUL bytes into arguments.
// Only the parsing and the seed check run; the files named are never opened.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "app/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  fuzz_reset();
  std::vector<std::string> words{"haplotrait"};
  words.emplace_back();
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  command_line line;
  option_data option;
  init_option(option);
  parse_command_line(static_cast<int>(words.size()), argv.data(), line, option);
  check_random_seed(line, option);
  return 0;
}
