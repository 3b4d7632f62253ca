// Pairwise linkage disequilibrium: two-locus haplotype frequencies by EM for every pair of loci,
// with D, D', r^2, Q, LRC, distance and entropy.
#include "analysis/ldmeasure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>

#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/noLD.h"
#include "report/output.h"
#include "haplotype/setup_EM.h"
#include "core/handler.h"
#include "core/cpu_clones.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "numeric/random.h"
#include "report/sink.h"
#include "core/util.h"


double calc_Dprime(const estimate_set& set, double D) {
  const double p1 = set.allele_frequency[0];
  const double p2 = set.allele_frequency[1];
  // D' has the sign of D: it is D over the largest value D could take with these allele
  // frequencies in its own direction.
  if (D > 0.0) return D / std::min(p1 * (1.0 - p2), (1.0 - p1) * p2);
  return D / std::min((1.0 - p1) * (1.0 - p2), p1 * p2);
}

double calc_rsquare(const estimate_set& set, double D) {
  const double p1 = set.allele_frequency[0];
  const double p2 = set.allele_frequency[1];
  return D * D / (p1 * (1.0 - p1) * p2 * (1.0 - p2));
}

double calc_Q(const estimate_set& set) {
  const std::vector<double>& f = set.frequency;
  return (f[3] * f[0] - f[2] * f[1]) / (f[3] * f[0] + f[2] * f[1]);
}

double calc_Haplotype_Entropy(int n, const double* frequency) {
  double sum = 0.0;
  for (int h = 0; h < n; h++) {
    if (frequency[h] > 0.0) sum += frequency[h] * std::log10(frequency[h]);
  }
  return -sum;
}

double calc_Haplotype_Distance(int n, const double* frequency, const double* reference) {
  double sum = 0.0;
  for (int h = 0; h < n; h++) {
    if (frequency[h] > 0.0) sum += frequency[h] * std::log10(frequency[h] / reference[h]);
  }
  return sum;
}

namespace {
// ---- The packed genotypes of a pair of loci, from bit sets of the subjects ----
//
// Packing a pair of loci means counting the subjects of every combination of phenotype code and
// the two loci's genotypes, and ordering the combinations by the first subject that shows each:
// that is the packed genotype table, entries in order of first occurrence. Instead of reading
// every subject again for each of the n (n - 1) / 2 pairs, each locus keeps a bit set of its
// subjects per genotype code; the counts of a pair are population counts of intersections, rare
// codes are walked subject by subject, the most frequent code of each locus is counted by
// subtraction, and the first subject of each combination is the lowest bit of its intersection.

// Genotype codes of a subject at one locus (setup_EM's codes): 0/0, 0/1, 1/1, 0/*, 1/*, */*.
constexpr int kCodes = 6;
// Phenotype codes -1, 0 and 1, at index code + 1.
constexpr int kPhenotypes = 3;
constexpr int kNone = -1;

struct locus_bits {
  bool direct = false;        // every subject has one of the six codes
  int base = 0;               // the most frequent code: its set is what the others leave
  int count[kCodes] = {};     // subjects per code
  int phenotype_count[kPhenotypes][kCodes] = {};
  std::size_t mask[kCodes] = {};  // offset of the code's bit set in the store (codes other than base)
  bool has_mask[kCodes] = {};
  std::size_t list[kCodes] = {};  // offset of the code's subject list (rare codes other than base)
  bool has_list[kCodes] = {};
  int masked_count = 0;           // codes with a bit set, most frequent first
  int masked_code[kCodes] = {};
};

// One combination of phenotype and genotype codes found in a pair of loci.
struct pair_cell {
  int first;      // first subject showing it
  int phenotype;  // index 0..2
  int code_a;
  int code_b;
  int count;
};

class locus_bit_table {
 public:
  locus_bit_table(const genotype_data& data, const std::vector<int>& loci) : N_(data.subject_count) {
    W_ = (N_ + 63) / 64;
    mem_alloc(phenotype_, static_cast<std::size_t>(N_), "Genotype code table");
    phenotypes_direct_ = true;
    for (int i = 0; i < N_; i++) {
      const int code = data.subject[i].phenotype;
      if (code < -1 || code > 1) phenotypes_direct_ = false;
      phenotype_[i] = static_cast<std::int8_t>(code < -1 || code > 1 ? 0 : code + 1);
    }
    mem_alloc(phenotype_mask_, kPhenotypes * W_, "Genotype code table");
    for (int i = 0; i < N_; i++) phenotype_mask_[phenotype_[i] * W_ + i / 64] |= std::uint64_t{1} << (i % 64);
    for (int p = 0; p < kPhenotypes; p++) {
      for (int i = 0; i < N_; i++) phenotype_total_[p] += phenotype_[i] == p;
      if (phenotype_total_[p] > 0) phenotype_present_[phenotype_count_++] = p;
    }
    last_word_ = N_ % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (N_ % 64)) - 1;

    mem_alloc(locus_, loci.size(), "Genotype code table");
    std::vector<std::uint8_t> codes;
    mem_alloc(codes, static_cast<std::size_t>(N_), "Genotype code table");
    std::size_t bits = 0, listed = 0;
    // Sizes first, so that the stores are allocated once.
    for (std::size_t k = 0; k < loci.size(); k++) {
      locus_bits& locus = locus_[k];
      locus.direct = genotype_codes(data, loci[k], codes.data()) != 0;
      if (!locus.direct) continue;
      for (int i = 0; i < N_; i++) {
        locus.count[codes[i]]++;
        locus.phenotype_count[phenotype_[i]][codes[i]]++;
      }
      for (int c = 1; c < kCodes; c++) {
        if (locus.count[c] > locus.count[locus.base]) locus.base = c;
      }
      for (int c = 0; c < kCodes; c++) {
        if (c == locus.base || locus.count[c] == 0) continue;
        locus.masked_code[locus.masked_count++] = c;
        locus.has_mask[c] = true;
        bits += W_;
        if (rare(locus.count[c])) {
          locus.has_list[c] = true;
          listed += static_cast<std::size_t>(locus.count[c]);
        }
      }
      std::stable_sort(locus.masked_code, locus.masked_code + locus.masked_count,
                       [&](int x, int y) { return locus.count[x] > locus.count[y]; });
    }
    mem_alloc(bits_, bits, "Genotype code table");
    mem_alloc(lists_, listed, "Genotype code table");
    bits = 0;
    listed = 0;
    for (std::size_t k = 0; k < loci.size(); k++) {
      locus_bits& locus = locus_[k];
      if (!locus.direct) continue;
      genotype_codes(data, loci[k], codes.data());
      for (int c = 0; c < kCodes; c++) {
        if (locus.has_mask[c]) {
          locus.mask[c] = bits;
          bits += W_;
        }
        if (locus.has_list[c]) {
          locus.list[c] = listed;
          listed += static_cast<std::size_t>(locus.count[c]);
        }
      }
      std::size_t fill[kCodes] = {};
      for (int i = 0; i < N_; i++) {
        const int c = codes[i];
        if (locus.has_mask[c]) bits_[locus.mask[c] + i / 64] |= std::uint64_t{1} << (i % 64);
        if (locus.has_list[c]) lists_[locus.list[c] + fill[c]++] = i;
      }
    }
  }

