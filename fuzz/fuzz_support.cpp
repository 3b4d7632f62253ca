#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "run/handler.h"

namespace {
file_status fuzz_status;
std::string scratch_path;
}  // namespace

void fuzz_init() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  fuzz_status.interactive = 1;
  File_Status = &fuzz_status;
  const char* dir = std::getenv("TMPDIR");
  scratch_path = std::string(dir != nullptr ? dir : "/tmp") + "/haplotrait_fuzz_" + std::to_string(getpid()) + ".txt";
}

void fuzz_reset() {
  reset_error();
  fuzz_status.option_file = nullptr;
  fuzz_status.genotype_file = nullptr;
  fuzz_status.phenotype_file = nullptr;
  fuzz_status.interactive = 1;
  File_Status = &fuzz_status;
}

void fuzz_check_files_closed() {
  if (fuzz_status.option_file != nullptr || fuzz_status.genotype_file != nullptr ||
      fuzz_status.phenotype_file != nullptr) {
    std::fputs("a reader left its input file open\n", stderr);
    std::abort();
  }
}

const std::string& fuzz_write_input(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(scratch_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return scratch_path;
}

genotype_data& fuzz_fixed_genotype() {
  static genotype_data* data = nullptr;
  if (data != nullptr) return *data;
  static const char text[] =
      "S01 1 A/C G/G T/T\n"
      "S02 0 C/C G/A T/C\n"
      "S03 1 A/A A/A C/C\n"
      "S04 0 A/C G/G T/*\n"
      "S05 1 C/A G/A T/T\n"
      "S06 0 A/A G/G C/T\n"
      "S07 2 A/C A/A T/T\n"
      "ABCDEFGHIJ 1 C/C G/G T/C\n"
      "x 0 A/A G/A T/T\n"
      "0 1 A/C G/G C/C\n";
  const std::string& path = fuzz_write_input(reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1);
  option_data option;
  option.phenotype_format = 0;
  fuzz_reset();
  data = get_genotype(path, option);
  if (data == nullptr) std::abort();
  return *data;
}
