// htSNP selection and the SNP anchored haplotype sets built on the htSNPs.
//
// Both work on a solved problem cut to its common haplotypes: entry i of `haplotype` is the
// i-th most frequent common haplotype, and bit i of a group's `members` stands for it.
#include "haplotype_set/haplotype_set.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <functional>

#include "core/handler.h"
#include "core/util.h"

namespace {
constexpr int GROUP_TABLE_STEP = 1024;  // the group table grows by this many entries at a time


constexpr int GAIN_BOUND_FROM = 4;  // fewest undecided candidates for the bound from the gains

// Search for the largest set of candidates that can be dropped while the others still tell every
// common haplotype apart. Candidates are decided in list order, dropping before keeping, so the
// drop sets are met in lexicographic order; a result replaces the best only when it keeps strictly
// fewer candidates. The answer is therefore the first drop set, in lexicographic order, of the
// largest size -- the subset that dropping candidates one at a time from the front would choose --
// while branches that cannot keep fewer than the best so far are cut off.
//
// A class is a set of haplotypes that the kept candidates do not tell apart: cls[s] holds the
// haplotypes with the same alleles as s at every kept candidate (s itself included).
struct redundant_search {
  int U = 0;
  int k = 0;
  std::uint32_t carriers[MAX_LOCI] = {};  // [q]: haplotypes with allele 1 at candidate q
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

  // A lower bound on the candidates still to be kept from position p on. Two arguments:
  // - a class of c haplotypes needs at least ceil(log2 c) more candidates, as each one at most
  //   halves it;
  // - the classes must grow in number to U. Candidate q, kept now or after others, can split at
  //   most min(carriers, non-carriers of its allele 1) parts of each present class, as the parts
  //   it splits are disjoint and each holds both alleles; as many candidates with the largest such
  //   gains as are needed to make up the missing classes must still be kept.
  // The halving bound is cheap and is tried first; the bound from the gains only when the first
  // does not settle it and enough candidates are left for a cut to save real work (measured in
  // bench/htsnp_bench.cpp). Returns true when kept + the bound reaches `limit`.
  bool cannot_improve(int p, const std::uint32_t* cls, int kept, int limit) const {
    int largest = 1;
    std::uint32_t class_of[MAX_COMMON_HAPLOTYPES];
    int classes = 0;
    int missing = 0;  // classes still to be formed
    for (int s = 0; s < U; s++) {
      const int size = std::popcount(cls[s]);
      largest = std::max(largest, size);
      if ((cls[s] & ((1U << s) - 1U)) == 0 && size > 1) {
        class_of[classes++] = cls[s];
        missing += size - 1;
      }
    }
    if (kept + static_cast<int>(std::bit_width(static_cast<unsigned>(largest - 1))) >= limit) return true;
    if (missing == 0) return kept >= limit;
    if (k - p < GAIN_BOUND_FROM) return false;
    int gain[MAX_LOCI];
    int free = 0;
    for (int q = p; q < k; q++) {
      int g = 0;
      for (int c = 0; c < classes; c++) {
        const int ones = std::popcount(class_of[c] & carriers[q]);
        g += std::min(ones, std::popcount(class_of[c]) - ones);
      }
      if (g > 0) gain[free++] = g;
    }
    std::sort(gain, gain + free, std::greater<int>());
    int needed = 0;
    for (int sum = 0; needed < free && sum < missing; needed++) sum += gain[needed];
    return kept + needed >= limit;
  }