  // Whether the pair of loci k and l can be packed from the bit sets.
  bool direct(int k, int l) const { return phenotypes_direct_ && locus_[k].direct && locus_[l].direct; }

  // The combinations of the pair (loci k < l), in order of their first subject.
  void pack_pair(int k, int l, std::vector<pair_cell>& cells) const;

 private:
  // A code is walked subject by subject when that is cheaper than intersecting its bit set.
  bool rare(int count) const { return count <= W_; }

  // Word w of the set of subjects with code c at a locus.
  std::uint64_t word(const locus_bits& locus, int c, int w) const {
    if (locus.has_mask[c]) return bits_[locus.mask[c] + w];
    if (c != locus.base) return 0;
    std::uint64_t others = 0;
    for (int o = 0; o < kCodes; o++) {
      if (locus.has_mask[o]) others |= bits_[locus.mask[o] + w];
    }
    return ~others & (w == W_ - 1 ? last_word_ : ~std::uint64_t{0});
  }

  // The code of subject i at a locus: the subject is in at most one of the code sets, and in
  // none for the base code (without branches, which the walks over subjects would mispredict).
  int code_of(const locus_bits& locus, int i) const {
    int code = locus.base;
    for (int k = 0; k < locus.masked_count; k++) {
      const int c = locus.masked_code[k];
      const int bit = static_cast<int>(bits_[locus.mask[c] + i / 64] >> (i % 64) & 1U);
      code += bit * (c - locus.base);
    }
    return code;
  }

  int N_ = 0;
  int W_ = 0;
  std::uint64_t last_word_ = 0;
  bool phenotypes_direct_ = false;
  std::vector<std::int8_t> phenotype_;   // phenotype index of each subject
  std::vector<std::uint64_t> phenotype_mask_;
  int phenotype_total_[kPhenotypes] = {};
  int phenotype_present_[kPhenotypes] = {};  // the phenotype indices some subject has
  int phenotype_count_ = 0;
  std::vector<locus_bits> locus_;
  std::vector<std::uint64_t> bits_;
  std::vector<int> lists_;
};

// The subjects in both bit sets a and b (W words), by phenotype: counts[q] for the phenotype
// masks[q] of the first `count - 1` phenotypes present, and the last phenotype's by subtraction
// from all of them (the phenotype sets cover every subject once, and a and b no bit past the last
// subject).
CPU_CLONES("popcnt", "default") void intersection_counts(
    const std::uint64_t* a, const std::uint64_t* b, const std::uint64_t* const* masks, int count, int W,
    int* counts) {
  int all = 0, first = 0, second = 0;
  switch (count) {
    case 0:
      return;
    case 1:
      for (int w = 0; w < W; w++) all += std::popcount(a[w] & b[w]);
      break;
    case 2:
      for (int w = 0; w < W; w++) {
        const std::uint64_t both = a[w] & b[w];
        all += std::popcount(both);
        first += std::popcount(both & masks[0][w]);
      }
      break;
    default:
      for (int w = 0; w < W; w++) {
        const std::uint64_t both = a[w] & b[w];
        all += std::popcount(both);
        first += std::popcount(both & masks[0][w]);
        second += std::popcount(both & masks[1][w]);
      }
      break;
  }
  if (count > 1) counts[0] = first;
  if (count > 2) counts[1] = second;
  counts[count - 1] = all - first - second;
}

// The places in increasing order of `count` different numbers (room for a multiple of 8). Each
// number's place is the count of those below it, taken eight at a time, without the branches of
// a sort.
CPU_CLONES("avx2", "default") void table_places(int* number, int count, int* place) {
  typedef int eight_ints __attribute__((vector_size(32)));
  const int padded = (count + 7) / 8 * 8;
  for (int i = count; i < padded; i++) number[i] = INT_MAX;
  for (int i = 0; i < count; i++) {
    const int own = number[i];
    const eight_ints mine = {own, own, own, own, own, own, own, own};
    eight_ints below = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 0; j < padded; j += 8) {
      eight_ints other;
      std::memcpy(&other, number + j, sizeof other);
      below -= other < mine;  // -1 where true
    }
    place[i] = below[0] + below[1] + below[2] + below[3] + below[4] + below[5] + below[6] + below[7];
  }
}

