// Enumeration of the haplotype pairs compatible with each packed genotype, the list of possible
// haplotypes, and the target flags of every pair.
#include "haplotype/combination.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "run/handler.h"
#include "run/util.h"

int set_genotype(packed_genotype& genotype, int locus_count, const std::uint32_t* locus_bit, int* odometer,
                 int odometer_length, std::uint32_t* completed_low, std::uint32_t* heterozygous_mask) {
  const std::uint32_t missing = genotype.missing_mask;
  const std::uint32_t double_missing = genotype.double_missing_mask;
  if (genotype.diplotype_count == 0) {
    // First completion: every missing allele at its first value.
    for (int k = 0; k < odometer_length; k++) odometer[k] = 0;
  } else {
    // The digit of the lowest missing bit turns fastest; carries move upward and the
    // enumeration ends when the highest digit would pass its maximum.
    bool advanced = false;
    int k = 0;
    for (int b = 0; b < locus_count && k < odometer_length; b++) {
      if ((missing & locus_bit[b]) == 0) continue;
      const int maximum = (double_missing & locus_bit[b]) ? 2 : 1;
      if (++odometer[k] <= maximum) {
        advanced = true;
        break;
      }
      odometer[k++] = 0;
    }
    if (!advanced) return 0;
  }

  // Digit 1 or 2 puts allele 1 in the higher word; digit 2 also in the lower one, so a locus
  // missing both alleles runs through 0/0, 0/1, 1/1 and one with a known allele a through a/0, a/1.
  std::uint32_t low = genotype.low_alleles;
  std::uint32_t high = genotype.high_alleles;
  int k = 0;
  for (int b = 0; b < locus_count && k < odometer_length; b++) {
    if ((missing & locus_bit[b]) == 0) continue;
    const int digit = odometer[k++];
    if (digit >= 1) high |= locus_bit[b];
    if (digit == 2) low |= locus_bit[b];
  }
  *completed_low = low;
  *heterozygous_mask = low ^ high;
  return 1;
}

estimate_set& combination(estimate_set& set) {
  const int L = set.locus_count;
  std::uint32_t locus_bit[MAX_LOCI];
  int odometer[MAX_LOCI];
  for (int b = 0; b < L && b < MAX_LOCI; b++) locus_bit[b] = 1U << b;
  const int bits = L < MAX_LOCI ? L : MAX_LOCI;

  std::vector<haplotype_pair>& table = set.combination;
  table.clear();
  long long total = 0;
  int max_diplotypes = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    genotype.diplotype_count = 0;
    std::uint32_t low = 0, het = 0;
    while (set_genotype(genotype, bits, locus_bit, odometer, bits, &low, &het) != 0) {
      // For a completed genotype the loci homozygous for allele 1 are the low bits outside het.
      const std::uint32_t base = low & ~het;
      int het_bits[MAX_LOCI];
      int k = 0;
      for (int b = 0; b < bits; b++) {
        if (het & locus_bit[b]) het_bits[k++] = b;
      }
      const long long n = (k == 0) ? 1 : (1LL << (k - 1));
      // The pair counts are ints throughout the program; a table beyond that is as impossible
      // to hold as one the allocator refuses.
      if (total + n > INT_MAX) allocation_failure("Haplotype combination table");
      mem_realloc(table, static_cast<std::size_t>(total + n), "Haplotype combination table");
      haplotype_pair* out = table.data() + total;
      if (k == 0) {
        out[0] = {base, base};
      } else {
        // The heterozygous locus that comes first in locus order (highest bit) is never varied,
        // so each unordered pair appears once, its first haplotype carrying allele 0 there.
        for (long long u = 0; u < n; u++) {
          std::uint32_t first = base;
          for (int j = 0; j < k - 1; j++) {
            if ((u >> j) & 1) first |= 1U << het_bits[j];
          }
          out[u] = {first, first ^ het};
        }
      }
      total += n;
      genotype.diplotype_count += static_cast<int>(n);
    }
    max_diplotypes = std::max(max_diplotypes, genotype.diplotype_count);
  }

  // The table has stopped growing: give back the spare room of its growth (large tables only;
  // the LD table reuses a small one for every pair), then let the genotypes point into it.
  if (table.capacity() - table.size() > 4096) table.shrink_to_fit();
  long long offset = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    genotype.diplotypes = table.data() + offset;
    genotype.member_haplotypes = nullptr;
    genotype.member_count = 0;
    offset += genotype.diplotype_count;
  }
  set.genotype_haplotype.clear();
  set.diplotype_total = static_cast<int>(total);
  set.max_diplotypes = max_diplotypes;
  return set;
}

