/*
 * Holds the helpers shared by the libFuzzer harnesses. fuzz_init runs its body once per process:
 * it sends standard output to /dev/null, marks the run interactive and fixes one scratch path per
 * process. fuzz_reset and fuzz_check_files_closed bracket each input by comparing counts of open
 * descriptors. fuzz_write_input overwrites that one scratch file, which fuzz_fixed_genotype also
 * uses for its first read, so that first call must come before an input is written.
 * fuzz_check_genotype recounts every total from the packed genotype bytes.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/handler.h"
#include "input/text.h"

namespace {
std::string scratch_path;
int descriptors_before_input = 0;

// Counts the entries of /proc/self/fd, including "." and ".." and opendir's own descriptor; both
// counts carry these alike, so they cancel. If the directory cannot be opened the count is 0 each
// time and the check passes.
int open_descriptor_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) count++;
    closedir(dir);
  }
  return count;
}
}  // namespace

void fuzz_init() {
  static bool done = false;
  if (done) return;
  done = true;
  // A failed redirection aborts rather than letting reports flood the fuzzer's output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  set_interactive_run(true);
  const char* dir = std::getenv("TMPDIR");
  scratch_path = std::string(dir != nullptr ? dir : "/tmp") + "/haplotrait_fuzz_" + std::to_string(getpid()) + ".txt";
}

void fuzz_reset() {
  reset_error();
  set_interactive_run(true);
  // The baseline is taken after the previous input's files were closed, so only this input's leaks
  // show.
  descriptors_before_input = open_descriptor_count();
}

void fuzz_check_files_closed() {
  if (open_descriptor_count() != descriptors_before_input) {
    std::fputs("a reader left its input file open\n", stderr);
    std::abort();
  }
}

const std::string& fuzz_write_input(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(scratch_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  // Empty input skips the write and leaves an empty, truncated file.
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return scratch_path;
}

void fuzz_check_genotype(const genotype_data& data) {
  auto require = [](bool condition, const char* what) {
    if (!condition) {
      std::fprintf(stderr, "inconsistent genotype record: %s\n", what);
      std::abort();
    }
  };
  require(data.subject_count >= 1 && data.locus_count >= 1, "no subject or no locus");
  require(data.subject.size() == static_cast<std::size_t>(data.subject_count), "subject array size");
  require(data.locus.size() == static_cast<std::size_t>(data.locus_count), "locus array size");
  for (int l = 0; l < data.locus_count; l++) {
    const locus_data& locus = data.locus[l];
    require(locus.allele_count >= 0 && locus.allele_count <= 2, "allele count");
    require(locus.allele_total[0] >= locus.allele_total[1], "major allele is code 0");
    int copies[3] = {0, 0, 0};
    int genotypes[3] = {0, 0, 0};
    for (const subject_data& subject : data.subject) {
      // Low and high nibbles are the two allele codes, 2 meaning missing: 0x21 is one allele 1 and
      // one missing, counted in copies[1] and copies[2] but in no genotype total.
      const int low = subject.genotype[l] & 0x0F;
      const int high = subject.genotype[l] >> 4;
      require(low <= high && high <= 2, "genotype byte");
      require(low == 2 || low < locus.allele_count, "code without an allele name (low)");
      require(high == 2 || high < locus.allele_count, "code without an allele name (high)");
      copies[low]++;
      copies[high]++;
      // The index is the number of code-1 alleles: 0x10 counts as a heterozygote, 0x11 at index 2.
      if (high < 2) genotypes[low + high]++;
    }
    require(copies[0] == locus.allele_total[0] && copies[1] == locus.allele_total[1], "allele totals");
    require(copies[2] == locus.missing_allele_total, "missing allele total");
    for (int k = 0; k < 3; k++) require(genotypes[k] == locus.genotype_total[k], "genotype totals");
  }
  for (const subject_data& subject : data.subject) {
    require(subject.name.size() <= static_cast<std::size_t>(MAX_SUBJECT_NAME), "subject name length");
    require(subject.phenotype >= -1 && subject.phenotype <= 1, "phenotype code");
  }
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
  // The read starts from a clean error state, and a failed read aborts, since every trait harness
  // depends on this record.
  fuzz_reset();
  data = get_genotype(path, option);
  if (data == nullptr) std::abort();
  return *data;
}