void locus_bit_table::pack_pair(int k, int l, std::vector<pair_cell>& cells) const {
  const locus_bits& A = locus_[k];
  const locus_bits& B = locus_[l];
  int n[kPhenotypes][kCodes][kCodes] = {};
  int first[kPhenotypes][kCodes][kCodes];
  std::fill(&first[0][0][0], &first[0][0][0] + kPhenotypes * kCodes * kCodes, kNone);
  // Rare codes of the first locus, subject by subject: every combination they take part in.
  for (int ca = 0; ca < kCodes; ca++) {
    if (!A.has_list[ca]) continue;
    const int* subject = lists_.data() + A.list[ca];
    for (int j = 0; j < A.count[ca]; j++) {
      const int i = subject[j];
      const int p = phenotype_[i];
      const int cb = code_of(B, i);
      first[p][ca][cb] = n[p][ca][cb]++ == 0 ? i : first[p][ca][cb];
    }
  }
  // Rare codes of the second locus, with the first locus's other codes.
  for (int cb = 0; cb < kCodes; cb++) {
    if (!B.has_list[cb]) continue;
    const int* subject = lists_.data() + B.list[cb];
    for (int j = 0; j < B.count[cb]; j++) {
      const int i = subject[j];
      const int ca = code_of(A, i);
      if (A.has_list[ca]) continue;
      const int p = phenotype_[i];
      first[p][ca][cb] = n[p][ca][cb]++ == 0 ? i : first[p][ca][cb];
    }
  }
  // Common codes of both loci (neither the base code): intersections of the bit sets.
  const std::uint64_t* bits = bits_.data();
  const std::uint64_t* masks[kPhenotypes];
  for (int q = 0; q < phenotype_count_; q++) masks[q] = phenotype_mask_.data() + phenotype_present_[q] * W_;
  for (int x = 0; x < A.masked_count; x++) {
    const int ca = A.masked_code[x];
    if (A.has_list[ca]) continue;
    for (int y = 0; y < B.masked_count; y++) {
      const int cb = B.masked_code[y];
      if (B.has_list[cb]) continue;
      int counts[kPhenotypes];
      intersection_counts(bits + A.mask[ca], bits + B.mask[cb], masks, phenotype_count_, W_, counts);
      for (int q = 0; q < phenotype_count_; q++) n[phenotype_present_[q]][ca][cb] = counts[q];
    }
  }
  // The base codes by subtraction: from the totals of each code, and of each phenotype.
  for (int q = 0; q < phenotype_count_; q++) {
    const int p = phenotype_present_[q];
    for (int x = 0; x < A.masked_count; x++) {
      const int ca = A.masked_code[x];
      if (A.has_list[ca]) continue;
      int rest = A.phenotype_count[p][ca];
      for (int y = 0; y < B.masked_count; y++) rest -= n[p][ca][B.masked_code[y]];
      n[p][ca][B.base] = rest;
    }
    for (int y = 0; y < B.masked_count; y++) {
      const int cb = B.masked_code[y];
      if (B.has_list[cb]) continue;
      int rest = B.phenotype_count[p][cb];
      for (int x = 0; x < A.masked_count; x++) rest -= n[p][A.masked_code[x]][cb];
      n[p][A.base][cb] = rest;
    }
    int rest = phenotype_total_[p];
    for (int x = 0; x < A.masked_count; x++) {
      const int ca = A.masked_code[x];
      rest -= n[p][ca][B.base];
      for (int y = 0; y < B.masked_count; y++) rest -= n[p][ca][B.masked_code[y]];
    }
    for (int y = 0; y < B.masked_count; y++) rest -= n[p][A.base][B.masked_code[y]];
    n[p][A.base][B.base] = rest;
  }
  // The combinations present. Those not met in a list get their first subject from the lowest
  // bit of their intersection, found by walking the words from the first.
  pair_cell found[kPhenotypes * kCodes * kCodes];
  int found_count = 0;
  int pending[kPhenotypes * kCodes * kCodes];
  int pending_count = 0;
  const int codes_a = A.masked_count + 1;
  const int codes_b = B.masked_count + 1;
  for (int q = 0; q < phenotype_count_; q++) {
    const int p = phenotype_present_[q];
    for (int x = 0; x < codes_a; x++) {
      const int ca = x < A.masked_count ? A.masked_code[x] : A.base;
      for (int y = 0; y < codes_b; y++) {
        const int cb = y < B.masked_count ? B.masked_code[y] : B.base;
        if (n[p][ca][cb] <= 0) continue;
        if (first[p][ca][cb] == kNone) pending[pending_count++] = found_count;
        found[found_count++] = {first[p][ca][cb], p, ca, cb, n[p][ca][cb]};
      }
    }
  }
  for (int w = 0; w < W_ && pending_count > 0; w++) {
    for (int q = 0; q < pending_count;) {
      pair_cell& c = found[pending[q]];
      const std::uint64_t hit = phenotype_mask_[c.phenotype * W_ + w] & word(A, c.code_a, w) & word(B, c.code_b, w);
      if (hit == 0) {
        q++;
        continue;
      }
      c.first = 64 * w + std::countr_zero(hit);
      pending[q] = pending[--pending_count];
    }
  }
  // Table order: by first subject.
  constexpr int kRoom = (kPhenotypes * kCodes * kCodes + 7) / 8 * 8;
  int first_subject[kRoom], place[kRoom];
  for (int i = 0; i < found_count; i++) first_subject[i] = found[i].first;
  table_places(first_subject, found_count, place);
  cells.resize(static_cast<std::size_t>(found_count));
  for (int i = 0; i < found_count; i++) cells[place[i]] = found[i];
}

// ---- The EM of one pair of loci on its combinations ----

// The pairs of each two-locus genotype (code of the first locus x 6 + code of the second), as
// combination enumerates them; with two loci the haplotype codes 0..3 are their own indices.
struct two_locus_genotype {
  int pair_count = 0;
  haplotype_pair pair[10];
  double factor[10];  // 1 for a homozygous pair, 2 otherwise
};

const std::array<two_locus_genotype, kCodes * kCodes>& two_locus_genotypes() {
  static const std::array<two_locus_genotype, kCodes * kCodes> table = [] {
    // Low and high allele codes of each genotype code; 2 is missing.
    const unsigned low[kCodes] = {0, 0, 1, 0, 1, 2};
    const unsigned high[kCodes] = {0, 1, 1, 2, 2, 2};
    estimate_set set;
    set.locus_count = 2;
    set.genotype_count = kCodes * kCodes;
    set.genotype.resize(kCodes * kCodes);
    for (int d = 0; d < kCodes * kCodes; d++) {
      packed_genotype& g = set.genotype[d];
      for (const int c : {d / kCodes, d % kCodes}) {
        g.low_alleles = (g.low_alleles << 1) | (low[c] == 2 ? 0U : low[c]);
        g.high_alleles = (g.high_alleles << 1) | (high[c] == 2 ? 0U : high[c]);
        g.missing_mask = (g.missing_mask << 1) | (high[c] == 2 ? 1U : 0U);
        g.double_missing_mask = (g.double_missing_mask << 1) | (low[c] == 2 ? 1U : 0U);
      }
    }
    combination(set);
    std::array<two_locus_genotype, kCodes * kCodes> result;
    for (int d = 0; d < kCodes * kCodes; d++) {
      result[d].pair_count = set.genotype[d].diplotype_count;
      for (int i = 0; i < result[d].pair_count; i++) {
        result[d].pair[i] = set.genotype[d].diplotypes[i];
        result[d].factor[i] = result[d].pair[i].first == result[d].pair[i].second ? 1.0 : 2.0;
      }
    }
    return result;
  }();
  return table;
}

