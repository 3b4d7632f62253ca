// htSNP selection and the SNP anchored haplotype sets built on the htSNPs.
//
// Both work on a solved problem cut to its common haplotypes: entry i of `haplotype` is the
// i-th most frequent common haplotype, and bit i of a group's `members` stands for it.
#include "haplotype_set/haplotype_set.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "haplotype/output.h"
#include "run/handler.h"
#include "run/util.h"

namespace {
constexpr int GROUP_TABLE_STEP = 1024;  // the group table grows by this many entries at a time

constexpr int NOT_INFORMATIVE = -2;  // locus status; a value >= 0 is the position of its representative
constexpr int INFORMATIVE = -1;

// U, the number of common haplotypes; at most 32 so that a member set fits one word.
int common_count(const estimate_set& set) { return std::clamp(set.nonzero_count, 0, MAX_COMMON_HAPLOTYPES); }

// U limited to the haplotypes actually stored.
int stored_common_count(const estimate_set& set) {
  return std::min(common_count(set), static_cast<int>(set.haplotype.size()));
}

int selected_count(const estimate_set& set) {
  return std::clamp(std::min(set.locus_count, static_cast<int>(set.locus.size())), 0, MAX_LOCI);
}

std::uint32_t low_bits(int n) { return n >= 32 ? 0xffffffffU : (1U << n) - 1U; }

// Code bit of the selected locus at position j.
std::uint32_t locus_bit(int L, int j) { return 1U << (L - 1 - j); }

std::uint32_t members_of(const estimate_set& set, int U, std::uint32_t pattern, std::uint32_t mask) {
  std::uint32_t members = 0;
  for (int i = 0; i < U; i++) {
    if ((mask & set.haplotype[i]) == pattern) members |= 1U << i;
  }
  return members;
}

// Search for the largest set of candidates that can be dropped while the others still tell every
// common haplotype apart. Candidates are decided in list order, dropping before keeping, so the
// drop sets are met in lexicographic order; a result replaces the best only when it keeps strictly
// fewer candidates. The answer is therefore the first drop set, in lexicographic order, of the
// largest size -- the subset that dropping candidates one at a time from the front would choose --
// while branches that cannot keep fewer than the best so far are cut off.
//
// A class is a set of haplotypes that the kept candidates do not tell apart: class[s] holds the
// haplotypes with the same alleles as s at every kept candidate (s itself included).
struct redundant_search {
  int U = 0;
  int k = 0;
  std::uint32_t same[MAX_LOCI][MAX_COMMON_HAPLOTYPES] = {};  // [q][s]: same allele as s at candidate q
  // [q][s]: same allele as s at every candidate from position q on; the last row is all ones
  std::uint32_t same_from[MAX_LOCI + 1][MAX_COMMON_HAPLOTYPES] = {};
  int best_kept = 0;
  std::uint64_t best_dropped = 0;
  std::uint64_t dropped = 0;

  // Keeping every candidate from position p on must still separate all haplotypes.
  bool separable(int p, const std::uint32_t* cls) const {
    for (int s = 0; s < U; s++) {
      if ((cls[s] & same_from[p][s]) != (1U << s)) return false;
    }
    return true;
  }

  // A class of c haplotypes needs at least ceil(log2 c) more kept candidates.
  static int more_needed(int U, const std::uint32_t* cls) {
    int largest = 1;
    for (int s = 0; s < U; s++) largest = std::max(largest, std::popcount(cls[s]));
    return std::bit_width(static_cast<unsigned>(largest - 1));
  }

  void search(int p, const std::uint32_t* cls, int kept) {
    if (!separable(p, cls)) return;
    if (kept + more_needed(U, cls) >= best_kept) return;
    if (p == k) {
      best_kept = kept;
      best_dropped = dropped;
      return;
    }
    dropped |= std::uint64_t{1} << p;
    search(p + 1, cls, kept);
    dropped &= ~(std::uint64_t{1} << p);
    std::uint32_t refined[MAX_COMMON_HAPLOTYPES];
    for (int s = 0; s < U; s++) refined[s] = cls[s] & same[p][s];
    search(p + 1, refined, kept + 1);
  }
};
}  // namespace

