// Text form of a haplotype: the allele names of the selected loci, one after another, with '*'
// for a locus outside the mask.
#include "report/sink.h"
#include "report/output.h"

namespace {
// Locus i is tested at bit L-1-i, so the first locus is the highest of the L low bits; with L=3 it
// uses bit value 4. A set bit picks allele_name[1] and a clear bit picks allele_name[0].
template <class Put>
void write_haplotype(std::uint32_t code, std::uint32_t mask, const estimate_set& set, const genotype_data& data,
                     Put put) {
  const int L = set.locus_count;
  for (int i = 0; i < L; i++) {
    const std::uint32_t bit = 1U << (L - 1 - i);
    if ((mask & bit) == 0) {
      put("*");
    } else {
      put(data.locus[set.locus[i]].allele_name[(code & bit) ? 1 : 0].c_str());
    }
  }
}
}  // namespace

void print_haplotype_with_mask(std::uint32_t code, std::uint32_t mask, const estimate_set& set,
                               const genotype_data& data) {
  write_haplotype(code, mask, set, data, [](const char* text) { out().text(text); });
}

void print_haplotype(std::uint32_t code, const estimate_set& set, const genotype_data& data) {
  // The all-ones mask shows every locus.
  print_haplotype_with_mask(code, 0xffffffffU, set, data);
}

void sprint_haplotype_with_mask(std::string& text, std::uint32_t code, std::uint32_t mask, const estimate_set& set,
                                const genotype_data& data) {
  // Clearing first makes text hold only this haplotype, not anything written to it before.
  text.clear();
  write_haplotype(code, mask, set, data, [&text](const char* piece) { text += piece; });
}

std::string haplotype_text(std::uint32_t code, const estimate_set& set, const genotype_data& data) {
  std::string text;
  sprint_haplotype_with_mask(text, code, 0xffffffffU, set, data);
  return text;
}

std::string loci_text(const estimate_set& set) {
  std::string text;
  // Loci are shown 1-based and comma-separated; stored indices 0 and 4 give "1,5".
  for (int j = 0; j < set.locus_count; j++) text += (j ? "," : "") + std::to_string(set.locus[j] + 1);
  return text;
}
