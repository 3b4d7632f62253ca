// Enumeration of the haplotype pairs compatible with each packed genotype, the list of possible
// haplotypes, and the target flags of every pair.
#include "haplotype/combination.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "core/handler.h"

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

namespace {
// Number of phases of a completion with `het` heterozygous loci: the highest one is never varied.
long long phase_count(std::uint32_t het) {
  const int k = std::popcount(het);
  return k == 0 ? 1 : 1LL << (k - 1);
}

// Bytes every haplotype of the problem takes at the least once the EM runs: its code in the
// possible haplotype array and its frequency in the old, new and work arrays.
constexpr double BYTES_PER_HAPLOTYPE = sizeof(std::uint32_t) + 3 * sizeof(double);
// Below this the tables are not worth reading the memory budget for (it reads files, and the LD
// table builds a two-locus problem for every pair of loci).
constexpr double SMALL_PROBLEM_BYTES = double(std::size_t{64} << 20);

}  // namespace

// Bytes the frequency EM holds for every haplotype once it runs: besides its code and the old, new
// and work frequencies, the spare step, the order of the estimate and what the shortened lists
// keep of it (its state, its position and its place in the list of the haplotypes they touch).
constexpr double EM_BYTES_PER_HAPLOTYPE = BYTES_PER_HAPLOTYPE + sizeof(double) + sizeof(int) + 1 + 2 * sizeof(int);
// Bytes for every pair: its table entry, and room for the shortened copy the EM makes once half
// of the pairs or more have become zero.
constexpr double EM_BYTES_PER_PAIR = 1.5 * sizeof(haplotype_pair);
// Bytes for every entry of a genotype's list of distinct haplotypes, with room for its shortened
// copy; genotypes with lists also need a second work array over the haplotypes.
constexpr double EM_BYTES_PER_MEMBER = 1.5 * sizeof(int);
constexpr double LISTED_BYTES_PER_HAPLOTYPE = sizeof(double);

void check_problem_size(const problem_size& size) {
  const double pairs = size.pairs;
  const double table_bytes = pairs * static_cast<double>(sizeof(haplotype_pair));
  const double haplotype_bytes = size.least_haplotypes * BYTES_PER_HAPLOTYPE;
  if (pairs > INT_MAX) {
    allocation_failure("Haplotype combination table",
                       format_message("%.0f haplotype pairs compatible with the genotypes (%.0f bytes), more than "
                                      "the %d the program can index.",
                                      pairs, table_bytes, INT_MAX));
  }
  const double estimate =
      pairs * EM_BYTES_PER_PAIR + size.listed_members * EM_BYTES_PER_MEMBER +
      size.estimated_haplotypes * (EM_BYTES_PER_HAPLOTYPE + (size.listed_members > 0 ? LISTED_BYTES_PER_HAPLOTYPE : 0));
  if (table_bytes + haplotype_bytes < SMALL_PROBLEM_BYTES && estimate < SMALL_PROBLEM_BYTES) return;
  const double budget = static_cast<double>(available_memory());
  if (table_bytes > budget) {
    allocation_failure("Haplotype combination table",
                       format_message("%.0f haplotype pairs compatible with the genotypes need %.0f bytes, more "
                                      "than the %.0f bytes of memory available.",
                                      pairs, table_bytes, budget));
  }
  if (table_bytes + haplotype_bytes > budget) {
    allocation_failure("Possible haplotype array",
                       format_message("at least %.0f possible haplotypes need %.0f bytes besides the %.0f bytes "
                                      "of the haplotype combination table, more than the %.0f bytes of memory "
                                      "available.",
                                      size.least_haplotypes, haplotype_bytes, table_bytes, budget));
  }
  if (estimate > budget) {
    allocation_failure("Haplotype EM tables",
                       format_message("the EM over %.0f haplotype pairs and about %.0f possible haplotypes would "
                                      "hold an estimated %.0f bytes, more than the %.0f bytes of memory available "
                                      "(the free memory, the control group's limit or HAPLOTRAIT_MEMORY_LIMIT). "
                                      "Fewer loci, or the keyword progressive_EM, need less.",
                                      pairs, size.estimated_haplotypes, estimate, budget));
  }
}

