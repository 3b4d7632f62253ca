// The genotype reader ("prefile" layout) and the genotype summary on arbitrary bytes. Each input
// is read twice: with names as keys (duplicate check) and without, with the per-subject listing
// and the rejection marks switched on so that every part of the summary runs.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "input/genotype.h"
#include "report/genotype_report.h"
#include "report/sink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  const std::string& path = fuzz_write_input(data, size);
  for (int names_are_keys = 0; names_are_keys < 2; names_are_keys++) {
    fuzz_reset();
    option_data option;
    option.genotype_format = 1;
    option.phenotype_format = names_are_keys == 1 ? 0 : 1;
    option.switch_penetrance = names_are_keys;
    option.extra_message = 1;
    option.reject_missing = 1 + names_are_keys;
    genotype_data* genotypes = get_genotype(path, option);
    fuzz_check_files_closed();
    if (genotypes != nullptr) {
      fuzz_check_genotype(*genotypes);
      print_genotype_summary(text_report(), *genotypes, option);
    }
    free_genotype(genotypes);
  }
  return 0;
}