int omit_redundant_locus(const estimate_set& set, const unsigned char allele[][MAX_LOCI], unsigned char* candidate,
                         int count, int start) {
  if (count <= start) return count;
  if (count > MAX_LOCI || start < 0) return count;
  for (int q = 0; q < count; q++) {
    if (candidate[q] >= MAX_LOCI) return count;
  }
  const int U = common_count(set);

  redundant_search search;
  search.U = U;
  search.k = count;
  for (int q = 0; q < count; q++) {
    const int j = candidate[q];
    std::uint32_t carriers = 0;  // haplotypes with allele 1 at the candidate
    for (int s = 0; s < U; s++) {
      if (allele[s][j] != 0) carriers |= 1U << s;
    }
    const std::uint32_t all = low_bits(U);
    for (int s = 0; s < U; s++) search.same[q][s] = allele[s][j] != 0 ? carriers : all & ~carriers;
  }
  for (int s = 0; s < U; s++) search.same_from[count][s] = 0xffffffffU;
  for (int q = count - 1; q >= 0; q--) {
    for (int s = 0; s < U; s++) search.same_from[q][s] = search.same_from[q + 1][s] & search.same[q][s];
  }

  // The candidates before the start are always kept.
  std::uint32_t cls[MAX_COMMON_HAPLOTYPES];
  for (int s = 0; s < U; s++) {
    cls[s] = low_bits(U);
    for (int q = 0; q < start; q++) cls[s] &= search.same[q][s];
  }
  search.best_kept = count;
  search.search(start, cls, start);
  if (search.best_kept < count) {
    int kept = 0;
    for (int q = 0; q < count; q++) {
      if ((search.best_dropped >> q & 1U) == 0) candidate[kept++] = candidate[q];
    }
  }
  return search.best_kept;
}

int get_htSNP_loci(genotype_data& data, estimate_set& set, haplotype_set& haplotypes, option_data& option) {
  const int U = stored_common_count(set);
  const int L = selected_count(set);
  auto major_frequency = [&](int j) { return data.locus[set.locus[j]].major_allele_frequency; };

  unsigned char allele[MAX_COMMON_HAPLOTYPES][MAX_LOCI] = {};
  std::uint32_t locus_pattern[MAX_LOCI] = {};  // bit s: allele of haplotype s
  for (int s = 0; s < U; s++) {
    for (int j = 0; j < L; j++) {
      allele[s][j] = (set.haplotype[s] & locus_bit(L, j)) != 0 ? 1 : 0;
      if (allele[s][j] != 0) locus_pattern[j] |= 1U << s;
    }
  }
  const std::uint32_t all = low_bits(U);

  int status[MAX_LOCI] = {};
  for (int j = 0; j < L; j++) {
    status[j] = NOT_INFORMATIVE;
    if (U > 1 && locus_pattern[j] != 0 && locus_pattern[j] != all) status[j] = INFORMATIVE;
  }

  // Loci with the same or the complementary pattern carry the same information about the
  // common haplotypes; only one of each such group is a candidate.
  for (int j = 0; j < L; j++) {
    if (status[j] != INFORMATIVE) continue;
    const std::uint32_t complement = all & ~locus_pattern[j];
    for (int i = j + 1; i < L; i++) {
      if (status[i] == INFORMATIVE && (locus_pattern[i] == locus_pattern[j] || locus_pattern[i] == complement)) {
        status[i] = j;
      }
    }
  }

  // Each group is represented by its most polymorphic locus (smallest major allele frequency,
  // the first one on ties). The openers are fixed before the pass so that a locus that takes
  // over its group is listed once, in the opener's place.
  int opener[MAX_LOCI] = {};
  int opener_count = 0;
  for (int j = 0; j < L; j++) {
    if (status[j] == INFORMATIVE) opener[opener_count++] = j;
  }
  unsigned char representative[MAX_LOCI] = {};
  double frequency[MAX_LOCI] = {};
  for (int g = 0; g < opener_count; g++) {
    const int j = opener[g];
    int m = j;
    double f = major_frequency(j);
    for (int i = j + 1; i < L; i++) {
      if (status[i] == j && major_frequency(i) < f) {
        m = i;
        f = major_frequency(i);
      }
    }
    if (m != j) {
      for (int i = j + 1; i < L; i++) {
        if (status[i] == j) status[i] = m;
      }
      status[m] = INFORMATIVE;
      status[j] = m;
    }
    representative[g] = static_cast<unsigned char>(m);
    frequency[g] = f;
  }

  if (option.full_report) {
    std::printf("\nhtSNP defined by haplotype  \n");
    std::printf("  locus  locus pattern\n");
    for (int j = 0; j < L; j++) {
      const locus_data& locus = data.locus[set.locus[j]];
      std::printf("%7d  ", set.locus[j] + 1);
      for (int s = 0; s < U; s++) std::printf("%s", locus.allele_name[allele[s][j]]);
      if (status[j] == NOT_INFORMATIVE) {
        std::printf(" : not informative\n");
      } else if (status[j] == INFORMATIVE) {
        std::printf(" : informative\n");
      } else {
        std::printf(" : same as locus %d\n", set.locus[status[j]] + 1);
      }
    }
  }

  // The least polymorphic candidates come first, so that they are the first to be dropped.
  int index[MAX_LOCI] = {};
  hpsort_reverse_index_of_double_array(static_cast<unsigned>(opener_count), frequency, index);
  unsigned char candidate[MAX_LOCI] = {};
  for (int g = 0; g < opener_count; g++) candidate[g] = representative[index[g]];

  const int count = omit_redundant_locus(set, allele, candidate, opener_count, 0);

  std::sort(candidate, candidate + count);
  mem_alloc(haplotypes.htsnp, static_cast<std::size_t>(count), "Table for htSNP");
  haplotypes.htsnp_count = count;
  haplotypes.htsnp_mask = 0;
  for (int h = 0; h < count; h++) {
    haplotypes.htsnp[h] = candidate[h];
    haplotypes.htsnp_mask |= locus_bit(L, candidate[h]);
  }

  if (option.full_report) {
    std::printf("\nFinal htSNP loci :");
    for (int h = 0; h < count; h++) std::printf(" %d", set.locus[haplotypes.htsnp[h]] + 1);
    std::printf("\n");
  }
  return 0;
}