  void search(int p, const std::uint32_t* cls, int kept) {
    if (!separable(p, cls)) return;
    if (cannot_improve(p, cls, kept, best_kept)) return;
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
    std::uint32_t carriers = 0;
    for (int s = 0; s < U; s++) {
      if (allele[s][j] != 0) carriers |= 1U << s;
    }
    search.carriers[q] = carriers;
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

namespace {
// Builds the group table of find_set_of_haplotype_set.
//
// The full and partial htSNP patterns are walked as a tree, from the last htSNP (the most
// significant digit of the counter) down to the first, each digit taking its values in
// increasing order: the leaves come in the order of the counter. The haplotypes that agree with
// the digits chosen so far are carried down, so a branch that leaves no haplotype, or only one
// that is already a group of its own, is skipped as a whole: none of its candidates could be
// stored. An index of the member sets stored so far answers the repeats without a scan of the
// table. The stored groups and their order are those of the plain walk through all 2^H and
// 3^H - 3 values, which stays practical only for small H.
struct group_builder {
  haplotype_set& haplotypes;
  const estimate_set& set;
  int U = 0;
  int H = 0;
  int capacity = 0;
  std::uint32_t bit[MAX_LOCI] = {};            // code bit of htSNP j
  std::uint32_t carriers[MAX_LOCI][3] = {};    // [j][d]: haplotypes agreeing with digit d at htSNP j
  std::uint32_t single_groups = 0;             // haplotypes stored as a group of their own
  std::vector<std::uint32_t> stored_members;   // members of the stored groups, ascending

  group_builder(haplotype_set& h, const estimate_set& s) : haplotypes(h), set(s) {}

  bool is_stored(std::uint32_t members) const {
    return std::binary_search(stored_members.begin(), stored_members.end(), members);
  }

  void note_stored(std::uint32_t members) {
    if (std::has_single_bit(members)) single_groups |= members;
    auto place = std::lower_bound(stored_members.begin(), stored_members.end(), members);
    if (place != stored_members.end() && *place == members) return;
    const std::size_t at = static_cast<std::size_t>(place - stored_members.begin());
    mem_realloc(stored_members, stored_members.size() + 1, "Member index of haplotype subset");
    std::copy_backward(stored_members.begin() + static_cast<std::ptrdiff_t>(at), stored_members.end() - 1,
                       stored_members.end());
    stored_members[at] = members;
  }

  // members: the haplotypes h with (mask AND h) == pattern, computed by the caller.
  void offer(std::uint32_t pattern, std::uint32_t mask, std::uint32_t members, bool pattern_check) {
    if (members == 0) return;
    if (!pattern_check && is_stored(members)) return;
    haplotype_group candidate;
    candidate.pattern = pattern;
    candidate.mask = mask;
    candidate.members = members;
    const int stored = pattern_check ? register_haplotype_set_with_patterncheck(haplotypes, candidate, capacity)
                                     : register_haplotype_set(haplotypes, candidate, capacity);
    if (stored) note_stored(members);
  }

  // A branch is dead when no candidate below it can be stored by members.
  bool dead(std::uint32_t members) const {
    return members == 0 || (std::has_single_bit(members) && (single_groups & members) != 0);
  }

  // Full patterns: digit j in {0, 1} is the allele required at htSNP j.
  void full_patterns(int j, std::uint32_t members, std::uint32_t pattern) {
    for (int d = 0; d < 2; d++) {
      const std::uint32_t agree = members & carriers[j][d];
      if (agree == 0) continue;
      const std::uint32_t next = d == 1 ? pattern | bit[j] : pattern;
      if (j == 0) {
        offer(next, haplotypes.htsnp_mask, agree, true);
      } else {
        full_patterns(j - 1, agree, next);
      }
    }
  }

  // Partial patterns: digit 2 leaves htSNP j free. The counter runs from 2 to 3^H - 2, so the
  // values 0 (all alleles 0), 1 (only htSNP 0 with allele 1) and 3^H - 1 (all free) are left out.
  void partial_patterns(int j, std::uint32_t members, std::uint32_t pattern, std::uint32_t mask, bool above_zero,
                        bool above_free) {
    for (int d = 0; d < 3; d++) {
      const std::uint32_t agree = members & carriers[j][d];
      if (dead(agree)) continue;
      const std::uint32_t next_pattern = d == 1 ? pattern | bit[j] : pattern;
      const std::uint32_t next_mask = d == 2 ? mask & ~bit[j] : mask;
      if (j == 0) {
        if (above_zero && d != 2) continue;
        if (above_free && d == 2) continue;
        offer(next_pattern, next_mask, agree, false);
      } else {
        partial_patterns(j - 1, agree, next_pattern, next_mask, above_zero && d == 0, above_free && d == 2);
      }
    }
  }
};
}  // namespace

// The groups are formed in four passes: each common haplotype alone; every full pattern of
// alleles at the htSNPs; each single htSNP allele; every partial pattern. A group whose members
// repeat those of a stored group is dropped (for the full patterns, one whose pattern and mask
// repeat), so the table holds each distinct group once, in order of first appearance.
int find_set_of_haplotype_set(genotype_data& data, estimate_set& set, haplotype_set& haplotypes) {
  (void)data;
  group_builder builder(haplotypes, set);
  const int U = stored_common_count(set);
  const int L = selected_count(set);
  const int H = std::clamp(std::min(haplotypes.htsnp_count, static_cast<int>(haplotypes.htsnp.size())), 0, MAX_LOCI);
  builder.U = U;
  builder.H = H;
  const std::uint32_t all = low_bits(U);
  for (int j = 0; j < H; j++) {
    builder.bit[j] = locus_bit(L, haplotypes.htsnp[j]);
    builder.carriers[j][1] = members_of(set, U, builder.bit[j], builder.bit[j]);
    builder.carriers[j][0] = all & ~builder.carriers[j][1];
    builder.carriers[j][2] = all;
  }

  builder.capacity = GROUP_TABLE_STEP;
  mem_alloc(haplotypes.group, static_cast<std::size_t>(builder.capacity), "Table for haplotype subset");
  haplotypes.group_count = 0;

  const std::uint32_t all_loci = low_bits(L);
  for (int i = 0; i < U; i++) {
    builder.offer(set.haplotype[i], all_loci, members_of(set, U, set.haplotype[i], all_loci), false);
  }

  if (H == 0) {
    builder.offer(0, haplotypes.htsnp_mask, members_of(set, U, 0, haplotypes.htsnp_mask), true);
  } else {
    builder.full_patterns(H - 1, all, 0);
  }

  for (int j = 0; j < H; j++) {
    builder.offer(builder.bit[j], builder.bit[j], builder.carriers[j][1], false);
    builder.offer(0, builder.bit[j], builder.carriers[j][0], false);
  }

  if (H >= 2) builder.partial_patterns(H - 1, all, 0, haplotypes.htsnp_mask, true, true);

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