// The combinations of a pair as the EM sees them: packed genotypes in table order, each naming
// its two-locus genotype, whose products and sums are formed once for all entries sharing it
// (the same genotype with different phenotype codes).
struct pair_problem {
  int genotype_count = 0;
  int entry_genotype[kPhenotypes * kCodes * kCodes];
  double entry_count[kPhenotypes * kCodes * kCodes];
  int distinct_count = 0;
  int distinct[kCodes * kCodes];  // the two-locus genotypes present
  double genotype_total[kCodes * kCodes];  // subjects of each present genotype
  int slot[kCodes * kCodes];      // position of a present genotype in `distinct`
};

void fill_pair_problem(const std::vector<pair_cell>& cells, pair_problem& problem) {
  problem.genotype_count = static_cast<int>(cells.size());
  problem.distinct_count = 0;
  for (int& s : problem.slot) s = kNone;
  for (int e = 0; e < problem.genotype_count; e++) {
    const int d = cells[e].code_a * kCodes + cells[e].code_b;
    if (problem.slot[d] == kNone) {
      problem.slot[d] = problem.distinct_count;
      problem.genotype_total[problem.distinct_count] = 0.0;
      problem.distinct[problem.distinct_count++] = d;
    }
    problem.genotype_total[problem.slot[d]] += cells[e].count;
    problem.entry_genotype[e] = problem.slot[d];
    problem.entry_count[e] = cells[e].count;
  }
}

// The genotype probabilities of f, as Total_likelihood forms them (f[a]^2 for a homozygous pair,
// 2 f[a] f[b] otherwise), into P (one per two-locus genotype present), and with a step array the
// EM step from f as Pop_frequency forms it: each pair adds f[a] f[b] to work[a] and work[b], S is
// the work array's sum in index order, and every packed genotype adds count x work[h] / S to
// next[h]. With four haplotypes every h is visited; for the haplotypes a genotype lacks that adds
// exactly zero, or makes next undefined when S is zero or not a number, as the full update does.
CPU_CLONES("avx512f", "avx2", "default") void pair_step(const pair_problem& problem, const double* f, double* P,
                                                     double* next, double inverse_subjects) {
  // The work array of a genotype is kept as one vector: adding p to lane a adds p & (mask of a),
  // which is +0 in the other lanes and leaves them as they were (a work sum is never -0).
  typedef double four_doubles __attribute__((vector_size(32)));
  typedef double eight_doubles __attribute__((vector_size(64)));
  typedef std::uint64_t four_masks __attribute__((vector_size(32)));
  static constexpr four_masks kLane[4] = {
      {~0ULL, 0, 0, 0}, {0, ~0ULL, 0, 0}, {0, 0, ~0ULL, 0}, {0, 0, 0, ~0ULL}};
  const auto& genotypes = two_locus_genotypes();
  four_doubles work[kCodes * kCodes];
  four_doubles sum[kCodes * kCodes];  // the work array's sum, in every lane
  for (int s = 0; s < problem.distinct_count; s++) {
    const two_locus_genotype& genotype = genotypes[problem.distinct[s]];
    double probability = 0.0;
    four_doubles w = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < genotype.pair_count; i++) {
      const std::uint32_t a = genotype.pair[i].first;
      const std::uint32_t b = genotype.pair[i].second;
      const double p = f[a] * f[b];
      // f[a] f[a], or 2 f[a] f[b] multiplied in that order: (f[a] x 1) x f[b] or (f[a] x 2) x f[b].
      probability += f[a] * genotype.factor[i] * f[b];
      const four_masks bits = (four_masks)(four_doubles){p, p, p, p};
      w += (four_doubles)(bits & kLane[a]);
      w += (four_doubles)(bits & kLane[b]);
    }
    P[s] = probability;
    work[s] = w;
    const double total = 0.0 + w[0] + w[1] + w[2] + w[3];
    sum[s] = (four_doubles){total, total, total, total};
  }
  if (next == nullptr) return;
  // Four haplotypes of two packed genotypes at a time: a vector operation rounds each element as
  // the scalar one does, and on processors with 512-bit vectors one division serves two packed
  // genotypes. Their shares are still added one packed genotype after the other.
  four_doubles share = {0.0, 0.0, 0.0, 0.0};
  int e = 0;
  for (; e + 2 <= problem.genotype_count; e += 2) {
    const int s0 = problem.entry_genotype[e], s1 = problem.entry_genotype[e + 1];
    const double c0 = problem.entry_count[e], c1 = problem.entry_count[e + 1];
    const eight_doubles count = {c0, c0, c0, c0, c1, c1, c1, c1};
    const eight_doubles x = count * __builtin_shufflevector(work[s0], work[s1], 0, 1, 2, 3, 4, 5, 6, 7) /
                            __builtin_shufflevector(sum[s0], sum[s1], 0, 1, 2, 3, 4, 5, 6, 7);
    share += __builtin_shufflevector(x, x, 0, 1, 2, 3);
    share += __builtin_shufflevector(x, x, 4, 5, 6, 7);
  }
  if (e < problem.genotype_count) {
    const int s = problem.entry_genotype[e];
    const double c = problem.entry_count[e];
    const four_doubles count = {c, c, c, c};
    share += count * work[s] / sum[s];
  }
  next[0] = share[0] * inverse_subjects;
  next[1] = share[1] * inverse_subjects;
  next[2] = share[2] * inverse_subjects;
  next[3] = share[3] * inverse_subjects;
}

// The log10 likelihood from the genotype probabilities: every packed genotype, in table order,
// adds its count x log10 of its genotype's probability.
double pair_likelihood(const pair_problem& problem, const double* P) {
  double log_probability[kCodes * kCodes];
  for (int s = 0; s < problem.distinct_count; s++) log_probability[s] = std::log10(P[s]);
  double likelihood = 0.0;
  for (int e = 0; e < problem.genotype_count; e++) {
    likelihood += problem.entry_count[e] * log_probability[problem.entry_genotype[e]];
  }
  return likelihood;
}

