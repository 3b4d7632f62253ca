// The VCF/BCF reader and the format detection on arbitrary bytes: plain VCF text, and whatever
// htslib makes of gzip, BGZF or BCF content. The whole file is read, then a region by scanning.
// A refusal must leave the table empty; a table that was read must hold one code (0..3) per
// sample and site, and first_allele must agree with the codes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "input/genotype_format.h"
#include "input/vcf_reader.h"

namespace {
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "inconsistent variant table: %s\n", what);
    std::abort();
  }
}

void check_table(const read_status& status, const variant_table& table) {
  if (!status.ok) {
    require(!status.message.empty(), "refusal without a message");
    require(table.sample.empty() && table.site.empty() && table.code.empty(), "table left filled after a refusal");
    return;
  }
  require(!table.sample.empty(), "no sample in a table that was read");
  require(table.code.size() == table.site.size() * table.sample.size(), "code size");
  require(table.skipped_examples.size() <= static_cast<std::size_t>(table.skipped_sites), "skipped examples");
  const std::size_t n = table.sample.size();
  for (std::size_t k = 0; k < table.site.size(); k++) {
    bool called = false;
    for (std::size_t s = 0; s < n; s++) {
      const std::uint8_t code = table.code[k * n + s];
      require(code <= variant_missing, "code out of range");
      if (code != variant_missing) called = true;
      if (table.site[k].allele[1].empty()) require(code == 0 || code == variant_missing, "call of a missing allele");
    }
    require(called == (table.site[k].first_allele >= 0), "first_allele and the codes disagree");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  const std::string& path = fuzz_write_input(data, size);
  const genotype_format_result format = detect_genotype_format(path);
  (void)genotype_file_kind_name(format.kind);
  variant_table table;
  check_table(read_vcf(path, genomic_region{}, table), table);
  genomic_region region;
  region.chrom = "20";
  region.from = 2;
  region.to = 5000;
  check_table(read_vcf(path, region, table), table);
  return 0;
}
