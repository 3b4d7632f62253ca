// The phenotype reader ("with_id" layout) on arbitrary bytes, matched against a fixed genotype
// file of ten subjects; with and without switched meanings and the subject listing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "input/phenotype.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  genotype_data& genotypes = fuzz_fixed_genotype();
  const std::string& path = fuzz_write_input(data, size);
  for (int variant = 0; variant < 2; variant++) {
    fuzz_reset();
    option_data option;
    option.phenotype_format = 0;
    option.switch_penetrance = variant;
    option.check_ID = variant;
    if (get_phenotype(genotypes, option, path) == 0) {
      for (const subject_data& subject : genotypes.subject) {
        if (subject.phenotype < -1 || subject.phenotype > 1) std::abort();
      }
    }
    fuzz_check_files_closed();
  }
  return 0;
}