// ---- Deciding without logarithms ----
//
// Most of the work of a pair used to be the log10 of every genotype probability in every EM
// iteration. The EM only asks whether two successive likelihoods differ by at most eps, and the
// row only shows LRC, distance and entropy to a few decimals; both are decided here from cheaper
// figures with a bound on how far the exactly computed values can lie from them. Whenever the
// bound leaves the answer open, the exact values are computed as before, so the decisions and the
// text are those of the exact computation in every case. The bounds allow libm's log10 and log
// an error of many units in the last place (glibc documents at most 2).

constexpr double kUnit = kTwoRoundingUnits;

// Bound of the rounding error of pair_likelihood on probabilities whose summed count x
// log10-magnitude is `magnitude` (errors of each log10, product and running sum).
inline double likelihood_error_bound(const pair_problem& problem, double magnitude) {
  return (problem.genotype_count + 16) * kUnit * magnitude;
}

// Whether EM_converged holds for the exact likelihoods of the genotype probabilities P0 and P1.
convergence_decision converged_without_logs(const pair_problem& problem, const double* P0, const double* P1,
                                            double eps) {
  return ::converged_without_logs(problem.distinct_count, problem.genotype_total, P0, P1, problem.genotype_count,
                                  eps);
}
}  // namespace

namespace {
// Genotype code -> the packed words of one locus: low allele, high allele, missing, both missing.
constexpr unsigned kCodeLow[kCodes] = {0, 0, 1, 0, 1, 0};
constexpr unsigned kCodeHigh[kCodes] = {0, 1, 1, 0, 0, 0};
constexpr unsigned kCodeMissing[kCodes] = {0, 0, 0, 1, 1, 1};
constexpr unsigned kCodeBothMissing[kCodes] = {0, 0, 0, 0, 0, 1};

// The state kept over all pairs of the table, and the work of one pair: packing and EM. The
// pair's estimate is left in the set (frequency, allele_frequency = p1, p2); the no-LD
// frequencies in `noLD`. The bit table of the loci is read only: the workers of a table share one.
class LD_pairs {
 public:
  LD_pairs(const genotype_data& data, const std::vector<int>& loci, const locus_bit_table& table)
      : data_(data), loci_(loci), table_(table) {
    set_ = alloc_estimate_set();
    set_->locus_count = 2;
    set_->ld_df = 1;
    set_->haplotype_count = 4;
    mem_alloc(set_->locus, 2, "Loci selection table");
    mem_alloc(set_->allele_frequency, 2, "Allele frequency for selected loci");
    mem_alloc(set_->haplotype, 4, "Possible haplotype array");
    mem_alloc(set_->order, 4, "Array for sort frequency");
    for (int h = 0; h < 4; h++) set_->haplotype[h] = static_cast<std::uint32_t>(h);
    mem_alloc(input_, 2, "Allele frequency for selected loci");
    mem_alloc(noLD_, 4, "Frequency array for old step");
    mem_alloc(set_->frequency, 4, "Frequency array for new step");
    mem_alloc(work_, 4, "Frequency array for each subject");
    mem_alloc(spare_, 4, "Frequency array for new step");
    // Every subject takes part in every pair (no missing-data limit).
    for (int i = 0; i < data.subject_count; i++) unknown_ += data.subject[i].phenotype < 0;
  }
  ~LD_pairs() { free_estimate_set(set_); }
  LD_pairs(const LD_pairs&) = delete;
  LD_pairs& operator=(const LD_pairs&) = delete;

  // Packs and fits the pair of loci at positions a < b of the list: the estimate is left in the
  // set, the no-LD frequencies in noLD(). The two log10 likelihoods are computed when asked for
  // (likelihood(), noLD_likelihood()); a row of the table can mostly do without them.
  void fit(int a, int b, const em_settings& settings) {
    estimate_set& s = *set_;
    s.locus[0] = loci_[a];
    s.locus[1] = loci_[b];
    // Every pair starts from the input frequencies of its own two loci.
    input_[0] = data_.locus[loci_[a]].major_allele_frequency;
    input_[1] = data_.locus[loci_[b]].major_allele_frequency;
    s.allele_frequency[0] = input_[0];
    s.allele_frequency[1] = input_[1];
    // The packed genotypes and the pairs of the previous pair of loci go; their storage is kept.
    s.genotype.clear();
    s.genotype_count = 0;
    s.combination.clear();
    s.diplotype_total = 0;

    direct_ = table_.direct(a, b);
    likelihood_known_ = noLD_likelihood_known_ = false;
    if (direct_) {
      table_.pack_pair(a, b, cells_);
      fill_pair_problem(cells_, problem_);
      const double inverse = 1.0 / data_.subject_count;
      s.inverse_subjects = inverse;
      s.effective_subject_count = data_.subject_count;
      s.phenotype_unknown_count = unknown_;
      Init_frequency(s, s.frequency, settings.initialize);
      iterate(settings, inverse);
    } else {
      setup_EM(data_, s, 0);
      combination(s);
      likelihood_ = EM_iteration(s, settings, noLD_, s.frequency, work_);
      likelihood_known_ = true;
    }
    const std::vector<double>& f = s.frequency;
    s.allele_frequency[0] = f[0] + f[1];
    s.allele_frequency[1] = f[0] + f[2];
    noLD_frequency(s, s.allele_frequency.data(), noLD_);
    if (direct_) {
      pair_step(problem_, noLD_.data(), noLD_probability_, nullptr, 0.0);
    } else {
      noLD_likelihood_ = ::noLD_likelihood(s, noLD_);
      noLD_likelihood_known_ = true;
    }
  }

  // log10 likelihood of the estimate and of the no-LD model of the pair fitted last.
  double likelihood() {
    if (!likelihood_known_) likelihood_ = pair_likelihood(problem_, probability_);
    likelihood_known_ = true;
    return likelihood_;
  }
  double noLD_likelihood() {
    if (!noLD_likelihood_known_) noLD_likelihood_ = pair_likelihood(problem_, noLD_probability_);
    noLD_likelihood_known_ = true;
    return noLD_likelihood_;
  }

