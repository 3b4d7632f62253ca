// The target haplotype decoder on arbitrary strings, over a fixed genotype file of 40 loci whose
// allele names include "-", "--", "-A", two-character names, a monomorphic and an untyped locus,
// with several selections of loci (up to 32, the width of the haplotype code).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "haplotype/select.h"
#include "haplotype_set/target.h"

namespace {
constexpr int LOCI = 40;

genotype_data& target_genotype() {
  static genotype_data* data = nullptr;
  if (data != nullptr) return *data;
  static const char* const kinds[7][4] = {
      {"A/G", "A/A", "G/G", "A/A"},     {"-/T", "-/-", "T/T", "-/T"},  {"AB/C", "AB/AB", "C/C", "AB/AB"},
      {"--/-A", "--/--", "-A/-A", "--/-A"}, {"1/2", "1/1", "2/2", "1/2"}, {"A/A", "A", "A/A", "A"},
      {"*/*", "*", "/", "*"},
  };
  std::string text;
  for (int s = 0; s < 4; s++) {
    text += "S" + std::to_string(s + 1) + " 1";
    for (int l = 0; l < LOCI; l++) text += std::string(" ") + kinds[l % 7][s];
    text += "\n";
  }
  const std::string& path = fuzz_write_input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  option_data option;
  fuzz_reset();
  data = get_genotype(path, option);
  if (data == nullptr) std::abort();
  return *data;
}

std::vector<std::vector<int>> selections() {
  std::vector<std::vector<int>> result(4);
  for (int l = 0; l < 32; l++) result[0].push_back(l);          // the first 32 loci
  for (int l = 1; l < LOCI; l += 2) result[1].push_back(l);     // every second locus
  for (int l = LOCI - 32; l < LOCI; l++) result[2].push_back(l); // the last 32 loci
  result[3].push_back(LOCI - 1);                                  // the last locus alone
  return result;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_init();
  genotype_data& genotypes = target_genotype();
  static const std::vector<std::vector<int>> chosen = selections();
  // The option file hands over the text after "=" up to the line end; it holds no zero byte.
  std::string target(reinterpret_cast<const char*>(data), size);
  target = target.substr(0, target.find_first_of(std::string("\r\n\0", 3)));
  option_data option;
  option.target_haplotype = target;
  for (const std::vector<int>& loci : chosen) {
    fuzz_reset();
    estimate_set set;
    set.locus = loci;
    set.locus_count = static_cast<int>(loci.size());
    haplotype_set haplotypes;
    set_target_haplotype(genotypes, set, haplotypes, option);
    // One group whose pattern lies inside its mask, and no bit beyond the selected loci.
    if (haplotypes.group_count != 1 || haplotypes.group.size() != 1) std::abort();
    const haplotype_group& group = haplotypes.group[0];
    if ((group.pattern & ~group.mask) != 0) std::abort();
    if (set.locus_count < 32 && (group.mask >> set.locus_count) != 0) std::abort();
  }
  return 0;
}