int set_htSNP_loci(estimate_set& set, haplotype_set& haplotypes, option_data& option) {
  const int L = selected_count(set);
  const int listed = std::min(option.select_htSNP_count, static_cast<int>(option.select_htSNP.size()));
  int position[MAX_LOCI];
  int count = 0;
  for (int j = 0; j < L; j++) {
    const int number = set.locus[j] + 1;
    if (std::find(option.select_htSNP.begin(), option.select_htSNP.begin() + std::max(listed, 0), number) !=
        option.select_htSNP.begin() + std::max(listed, 0)) {
      position[count++] = j;
    }
  }
  mem_alloc(haplotypes.htsnp, static_cast<std::size_t>(count), "Table for htSNP");
  haplotypes.htsnp_count = count;
  haplotypes.htsnp_mask = 0;
  for (int h = 0; h < count; h++) {
    haplotypes.htsnp[h] = position[h];
    haplotypes.htsnp_mask |= locus_bit(L, position[h]);
  }
  if (option.full_report) {
    std::printf("\nSpecified htSNP loci :");
    for (int h = 0; h < count; h++) std::printf(" %d", set.locus[position[h]] + 1);
    std::printf("\n");
  }
  return 0;
}

std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, option_data& option) {
  std::unique_ptr<haplotype_set> haplotypes = alloc_haplotype_set();
  if (option.select_htSNP_count != 0) {
    set_htSNP_loci(set, *haplotypes, option);
  } else {
    get_htSNP_loci(data, set, *haplotypes, option);
  }

  const int U = std::min(stored_common_count(set), static_cast<int>(set.frequency.size()));
  const int L = selected_count(set);
  if (option.full_report) {
    std::printf("\nHaplotype represented by htSNP\n");
    std::printf("     No       p   sum p  haplotype\n");
    double sum = 0;
    for (int i = 0; i < U; i++) {
      sum += set.frequency[i];
      std::printf("%7d %7.4f %7.4f  ", i + 1, set.frequency[i], sum);
      print_haplotype(set.haplotype[i], set, data);
      std::printf(" => ");
      print_haplotype_with_mask(set.haplotype[i], haplotypes->htsnp_mask, set, data);
      std::printf("\n");
    }
  }

  if (option.test_of_haplotype_set) {
    find_set_of_haplotype_set(data, set, *haplotypes);
    if (option.full_report) {
      std::printf("\nInformation of SNP anchored haplotype set\n");
      std::printf("  No.  haplotype set representation     member of haplotype set\n");
      for (int g = 0; g < haplotypes->group_count; g++) {
        const haplotype_group& group = haplotypes->group[g];
        std::printf("%5d  ", g + 1);
        print_haplotype_with_mask(group.pattern, group.mask, set, data);
        std::printf("%*s", 33 - L, "");
        bool first = true;
        for (int i = 0; i < U; i++) {
          if ((group.members >> i & 1U) == 0) continue;
          if (!first) std::printf("%40s", "");
          first = false;
          print_haplotype_with_mask(set.haplotype[i], haplotypes->htsnp_mask, set, data);
          std::printf(" (");
          print_haplotype(set.haplotype[i], set, data);
          std::printf(")\n");
        }
      }
    }
  }
  return haplotypes;
}