  // LRC (log10 likelihood ratio of the estimate over the no-LD model) as count-weighted sums of
  // the natural logs of the genotype probabilities' ratios, with a bound of how far the LRC of
  // the two log10 likelihoods can lie from it. False when the pair was not packed directly or a
  // probability is zero or not finite.
  bool approximate_LRC(double& value, double& bound) const {
    if (!direct_) return false;
    double sum = 0.0, spread = 0.0, magnitude = 0.0;
    for (int d = 0; d < problem_.distinct_count; d++) {
      const double p = probability_[d], q = noLD_probability_[d];
      if (!(p > 0.0 && q > 0.0 && p <= 0x1p1000 && q <= 0x1p1000)) return false;
      const double n = problem_.genotype_total[d];
      const double term = std::log(p / q);
      sum += n * term;
      spread += n * (1.0 + std::fabs(term));
      magnitude += n * (log10_magnitude_bound(p) + log10_magnitude_bound(q));
    }
    value = sum * kInverseLn10;
    bound = 64 * kUnit * spread + likelihood_error_bound(problem_, magnitude) + 8 * kUnit * std::fabs(value);
    return std::isfinite(value);
  }

  // The packed genotypes of the pair fitted last.
  void packed_genotypes(std::vector<packed_genotype>& table) const {
    if (!direct_) {
      table.assign(set_->genotype.begin(), set_->genotype.end());
      return;
    }
    table.clear();
    for (const pair_cell& cell : cells_) {
      packed_genotype g;
      g.low_alleles = kCodeLow[cell.code_a] << 1 | kCodeLow[cell.code_b];
      g.high_alleles = kCodeHigh[cell.code_a] << 1 | kCodeHigh[cell.code_b];
      g.missing_mask = kCodeMissing[cell.code_a] << 1 | kCodeMissing[cell.code_b];
      g.double_missing_mask = kCodeBothMissing[cell.code_a] << 1 | kCodeBothMissing[cell.code_b];
      g.phenotype = cell.phenotype - 1;
      g.subject_count = cell.count;
      table.push_back(g);
    }
  }

  estimate_set& set() { return *set_; }
  const std::vector<double>& input() const { return input_; }
  std::vector<double>& noLD() { return noLD_; }

 private:
  const genotype_data& data_;
  const std::vector<int>& loci_;
  const locus_bit_table& table_;
  std::unique_ptr<estimate_set> set_;
  std::vector<double> input_, noLD_, work_, spare_;
  // The EM of iterate_EM on the packed pair, deciding each convergence test without logarithms
  // where the bounds permit and with the exact likelihoods otherwise: the same steps, the same
  // iteration at which it stops. Leaves the estimate in the set and its genotype probabilities
  // in probability_.
  void iterate(const em_settings& settings, double inverse) {
    std::vector<double>& current = set_->frequency;
    if (!settings.takes_steps) {
      pair_step(problem_, current.data(), probability_, nullptr, inverse);
      return;
    }
    double* before = before_;
    double* after = probability_;
    // noLD_ holds the step just taken from `current`, spare_ the step after it.
    pair_step(problem_, current.data(), before, noLD_.data(), inverse);
    for (;;) {
      pair_step(problem_, noLD_.data(), after, spare_.data(), inverse);
      std::swap(noLD_, current);
      convergence_decision stop = converged_without_logs(problem_, before, after, settings.eps);
      if (stop == convergence_decision::open) {
        stop = EM_converged(pair_likelihood(problem_, before), pair_likelihood(problem_, after), settings.eps)
                   ? convergence_decision::yes
                   : convergence_decision::no;
      }
      if (stop == convergence_decision::yes) break;
      std::swap(before, after);
      std::swap(noLD_, spare_);
    }
    if (after != probability_) std::copy(after, after + problem_.distinct_count, probability_);
  }

  int unknown_ = 0;
  bool direct_ = false;
  std::vector<pair_cell> cells_;
  pair_problem problem_;
  double probability_[kCodes * kCodes];       // genotype probabilities of the estimate
  double before_[kCodes * kCodes];            // those of the estimate before it, in the EM
  double noLD_probability_[kCodes * kCodes];  // those of the no-LD frequencies
  double likelihood_ = 0.0, noLD_likelihood_ = 0.0;
  bool likelihood_known_ = false, noLD_likelihood_known_ = false;
};
}  // namespace