namespace {
// What the completions of a genotype's missing alleles make of it, from its bit words: the
// heterozygous loci every completion shares, and for the missing loci the generating products
// over the completions of (homozygous + heterozygous z) at z = 2 and z = 0. The completions are
// those of set_genotype: digit 1 or 2 sets the higher allele, digit 2 the lower one too.
struct completion_counts {
  int heterozygous = 0;     // typed heterozygous loci
  int open_missing = 0;     // missing loci with a heterozygous completion
  double at_two = 1.0;      // product of (homozygous + 2 heterozygous) completions
  double at_zero = 1.0;     // product of homozygous completions
};

completion_counts completions_of(const packed_genotype& genotype) {
  completion_counts counts;
  const std::uint32_t missing = genotype.missing_mask;
  counts.heterozygous = std::popcount((genotype.low_alleles ^ genotype.high_alleles) & ~missing);
  for (std::uint32_t rest = missing; rest != 0; rest &= rest - 1) {
    const std::uint32_t bit = rest & (~rest + 1);
    const int maximum = (genotype.double_missing_mask & bit) ? 2 : 1;
    int homozygous = 0, heterozygous = 0;
    for (int digit = 0; digit <= maximum; digit++) {
      const bool high = (genotype.high_alleles & bit) != 0 || digit >= 1;
      const bool low = (genotype.low_alleles & bit) != 0 || digit == 2;
      (high != low ? heterozygous : homozygous)++;
    }
    counts.at_two *= homozygous + 2.0 * heterozygous;
    counts.at_zero *= homozygous;
    if (heterozygous > 0) counts.open_missing++;
  }
  return counts;
}
}  // namespace

double compatible_pair_count(const packed_genotype& genotype) {
  // A completion with k heterozygous loci has 2^(k-1) phases, or 1 when k = 0. Summed over the
  // completions, 2^k gives 2^h times the product at z = 2; the completions without a heterozygous
  // locus (only when h = 0: the product at z = 0 of them) count 1 instead of 1/2.
  const completion_counts counts = completions_of(genotype);
  if (counts.heterozygous > 0) return std::ldexp(counts.at_two, counts.heterozygous - 1);
  return (counts.at_two + counts.at_zero) / 2;
}

double haplotype_span(const packed_genotype& genotype) {
  // The completion heterozygous wherever it can be holds every haplotype over those loci.
  const completion_counts counts = completions_of(genotype);
  return std::ldexp(1.0, counts.heterozygous + counts.open_missing);
}

problem_size estimate_problem_size(const estimate_set& set) {
  problem_size size;
  double spans = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    size.pairs += compatible_pair_count(genotype);
    const double span = haplotype_span(genotype);
    size.least_haplotypes = std::max(size.least_haplotypes, span);
    spans += span;
    // A genotype with missing alleles lists its distinct haplotypes: those of its span.
    if (genotype.missing_mask != 0) size.listed_members += span;
  }
  // Every genotype brings its span; genotypes share haplotypes, and no more than 2^L exist.
  size.estimated_haplotypes = std::max(size.least_haplotypes, std::min(spans, std::ldexp(1.0, set.locus_count)));
  return size;
}

estimate_set& combination(estimate_set& set) {
  const int L = set.locus_count;
  std::uint32_t locus_bit[MAX_LOCI];
  int odometer[MAX_LOCI];
  for (int b = 0; b < L && b < MAX_LOCI; b++) locus_bit[b] = 1U << b;
  const int bits = L < MAX_LOCI ? L : MAX_LOCI;

  // The pairs are counted from the bit words first, so that a problem too large to hold stops at
  // once, and the table is allocated once at its final size instead of growing (and briefly
  // holding old and new storage) completion by completion.
  const problem_size size = estimate_problem_size(set);
  check_problem_size(size);
  const long long total = static_cast<long long>(size.pairs);
  int max_diplotypes = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    genotype.diplotype_count = static_cast<int>(compatible_pair_count(genotype));
    max_diplotypes = std::max(max_diplotypes, genotype.diplotype_count);
  }

  std::vector<haplotype_pair>& table = set.combination;
  mem_alloc(table, static_cast<std::size_t>(total), "Haplotype combination table");
  // A table kept from a larger problem gives back its spare room (the LD table reuses a small one).
  if (table.capacity() - table.size() > 4096) table.shrink_to_fit();
  haplotype_pair* out = table.data();
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    const int count = genotype.diplotype_count;
    genotype.diplotypes = out;
    genotype.member_haplotypes = nullptr;
    genotype.member_count = 0;
    genotype.layout = PAIRS_UNKNOWN;
    genotype.diplotype_count = 0;
    std::uint32_t low = 0, het = 0;
    while (set_genotype(genotype, bits, locus_bit, odometer, bits, &low, &het) != 0) {
      // For a completed genotype the loci homozygous for allele 1 are the low bits outside het.
      const std::uint32_t base = low & ~het;
      const long long n = phase_count(het);
      // The count from the bit words sized the table; an enumeration beyond it would write past it.
      if (genotype.diplotype_count + n > count) allocation_failure("Haplotype combination table");
      if (het == 0) {
        out[0] = {base, base};
      } else {
        // The heterozygous locus that comes first in locus order (highest bit) is never varied,
        // so each unordered pair appears once, its first haplotype carrying allele 0 there. The
        // other heterozygous bits run through their subsets in increasing order, bit j of u
        // giving the j-th lowest of them.
        const std::uint32_t varied = het & ~std::bit_floor(het);
        std::uint32_t subset = 0;
        for (long long u = 0; u < n; u++) {
          out[u] = {base | subset, (base | subset) ^ het};
          subset = (subset - varied) & varied;
        }
      }
      out += n;
      genotype.diplotype_count += static_cast<int>(n);
    }
    genotype.diplotype_count = count;
  }
  set.genotype_haplotype.clear();
  set.diplotype_total = static_cast<int>(total);
  set.max_diplotypes = max_diplotypes;
  return set;
}