int all_haplotype(estimate_set& set) {
  const std::size_t P = 2 * static_cast<std::size_t>(set.diplotype_total);
  std::vector<std::uint32_t> code;
  std::vector<int> index;
  mem_alloc(code, P, "Possible haplotype array");
  mem_alloc(index, P, "Possible haplotype array");
  for (int i = 0; i < set.diplotype_total; i++) {
    code[2 * i] = set.combination[i].first;
    code[2 * i + 1] = set.combination[i].second;
  }
  hpsort_index_of_int_array(static_cast<unsigned int>(P), code.data(), index.data());

  // The distinct codes are few against the pairs: the array grows with them instead of being
  // sized for every code first.
  std::vector<std::uint32_t>& haplotype = set.haplotype;
  haplotype.clear();
  int position = -1;
  for (std::size_t r = 0; r < P; r++) {
    const int i = index[r];
    if (position < 0 || code[i] != haplotype[position]) {
      mem_realloc(haplotype, haplotype.size() + 1, "Possible haplotype array");
      haplotype[++position] = code[i];
    }
    haplotype_pair& pair = set.combination[i / 2];
    if (i % 2 == 0) {
      pair.first = static_cast<std::uint32_t>(position);
    } else {
      pair.second = static_cast<std::uint32_t>(position);
    }
  }
  set.haplotype_count = position + 1;
  haplotype.shrink_to_fit();
  code = {};
  index = {};

  // The distinct haplotypes of each genotype in ascending index order. One EM step sums the
  // expected counts of a genotype over the haplotypes in this order; walking only these instead of
  // every possible haplotype gives the same sums at a fraction of the cost.
  std::vector<int>& members = set.genotype_haplotype;
  members.clear();
  std::vector<int> list;
  std::vector<std::size_t> start;
  int largest = 0;
  for (int g = 0; g < set.genotype_count; g++) largest = std::max(largest, set.genotype[g].diplotype_count);
  mem_alloc(list, 2 * static_cast<std::size_t>(largest), "Haplotype list of each genotype");
  mem_alloc(start, static_cast<std::size_t>(set.genotype_count) + 1, "Haplotype list of each genotype");
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    int n = 0;
    for (int p = 0; p < genotype.diplotype_count; p++) {
      list[n++] = static_cast<int>(genotype.diplotypes[p].first);
      list[n++] = static_cast<int>(genotype.diplotypes[p].second);
    }
    std::sort(list.begin(), list.begin() + n);
    n = static_cast<int>(std::unique(list.begin(), list.begin() + n) - list.begin());
    start[g] = members.size();
    mem_realloc(members, members.size() + n, "Haplotype list of each genotype");
    std::copy(list.begin(), list.begin() + n, members.begin() + static_cast<std::ptrdiff_t>(start[g]));
  }
  start[set.genotype_count] = members.size();
  members.shrink_to_fit();
  // The table has stopped growing: now the genotypes can point into it.
  for (int g = 0; g < set.genotype_count; g++) {
    set.genotype[g].member_haplotypes = members.data() + start[g];
    set.genotype[g].member_count = static_cast<int>(start[g + 1] - start[g]);
  }
  return 0;
}

int set_diplotype_class(estimate_set& set) {
  if (static_cast<int>(set.diplotype_class.size()) != set.diplotype_total) {
    mem_alloc(set.diplotype_class, static_cast<std::size_t>(set.diplotype_total),
              "Diplotype class array for possible haplotype");
  }
  const std::uint32_t mask = set.target_mask;
  const std::uint32_t pattern = set.target_pattern;
  const haplotype_pair* table_begin = set.combination.data();
  const haplotype_pair* table_end = table_begin + set.combination.size();
  long long offset = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    // A genotype of this set's own table sits where its pairs sit; a copied table (whose pairs
    // live in another set) is laid out in genotype order.
    if (genotype.diplotypes >= table_begin && genotype.diplotypes < table_end) {
      offset = genotype.diplotypes - table_begin;
    }
    genotype.classes = set.diplotype_class.data() + offset;
    for (int p = 0; p < genotype.diplotype_count; p++) {
      const haplotype_pair& pair = genotype.diplotypes[p];
      genotype.classes[p].first_is_target = (mask & set.haplotype[pair.first]) == pattern ? 1 : 0;
      genotype.classes[p].second_is_target = (mask & set.haplotype[pair.second]) == pattern ? 1 : 0;
    }
    offset += genotype.diplotype_count;
  }
  return 0;
}
