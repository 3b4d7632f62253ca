// The haplotype set record, and the decoding of the target haplotype into its one group.
#include "haplotype_set/target.h"

#include <algorithm>
#include <cstring>

#include "core/handler.h"

std::unique_ptr<haplotype_set> alloc_haplotype_set() { return mem_new<haplotype_set>("Table for haplotype set"); }

void free_haplotype_set(std::unique_ptr<haplotype_set>& set) { set.reset(); }

namespace {
// Position of genotype-file locus `file_index` among the selected loci, or -1.
int selected_position(const estimate_set& set, int file_index) {
  const int count = std::min<int>(set.locus_count, static_cast<int>(set.locus.size()));
  for (int j = 0; j < count; j++) {
    if (set.locus[j] == file_index) return j;
  }
  return -1;
}
}  // namespace

// The target string holds one field per genotype-file locus, separated by '-'. A field always
// takes its first character, even a '-', so that loci whose allele is named "-" can be written:
// "A---C" reads as A, - and C.
int set_target_haplotype(const genotype_data& data, const estimate_set& set, haplotype_set& haplotypes,
                         const option_data& option) {
  mem_alloc(haplotypes.group, 1, "Table for haplotype subset");
  haplotypes.group_count = 1;
  haplotype_group& group = haplotypes.group[0];
  group.pattern = 0;
  group.mask = 0;
  group.members = 0;

  std::vector<char> work;
  const std::string& target = option.target_haplotype;
  mem_alloc(work, target.size() + 1, "Target haplotype decode area");
  std::memcpy(work.data(), target.c_str(), target.size() + 1);

  const char* text = work.data();
  const std::size_t length = target.size();
  std::size_t start = 0;
  int field = 0;  // genotype-file locus of the field
  std::string name;
  while (start < length) {
    std::size_t end = start + 1;
    while (end < length && text[end] != '-') end++;
    name.assign(text + start, end - start);
    start = end + 1;  // past the separating '-'
    const int i = field++;
    if (i >= data.locus_count || i >= static_cast<int>(data.locus.size())) continue;
    if (selected_position(set, i) < 0) continue;
    const locus_data& locus = data.locus[i];
    const int names = std::min(locus.allele_count, 2);
    int allele = -1;
    for (int k = 0; k < names; k++) {
      if (name == locus.allele_name[k]) {
        allele = k;
        break;
      }
    }
    if (allele >= 0) {
      group.pattern = (group.pattern << 1) + static_cast<std::uint32_t>(allele);
      group.mask = (group.mask << 1) + 1U;
    } else if (name == "*") {
      group.pattern <<= 1;
      group.mask <<= 1;
    } else {
      error_message(format_message("Allele %s of locus %d of target haplotype is not found in genotype.",
                                   name.c_str(), i + 1));
    }
  }

  // A target whose fields do not reach the last selected locus lands on the wrong loci (with
  // select_loci = 3,4 a target "C-T" names loci 1 and 2), and one that constrains no analysed locus
  // puts every subject in the target class: either gives a report of LRC 0, p = 1 that reads like
  // a result. Both are refused, as is a target with more fields than the file has loci.
  const int count = std::min<int>(set.locus_count, static_cast<int>(set.locus.size()));
  const int needed = count > 0 ? set.locus[count - 1] + 1 : 0;
  if (field > data.locus_count) {
    error_message(format_message("Target haplotype %s has %d fields, but the genotype file has %d loci: the "
                                 "target gives one field (an allele name or *) per locus of the genotype file.",
                                 target.c_str(), field, data.locus_count));
  } else if (field < needed) {
    error_message(format_message("Target haplotype %s has %d field%s, but the last selected locus is locus %d: the "
                                 "target gives one field (an allele name or *) per locus of the genotype file, up "
                                 "to the last selected locus at least.",
                                 target.empty() ? "(none given)" : target.c_str(), field, field == 1 ? "" : "s",
                                 needed));
  } else if (group.mask == 0 && error_flag == 0) {
    error_message(format_message("Target haplotype %s constrains none of the selected loci: give an allele name "
                                 "at one selected locus at least.",
                                 target.c_str()));
  }

  work.clear();
  work.shrink_to_fit();
  if (error_check() != 0) return 1;
  return 0;
}