// The groups are formed in four passes: each common haplotype alone; every full pattern of
// alleles at the htSNPs; each single htSNP allele; every partial pattern. A group whose members
// repeat those of a stored group is dropped (for the full patterns, one whose pattern and mask
// repeat), so the table holds each distinct group once, in order of first appearance.
int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes) {
  (void)data;
  const int U = stored_common_count(set);
  const int L = selected_count(set);
  const int H = std::clamp(std::min(haplotypes.htsnp_count, static_cast<int>(haplotypes.htsnp.size())), 0, MAX_LOCI);
  std::uint32_t bit[MAX_LOCI];
  for (int j = 0; j < H; j++) bit[j] = locus_bit(L, haplotypes.htsnp[j]);

  int capacity = GROUP_TABLE_STEP;
  mem_alloc(haplotypes.group, static_cast<std::size_t>(capacity), "Table for haplotype subset");
  haplotypes.group_count = 0;

  haplotype_group candidate;
  auto offer = [&](std::uint32_t pattern, std::uint32_t mask, bool pattern_check) {
    candidate = haplotype_group{};
    candidate.pattern = pattern;
    candidate.mask = mask;
    candidate.members = members_of(set, U, pattern, mask);
    if (candidate.members == 0) return;
    if (pattern_check) {
      register_haplotype_set_with_patterncheck(haplotypes, candidate, capacity);
    } else {
      register_haplotype_set(haplotypes, candidate, capacity);
    }
  };

  for (int i = 0; i < U; i++) offer(set.haplotype[i], low_bits(L), false);

  int digit[MAX_LOCI + 1] = {};
  const std::uint64_t full_patterns = std::uint64_t{1} << H;
  for (std::uint64_t v = 0; v < full_patterns; v++) {
    std::uint32_t pattern = 0;
    for (int j = 0; j < H; j++) {
      if (digit[j] == 1) pattern |= bit[j];
    }
    offer(pattern, haplotypes.htsnp_mask, true);
    count_up_haplotype_set(H, 2, digit);
  }

  for (int j = 0; j < H; j++) {
    offer(bit[j], bit[j], false);
    offer(0, bit[j], false);
  }

  // Digit j of the base-3 counter: 0 allele 0 required, 1 allele 1 required, 2 free. The all-0,
  // all-free and "only htSNP 0 = 1" values are full patterns or no constraint, and are skipped.
  if (H >= 2) {
    std::uint64_t last = 1;
    for (int j = 0; j < H; j++) last *= 3;
    last -= 2;
    std::fill(digit, digit + MAX_LOCI + 1, 0);
    digit[0] = 2;
    for (std::uint64_t v = 2; v <= last; v++) {
      std::uint32_t pattern = 0;
      std::uint32_t mask = haplotypes.htsnp_mask;
      for (int j = 0; j < H; j++) {
        if (digit[j] == 1) pattern |= bit[j];
        if (digit[j] == 2) mask &= ~bit[j];
      }
      offer(pattern, mask, false);
      count_up_haplotype_set(H, 3, digit);
    }
  }

  mem_realloc(haplotypes.group, static_cast<std::size_t>(haplotypes.group_count), "Table for haplotype subset");
  return 0;
}

namespace {
// Stores the candidate in the slot after the last group; the table grows when the slot runs out.
// The candidate may be that slot itself, so it is copied before the table can move.
void store_group(haplotype_set& haplotypes, const haplotype_group& candidate, int& capacity) {
  const haplotype_group stored = candidate;
  const std::size_t slot = static_cast<std::size_t>(haplotypes.group_count);
  if (haplotypes.group.size() <= slot) {
    capacity = static_cast<int>(slot) + GROUP_TABLE_STEP;
    mem_realloc(haplotypes.group, static_cast<std::size_t>(capacity), "Table for haplotype subset");
  }
  haplotypes.group[slot] = stored;
  haplotypes.group_count++;
  if (haplotypes.group_count >= capacity) {
    capacity = haplotypes.group_count + GROUP_TABLE_STEP;
    mem_realloc(haplotypes.group, static_cast<std::size_t>(capacity), "Table for haplotype subset");
  }
}
}  // namespace

int register_haplotype_set(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity) {
  for (int g = 0; g < haplotypes.group_count; g++) {
    if (haplotypes.group[g].members == candidate.members) return 0;
  }
  store_group(haplotypes, candidate, capacity);
  return 1;
}

int register_haplotype_set_with_patterncheck(haplotype_set& haplotypes, haplotype_group& candidate, int& capacity) {
  for (int g = 0; g < haplotypes.group_count; g++) {
    if (haplotypes.group[g].pattern == candidate.pattern && haplotypes.group[g].mask == candidate.mask) return 0;
  }
  store_group(haplotypes, candidate, capacity);
  return 1;
}

int count_up_haplotype_set(int n, int base, int* digit) {
  if (n <= 0) return 1;
  digit[0]++;
  for (int i = 0; i + 1 < n; i++) {
    if (digit[i] == base) {
      digit[i] = 0;
      digit[i + 1]++;
    }
  }
  return 1;
}