namespace {
// One row of the table, " %5d %5d %7.4f %7.4f %7.4f %7.4f %7.2f %8.4f %7.4f\n": the numbers are
// converted by format_fixed, which gives printf's text without its general machinery (the
// conversions are most of the time of printing a table of 100,000 rows).
constexpr int kRowRoom = 2 * 16 + 7 * FORMAT_FIXED_ROOM + 2;
constexpr int kWidth[7] = {7, 7, 7, 7, 7, 8, 7};
constexpr int kPrecision[7] = {4, 4, 4, 4, 2, 4, 4};
enum { kD, kDprime, kR2, kQ, kLRC, kDistance, kEntropy };

// " %5d" of a locus number (1 or more) into `text`; returns its length.
int locus_number_text(char* text, int number) {
  char digits[12];
  int count = 0;
  unsigned rest = static_cast<unsigned>(number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  int length = 0;
  text[length++] = ' ';
  for (int pad = count; pad < 5; pad++) text[length++] = ' ';
  while (count > 0) text[length++] = digits[--count];
  return length;
}

// " %5d %5d" of the pair's locus numbers.
int start_row(char* row, int i, int j) {
  const int length = locus_number_text(row, i);
  return length + locus_number_text(row + length, j);
}

// The text of one row into `row` (room for kRowRoom characters); returns its length.
int format_row(char* row, int i, int j, const double (&value)[7]) {
  int length = start_row(row, i, j);
  for (int k = 0; k < 7; k++) {
    row[length++] = ' ';
    length += format_fixed(row + length, value[k], kWidth[k], kPrecision[k]);
  }
  row[length++] = '\n';
  return length;
}

void print_pair_row(const genotype_data& data, int i, int j, const double (&value)[7]) {
  char row[kRowRoom];
  const int length = format_row(row, i, j, value);
  report_sink& sink = out();
  sink.text(std::string_view(row, static_cast<std::size_t>(length)));
  if (sink.wants_rows()) {
    std::vector<table_cell> cells = {cell("locus1", i),        cell("locus2", j),         cell("D", value[kD]),
                                     cell("Dprime", value[kDprime]), cell("r2", value[kR2]), cell("Q", value[kQ]),
                                     cell("LRC", value[kLRC]),   cell("distance", value[kDistance]),
                                     cell("entropy", value[kEntropy])};
    // Inputs that name their sites add the SNPs behind the two locus numbers.
    if (data.names_sites) {
      const locus_data& first = data.locus[i - 1];
      const locus_data& second = data.locus[j - 1];
      cells.push_back(cell("id1", first.id.empty() ? std::string_view(".") : std::string_view(first.id)));
      cells.push_back(cell("id2", second.id.empty() ? std::string_view(".") : std::string_view(second.id)));
      cells.push_back(cell("chrom1", first.chrom));
      cells.push_back(cell("pos1", first.position));
      cells.push_back(cell("chrom2", second.chrom));
      cells.push_back(cell("pos2", second.position));
    }
    sink.row(table_kind::ld, cells);
  }
}

// The text of a value known to lie within `bound` of `value`, when every number of that interval
// has the same text (the conversion rounds monotonically, so the two ends decide). Returns the
// length written, or 0 when the ends differ.
int certain_text(char* text, double value, double bound, int width, int precision) {
  if (!(std::isfinite(value) && std::isfinite(bound))) return 0;
  char upper[FORMAT_FIXED_ROOM];
  const int length = format_fixed(text, value - bound, width, precision);
  const int upper_length = format_fixed(upper, value + bound, width, precision);
  if (length != upper_length || std::memcmp(text, upper, static_cast<std::size_t>(length)) != 0) return 0;
  return length;
}

// Entropy and distance from natural logs, each with a bound of how far the log10 sums of
// calc_Haplotype_Entropy and calc_Haplotype_Distance can lie from it.
void approximate_entropy_distance(const double* f, const double* g, double& entropy, double& entropy_bound,
                                  double& distance, double& distance_bound) {
  double e = 0.0, e_spread = 0.0, d = 0.0, d_spread = 0.0;
  for (int h = 0; h < 4; h++) {
    if (!(f[h] > 0.0)) continue;
    const double own = f[h] * std::log(f[h]);
    const double relative = f[h] * std::log(f[h] / g[h]);
    e += own;
    e_spread += std::fabs(own);
    d += relative;
    d_spread += std::fabs(relative);
  }
  entropy = -e * kInverseLn10;
  distance = d * kInverseLn10;
  entropy_bound = 64 * kUnit * e_spread + 0x1p-1000;
  distance_bound = 64 * kUnit * d_spread + 0x1p-1000;
}
// The measures of the pair fitted last with its LRC, distance and entropy computed exactly.
void exact_measures(LD_pairs& pairs, double (&value)[7]) {
  const estimate_set& s = pairs.set();
  const std::vector<double>& f = s.frequency;
  const std::vector<double>& g = pairs.noLD();
  const double D = f[0] - g[0];
  value[kD] = D;
  value[kDprime] = calc_Dprime(s, D);
  value[kR2] = calc_rsquare(s, D);
  value[kQ] = calc_Q(s);
  value[kLRC] = pairs.likelihood() - pairs.noLD_likelihood();
  value[kDistance] = calc_Haplotype_Distance(4, f.data(), g.data());
  value[kEntropy] = calc_Haplotype_Entropy(4, f.data());
}

// The text of the row of the pair fitted last, printed as loci i and j: LRC, distance and entropy
// from bounds when the bounds fix their text, exactly otherwise. Returns its length.
int row_text(LD_pairs& pairs, int i, int j, char* row) {
  const estimate_set& s = pairs.set();
  const std::vector<double>& f = s.frequency;
  const std::vector<double>& g = pairs.noLD();
  const double D = f[0] - g[0];
  const double value[4] = {D, calc_Dprime(s, D), calc_rsquare(s, D), calc_Q(s)};
  int length = start_row(row, i, j);
  for (int k = kD; k <= kQ; k++) {
    row[length++] = ' ';
    length += format_fixed(row + length, value[k], kWidth[k], kPrecision[k]);
  }
  double estimate[3], bound[3];
  int written[3] = {0, 0, 0};
  if (pairs.approximate_LRC(estimate[0], bound[0])) {
    approximate_entropy_distance(f.data(), g.data(), estimate[2], bound[2], estimate[1], bound[1]);
    for (int k = 0; k < 3; k++) {
      row[length++] = ' ';
      written[k] = certain_text(row + length, estimate[k], bound[k], kWidth[kLRC + k], kPrecision[kLRC + k]);
      if (written[k] == 0) break;
      length += written[k];
    }
  }
  if (written[2] != 0) {
    row[length++] = '\n';
    return length;
  }
  double exact[7];
  exact_measures(pairs, exact);
  return format_row(row, i, j, exact);
}

void print_heading() {
  out().printf("\nLoci pair linkage disequilibrium measure based on pair iteration\n");
  out().printf("     i     j       D      D'     r^2       Q     LRC Distance Entropy\n");
}

// The extra output: every pair with its EM, allele table and frequencies after its row, one pair
// after the other, the figures exact.
void print_LD_table_with_details(const genotype_data& data, const std::vector<int>& loci,
                                 const em_settings& settings) {
  const int n = static_cast<int>(loci.size());
  const locus_bit_table table(data, loci);
  LD_pairs pairs(data, loci, table);
  estimate_set& s = pairs.set();
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      pairs.fit(a, b, settings);
      double value[7];
      exact_measures(pairs, value);
      print_heading();
      print_pair_row(data, loci[a] + 1, loci[b] + 1, value);
      const std::vector<double>& f = s.frequency;
      const std::vector<double>& g = pairs.noLD();
      const double L = pairs.likelihood();
      out().printf("Final log10 Likelihood                              = %13.6e\n", L);
      out().printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", L - pairs.noLD_likelihood());
      print_allele_table(s, data, pairs.input());
      hpsort_reverse_index_of_double_array(4, f.data(), s.order.data());
      s.nonzero_count = count_nonzero_haplotype(4, f, s.order);
      print_haplotype_frequency(s, g, data);
    }
  }
}

// Pairs of one block are fitted one after the other by one thread.
constexpr long long PAIRS_PER_BLOCK = 2048;
// Blocks taken but not yet printed, per thread: how far a thread may run ahead of the printing.
constexpr int BLOCKS_IN_FLIGHT_PER_THREAD = 4;

// One block of pairs on its way through the table: taken by a thread, fitted, printed.
struct block_work {
  long long index = -1;   // the block it holds; -1 when free
  bool fitted = false;
  int a = 0, b = 0;       // its first pair
  long long count = 0;
  std::vector<double> drawn;
  std::vector<std::array<double, 7>> rows;
  std::string text;       // the rows as printed, when no table rows are wanted
};
}  // namespace