namespace {
// Positions of the distinct haplotype codes in ascending order. Few loci: a table over every
// code, whose running count gives the positions in code order directly. More loci: an open hash
// of the distinct codes (sized by them, not by the pairs), whose codes are sorted once.
class haplotype_positions {
 public:
  // `used_bits` is the OR of every code, so the codes lie below 2^bit_width(used_bits).
  haplotype_positions(std::uint32_t used_bits, std::size_t code_total) {
    const int width = std::bit_width(used_bits);
    const std::size_t direct_size = std::size_t{1} << width;
    direct_ = width <= 16 || (width < MAX_LOCI && direct_size <= 4 * code_total);
    if (direct_) {
      mem_alloc(position_, direct_size, "Possible haplotype array");
    } else {
      resize_hash(1024);
    }
  }

  void add(std::uint32_t code) {
    if (direct_) {
      position_[code] = 1;
      return;
    }
    std::size_t s = slot(code);
    if (slot_[s] == kEmpty) {
      slot_[s] = static_cast<std::uint64_t>(code) << 32;
      if (2 * ++used_ > slot_.size()) resize_hash(2 * slot_.size());
    }
  }

  // Writes the distinct codes in ascending order into `haplotype` and fixes every code's position.
  void number(std::vector<std::uint32_t>& haplotype) {
    std::size_t distinct = 0;
    if (direct_) {
      for (const std::uint32_t present : position_) distinct += present;
      mem_alloc(haplotype, distinct, "Possible haplotype array");
      std::uint32_t next = 0;
      for (std::size_t code = 0; code < position_.size(); code++) {
        if (position_[code] != 0) {
          haplotype[next] = static_cast<std::uint32_t>(code);
          position_[code] = next++;
        }
      }
      return;
    }
    mem_alloc(haplotype, used_, "Possible haplotype array");
    for (const std::uint64_t entry : slot_) {
      if (entry != kEmpty) haplotype[distinct++] = static_cast<std::uint32_t>(entry >> 32);
    }
    std::sort(haplotype.begin(), haplotype.end());
    for (std::size_t i = 0; i < haplotype.size(); i++) {
      slot_[slot(haplotype[i])] = (static_cast<std::uint64_t>(haplotype[i]) << 32) | i;
    }
  }

  std::uint32_t operator[](std::uint32_t code) const {
    if (direct_) return position_[code];
    return static_cast<std::uint32_t>(slot_[slot(code)]);
  }

 private:
  // An entry is the code in the high half and its position in the low half; positions stay far
  // below 2^32 - 1, so no entry equals kEmpty.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  std::size_t slot(std::uint32_t code) const {
    std::size_t s = static_cast<std::size_t>((code * 0x9e3779b97f4a7c15ULL) >> 20) & mask_;
    while (slot_[s] != kEmpty && static_cast<std::uint32_t>(slot_[s] >> 32) != code) s = (s + 1) & mask_;
    return s;
  }

  void resize_hash(std::size_t size) {
    std::vector<std::uint64_t> old;
    old.swap(slot_);
    mem_alloc(slot_, size, "Possible haplotype array");
    for (std::uint64_t& entry : slot_) entry = kEmpty;
    mask_ = size - 1;
    for (const std::uint64_t entry : old) {
      if (entry != kEmpty) slot_[slot(static_cast<std::uint32_t>(entry >> 32))] = entry;
    }
  }

