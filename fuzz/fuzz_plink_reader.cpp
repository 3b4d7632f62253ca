// The PLINK fileset reader on arbitrary bytes. The input is cut into the three files: its first
// two bytes give the length of the .fam text and the next two that of the .bim text (each taken
// modulo what is left), and the rest is the .bed. The whole fileset is read, then a region. A
// refusal must leave the table empty; a table that was read must hold one code (0..3) per
// sample and site and a phenotype per sample. The same fileset is then read as a run reads it,
// into the genotype record, which must hold the table's calls.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "core/option.h"
#include "input/genotype.h"
#include "input/genotype_format.h"
#include "input/plink_reader.h"

namespace {
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "inconsistent variant table: %s\n", what);
    std::abort();
  }
}

void write_part(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

void check_table(const read_status& status, const variant_table& table) {
  if (!status.ok) {
    require(!status.message.empty(), "refusal without a message");
    require(table.sample.empty() && table.site.empty() && table.code.empty(), "table left filled after a refusal");
    return;
  }
  require(!table.sample.empty(), "no sample in a table that was read");
  require(table.fam_phenotype.size() == table.sample.size(), "phenotype per sample");
  require(table.code.size() == table.site.size() * table.sample.size(), "code size");
  for (std::uint8_t code : table.code) require(code <= variant_missing, "code out of range");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  static const std::string prefix = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/haplotrait_fuzz_plink_" + std::to_string(getpid());
  }();
  if (size < 4) return 0;
  std::size_t left = size - 4;
  const std::size_t fam_size = left == 0 ? 0 : (data[0] | (data[1] << 8)) % (left + 1);
  left -= fam_size;
  const std::size_t bim_size = left == 0 ? 0 : (data[2] | (data[3] << 8)) % (left + 1);
  const std::uint8_t* fam = data + 4;
  const std::uint8_t* bim = fam + fam_size;
  const std::uint8_t* bed = bim + bim_size;
  write_part(prefix + ".fam", fam, fam_size);
  write_part(prefix + ".bim", bim, bim_size);
  write_part(prefix + ".bed", bed, static_cast<std::size_t>(data + size - bed));

  const genotype_format_result format = detect_genotype_format(prefix);
  (void)genotype_file_kind_name(format.kind);
  variant_table table;
  check_table(read_plink(prefix, genomic_region{}, table), table);
  genomic_region region;
  region.chrom = "1";
  region.from = 2;
  region.to = 5000;
  check_table(read_plink(prefix + ".bed", region, table), table);

  // The run's own path: the packed rows decoded straight into the genotype record and summarised.
  // Whatever the table holds, the record must hold the same calls.
  const read_status whole = read_plink(prefix, genomic_region{}, table);
  fuzz_reset();
  option_data option;
  init_option(option);
  genotype_data* record = format.kind == genotype_file_kind::plink_bed ? get_genotype(prefix, option) : nullptr;
  fuzz_check_files_closed();
  if (record != nullptr) {
    fuzz_check_genotype(*record);
    require(whole.ok && record->subject_count == static_cast<int>(table.sample.size()) &&
                record->locus_count == static_cast<int>(table.site.size()),
            "genotype record and table differ in size");
    for (int l = 0; l < record->locus_count; l++) {
      for (int i = 0; i < record->subject_count; i++) {
        const std::uint8_t code = table.code[static_cast<std::size_t>(l) * table.sample.size() + i];
        const std::uint8_t byte = record->subject[i].genotype[l];
        require((code == variant_missing) == (byte == 0x22), "missing calls differ");
      }
    }
    free_genotype(record);
  }
  return 0;
}