int estimate_LD_measure(const genotype_data& data, const option_data& option) {
  int n = 0;
  std::vector<int> loci = filter_loci(data, option, &n);
  if (n == 0) return warning_message("There are no loci to calculate linkage disequilibrium measure");

  // One two-locus problem per thread serves every pair it fits: all four haplotypes are possible,
  // and their codes 0..3 are their own indices.
  const em_settings settings = EM_settings(option);
  if (option.extra_message) {
    print_LD_table_with_details(data, loci, settings);
    return 0;
  }

  // The pairs in row order (a, then b) are cut into blocks. Each thread takes the next block,
  // fits it and takes another, without waiting for the others; the calling thread also prints
  // the fitted blocks in order as they become ready. A random start takes four numbers per pair:
  // a block's numbers are drawn when it is taken, and blocks are taken in order, so the stream is
  // read as one thread would read it.
  const long long total = static_cast<long long>(n) * (n - 1) / 2;
  const long long blocks = (total + PAIRS_PER_BLOCK - 1) / PAIRS_PER_BLOCK;
  if (blocks == 0) return 0;
  const int threads = std::max(1, static_cast<int>(std::min<long long>(thread_count(), blocks)));
  const locus_bit_table table(data, loci);
  std::vector<std::unique_ptr<LD_pairs>> workers(static_cast<std::size_t>(threads));
  std::vector<std::vector<char>> spacing(static_cast<std::size_t>(threads));
  for (int w = 0; w < threads; w++) {
    spacing[w].resize(WORKER_SPACING);
    workers[w] = std::make_unique<LD_pairs>(data, loci, table);
  }
  // Formatting the rows is a large part of the table's time: without table rows to write, the
  // threads format their blocks' text too. The tables of -o keep every digit: their rows are
  // computed exactly.
  const bool text_only = !out().wants_rows();
  const std::size_t numbers_per_pair = settings.initialize == 2 ? 4 : 0;
  const long long in_flight = static_cast<long long>(threads) * BLOCKS_IN_FLIGHT_PER_THREAD;
  std::vector<block_work> slots(static_cast<std::size_t>(std::min(in_flight, blocks)));

  std::mutex mutex;
  std::condition_variable changed;
  long long taken = 0, printed = 0;
  long long done = 0;  // pairs printed
  int next_a = 0, next_b = 1;
  progress_meter progress("pairs of loci", total);
  if (total > 0) print_heading();

  // Under the lock: the next block into a free slot, its first pair and random numbers set.
  auto take = [&]() -> block_work& {
    block_work& block = slots[static_cast<std::size_t>(taken % static_cast<long long>(slots.size()))];
    block.index = taken;
    block.fitted = false;
    block.a = next_a;
    block.b = next_b;
    block.count = std::min(PAIRS_PER_BLOCK, total - taken * PAIRS_PER_BLOCK);
    block.drawn.clear();
    draw_random_numbers(numbers_per_pair * static_cast<std::size_t>(block.count), block.drawn);
    taken++;
    for (long long left = block.count; left > 0;) {
      const long long in_row = n - next_b;
      if (left < in_row) {
        next_b += static_cast<int>(left);
        left = 0;
      } else {
        left -= in_row;
        next_a++;
        next_b = next_a + 1;
      }
    }
    return block;
  };
  auto fit = [&](block_work& block, LD_pairs& pairs) {
    random_replay replay(block.drawn);
    if (!text_only) block.rows.resize(static_cast<std::size_t>(block.count));
    block.text.clear();
    int i = block.a, j = block.b;
    for (long long p = 0; p < block.count; p++) {
      pairs.fit(i, j, settings);
      if (text_only) {
        char line[kRowRoom];
        const int length = row_text(pairs, loci[i] + 1, loci[j] + 1, line);
        block.text.append(line, static_cast<std::size_t>(length));
      } else {
        double value[7];
        exact_measures(pairs, value);
        std::copy(value, value + 7, block.rows[p].begin());
      }
      if (++j == n) {
        i++;
        j = i + 1;
      }
    }
  };
  auto print = [&](const block_work& block) {
    if (text_only) {
      out().text(block.text);
      return;
    }
    int i = block.a, j = block.b;
    for (const std::array<double, 7>& row : block.rows) {
      double value[7];
      std::copy(row.begin(), row.end(), value);
      print_pair_row(data, loci[i] + 1, loci[j] + 1, value);
      if (++j == n) {
        i++;
        j = i + 1;
      }
    }
  };
  const long long slot_count = static_cast<long long>(slots.size());
  parallel_for(threads, threads, [&](int, int worker) {
    LD_pairs& pairs = *workers[worker];
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // The calling thread prints (the report may be captured on it): the next block in order
      // whenever it is ready, before taking more work.
      block_work& next = slots[static_cast<std::size_t>(printed % slot_count)];
      if (worker == 0 && next.index == printed && next.fitted) {
        lock.unlock();
        print(next);
        lock.lock();
        done += next.count;
        next.index = -1;
        printed++;
        changed.notify_all();
        progress.update(done);
        continue;
      }
      if (taken < blocks && taken - printed < slot_count) {
        block_work& block = take();
        lock.unlock();
        fit(block, pairs);
        lock.lock();
        block.fitted = true;
        changed.notify_all();
        continue;
      }
      if (worker != 0 ? taken == blocks : printed == blocks) return;
      changed.wait(lock);
    }
  });
  return 0;
}

std::vector<LD_pair_result> LD_pair_results(const genotype_data& data, const option_data& option) {
  std::vector<LD_pair_result> results;
  int n = 0;
  std::vector<int> loci = filter_loci(data, option, &n);
  if (n == 0) return results;
  const em_settings settings = EM_settings(option);
  const locus_bit_table table(data, loci);
  LD_pairs pairs(data, loci, table);
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      LD_pair_result result;
      pairs.fit(a, b, settings);
      result.likelihood = pairs.likelihood();
      result.noLD_likelihood = pairs.noLD_likelihood();
      pairs.packed_genotypes(result.genotype);
      for (int h = 0; h < 4; h++) result.frequency[h] = pairs.set().frequency[h];
      results.push_back(result);
    }
  }
  return results;
}