  bool direct_ = false;
  std::vector<std::uint32_t> position_;
  std::vector<std::uint64_t> slot_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// The layout of one genotype's pairs (indices): see pair_layout.
std::uint8_t layout_of(const packed_genotype& genotype) {
  const int n = genotype.diplotype_count;
  const haplotype_pair* pairs = genotype.diplotypes;
  if (n == 1 && pairs[0].first == pairs[0].second) return PAIRS_HOMOZYGOUS;
  if (n < 1) return PAIRS_UNKNOWN;
  for (int u = 1; u < n; u++) {
    if (!(pairs[u - 1].first < pairs[u].first && pairs[u - 1].second > pairs[u].second)) return PAIRS_UNKNOWN;
  }
  return pairs[n - 1].first < pairs[n - 1].second ? PAIRS_PHASES : PAIRS_UNKNOWN;
}

// The distinct haplotypes of a genotype's pairs. `seen` holds a stamp per possible haplotype, below
// `stamp` for those not met yet; the ones met are stamped. Each found haplotype goes to `out`
// (unless null); returns their number, in the order met.
int distinct_haplotypes(const packed_genotype& genotype, std::vector<int>& seen, int stamp, int* out) {
  int n = 0;
  for (int p = 0; p < genotype.diplotype_count; p++) {
    for (const std::uint32_t h : {genotype.diplotypes[p].first, genotype.diplotypes[p].second}) {
      if (seen[h] == stamp) continue;
      seen[h] = stamp;
      if (out != nullptr) out[n] = static_cast<int>(h);
      n++;
    }
  }
  return n;
}
}  // namespace

int all_haplotype(estimate_set& set) {
  // The distinct codes in ascending order, and every pair turned into their positions: the same
  // list and indices as sorting all 2 x diplotype_total codes, without holding them all.
  {
    std::uint32_t used_bits = 0;
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      for (int p = 0; p < genotype.diplotype_count; p++) {
        used_bits |= genotype.diplotypes[p].first | genotype.diplotypes[p].second;
      }
    }
    haplotype_positions positions(used_bits, 2 * static_cast<std::size_t>(set.diplotype_total));
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      for (int p = 0; p < genotype.diplotype_count; p++) {
        positions.add(genotype.diplotypes[p].first);
        positions.add(genotype.diplotypes[p].second);
      }
    }
    positions.number(set.haplotype);
    for (int g = 0; g < set.genotype_count; g++) {
      packed_genotype& genotype = set.genotype[g];
      for (int p = 0; p < genotype.diplotype_count; p++) {
        haplotype_pair& pair = genotype.diplotypes[p];
        pair = {positions[pair.first], positions[pair.second]};
      }
    }
  }
  set.haplotype_count = static_cast<int>(set.haplotype.size());

  // One EM step sums the expected counts of a genotype over its haplotypes in ascending index
  // order. The phases of a fully typed genotype lie in that order already; the others (genotypes
  // with missing alleles, whose completions share haplotypes) get the list of their distinct
  // haplotypes. Walking these instead of every possible haplotype gives the same sums.
  // Each list is found once to be counted and once to be written, and only the distinct haplotypes
  // are sorted: a genotype's pairs hold each of them many times over.
  std::vector<int>& members = set.genotype_haplotype;
  std::vector<int> seen;
  mem_alloc(seen, static_cast<std::size_t>(set.haplotype_count), "Haplotype list of each genotype");
  std::size_t listed = 0;
  int stamp = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    genotype.layout = layout_of(genotype);
    genotype.member_haplotypes = nullptr;
    genotype.member_count = 0;
    if (genotype.layout == PAIRS_UNKNOWN) {
      genotype.member_count = distinct_haplotypes(genotype, seen, ++stamp, nullptr);
      listed += static_cast<std::size_t>(genotype.member_count);
    }
  }
  mem_alloc(members, listed, "Haplotype list of each genotype");
  for (int& s : seen) s = 0;
  stamp = 0;
  std::size_t start = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    packed_genotype& genotype = set.genotype[g];
    if (genotype.layout != PAIRS_UNKNOWN) continue;
    int* list = members.data() + start;
    const int n = distinct_haplotypes(genotype, seen, ++stamp, list);
    std::sort(list, list + n);
    genotype.member_haplotypes = list;
    start += static_cast<std::size_t>(n);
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
