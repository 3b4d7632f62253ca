// The QTL reader ("no_id" layout) on arbitrary bytes, matched against a fixed genotype file of
// ten subjects; with raw values and with normal scores (ranks, ties), with the subject listing.
#include <cmath>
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
    option.phenotype_format = 1;
    option.convert_Normal_distribution = variant;
    option.check_ID = variant;
    if (get_QTLvalue(genotypes, option, path) == 0) {
      // The analyses take every trait value as a number; a subject without one holds 0.
      for (const subject_data& subject : genotypes.subject) {
        if (!std::isfinite(subject.QTL_value)) std::abort();
        if (subject.phenotype != 1 && subject.QTL_value != 0.0) std::abort();
      }
    }
    fuzz_check_files_closed();
  }
  return 0;
}
