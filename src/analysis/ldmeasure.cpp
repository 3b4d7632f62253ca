// Pairwise linkage disequilibrium: two-locus haplotype frequencies by EM for every pair of loci,
// with D, D', r^2, Q, LRC, distance and entropy.
#include "analysis/ldmeasure.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/noLD.h"
#include "report/output.h"
#include "haplotype/setup_EM.h"
#include "core/handler.h"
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

  // The code of subject i at a locus.
  int code_of(const locus_bits& locus, int i) const {
    for (int k = 0; k < locus.masked_count; k++) {
      const int c = locus.masked_code[k];
      if (bits_[locus.mask[c] + i / 64] >> (i % 64) & 1U) return c;
    }
    return locus.base;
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

// Population count of the intersection of three bit sets of W words.
__attribute__((target_clones("popcnt", "default"))) int intersection_count(const std::uint64_t* a,
                                                                             const std::uint64_t* b,
                                                                             const std::uint64_t* c, int W) {
  int count = 0;
  for (int w = 0; w < W; w++) count += std::popcount(a[w] & b[w] & c[w]);
  return count;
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
      if (n[p][ca][cb]++ == 0) first[p][ca][cb] = i;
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
      if (n[p][ca][cb]++ == 0) first[p][ca][cb] = i;
    }
  }
  // Common codes of both loci (neither the base code): intersections of the bit sets.
  const std::uint64_t* bits = bits_.data();
  for (int x = 0; x < A.masked_count; x++) {
    const int ca = A.masked_code[x];
    if (A.has_list[ca]) continue;
    for (int y = 0; y < B.masked_count; y++) {
      const int cb = B.masked_code[y];
      if (B.has_list[cb]) continue;
      for (int q = 0; q < phenotype_count_; q++) {
        const int p = phenotype_present_[q];
        n[p][ca][cb] = intersection_count(bits + A.mask[ca], bits + B.mask[cb], phenotype_mask_.data() + p * W_, W_);
      }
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
  // Table order: by first subject (a short insertion sort).
  for (int i = 1; i < found_count; i++) {
    const pair_cell c = found[i];
    int j = i;
    for (; j > 0 && found[j - 1].first > c.first; j--) found[j] = found[j - 1];
    found[j] = c;
  }
  cells.assign(found, found + found_count);
}

// ---- The EM of one pair of loci on its combinations ----

// The pairs of each two-locus genotype (code of the first locus x 6 + code of the second), as
// combination enumerates them; with two loci the haplotype codes 0..3 are their own indices.
struct two_locus_genotype {
  int pair_count = 0;
  haplotype_pair pair[10];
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
      for (int i = 0; i < result[d].pair_count; i++) result[d].pair[i] = set.genotype[d].diplotypes[i];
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
      problem.distinct[problem.distinct_count++] = d;
    }
    problem.entry_genotype[e] = problem.slot[d];
    problem.entry_count[e] = cells[e].count;
  }
}

// log10 likelihood of f (genotype probabilities as Total_likelihood forms them: f[a]^2 for a
// homozygous pair, 2 f[a] f[b] otherwise) and, with a step array, the EM step from f as
// Pop_frequency forms it: each pair adds f[a] f[b] to work[a] and work[b], S is the work array's
// sum in index order, and every packed genotype adds count x work[h] / S to next[h]. With four
// haplotypes every h is visited; for the haplotypes a genotype lacks that adds exactly zero, or
// makes next undefined when S is zero or not a number, as the full update does.
double pair_pass(const pair_problem& problem, const double* f, double* next, double inverse_subjects) {
  const auto& genotypes = two_locus_genotypes();
  double log_probability[kCodes * kCodes];
  double work[kCodes * kCodes][4];
  double sum[kCodes * kCodes];
  for (int s = 0; s < problem.distinct_count; s++) {
    const two_locus_genotype& genotype = genotypes[problem.distinct[s]];
    double P = 0.0;
    double* w = work[s];
    w[0] = w[1] = w[2] = w[3] = 0.0;
    for (int i = 0; i < genotype.pair_count; i++) {
      const std::uint32_t a = genotype.pair[i].first;
      const std::uint32_t b = genotype.pair[i].second;
      const double p = f[a] * f[b];
      P += (a == b) ? f[a] * f[a] : 2.0 * f[a] * f[b];
      w[a] += p;
      w[b] += p;
    }
    log_probability[s] = std::log10(P);
    sum[s] = 0.0 + w[0] + w[1] + w[2] + w[3];
  }
  double likelihood = 0.0;
  for (int e = 0; e < problem.genotype_count; e++) {
    likelihood += problem.entry_count[e] * log_probability[problem.entry_genotype[e]];
  }
  if (next == nullptr) return likelihood;
  // Two haplotypes at a time: a vector operation rounds each element as the scalar one does.
  typedef double pair_of_doubles __attribute__((vector_size(16)));
  pair_of_doubles low = {0.0, 0.0};
  pair_of_doubles high = {0.0, 0.0};
  for (int e = 0; e < problem.genotype_count; e++) {
    const int s = problem.entry_genotype[e];
    const pair_of_doubles count = {problem.entry_count[e], problem.entry_count[e]};
    const pair_of_doubles S = {sum[s], sum[s]};
    pair_of_doubles w01, w23;
    std::memcpy(&w01, work[s], sizeof w01);
    std::memcpy(&w23, work[s] + 2, sizeof w23);
    low += count * w01 / S;
    high += count * w23 / S;
  }
  next[0] = low[0] * inverse_subjects;
  next[1] = low[1] * inverse_subjects;
  next[2] = high[0] * inverse_subjects;
  next[3] = high[1] * inverse_subjects;
  return likelihood;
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
// frequencies in `noLD`.
class LD_pairs {
 public:
  LD_pairs(const genotype_data& data, const std::vector<int>& loci) : data_(data), loci_(loci), table_(data, loci) {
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

  // Packs and fits the pair of loci at positions a < b of the list. Returns the log10 likelihood
  // of the estimate; `noLD_likelihood` receives that of the no-LD model.
  double fit(int a, int b, const em_settings& settings, double* noLD_likelihood_out) {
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

    double L = 0.0;
    direct_ = table_.direct(a, b);
    if (direct_) {
      table_.pack_pair(a, b, cells_);
      fill_pair_problem(cells_, problem_);
      const double inverse = 1.0 / data_.subject_count;
      s.inverse_subjects = inverse;
      s.effective_subject_count = data_.subject_count;
      s.phenotype_unknown_count = unknown_;
      Init_frequency(s, s.frequency, settings.initialize);
      L = iterate_EM(
          settings, 4, noLD_, s.frequency, spare_, nullptr,
          [&](const double* current, double* next) { return pair_pass(problem_, current, next, inverse); },
          [&](const double* current) { return pair_pass(problem_, current, nullptr, inverse); });
    } else {
      setup_EM(data_, s, 0);
      combination(s);
      L = EM_iteration(s, settings, noLD_, s.frequency, work_);
    }
    const std::vector<double>& f = s.frequency;
    s.allele_frequency[0] = f[0] + f[1];
    s.allele_frequency[1] = f[0] + f[2];
    noLD_frequency(s, s.allele_frequency.data(), noLD_);
    *noLD_likelihood_out = direct_ ? pair_pass(problem_, noLD_.data(), nullptr, 0.0) : noLD_likelihood(s, noLD_);
    return L;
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
  const locus_bit_table table_;
  std::unique_ptr<estimate_set> set_;
  std::vector<double> input_, noLD_, work_, spare_;
  int unknown_ = 0;
  bool direct_ = false;
  std::vector<pair_cell> cells_;
  pair_problem problem_;
};
}  // namespace

namespace {
// One row of the table, " %5d %5d %7.4f %7.4f %7.4f %7.4f %7.2f %8.4f %7.4f\n": the numbers are
// converted by format_fixed, which gives printf's text without its general machinery (the
// conversions are most of the time of printing a table of 100,000 rows).
// The text of one row into `row` (room for PAIR_ROW_ROOM characters); returns its length.
constexpr std::size_t PAIR_ROW_ROOM = 2 * 16 + 7 * FORMAT_FIXED_ROOM + 2;
int format_pair_row(char* row, int i, int j, double D, double Dprime, double r2, double Q, double LRC,
                    double distance, double entropy) {
  int length = std::snprintf(row, 32, " %5d %5d", i, j);
  const double value[7] = {D, Dprime, r2, Q, LRC, distance, entropy};
  const int width[7] = {7, 7, 7, 7, 7, 8, 7};
  const int precision[7] = {4, 4, 4, 4, 2, 4, 4};
  for (int k = 0; k < 7; k++) {
    row[length++] = ' ';
    length += format_fixed(row + length, value[k], width[k], precision[k]);
  }
  row[length++] = '\n';
  return length;
}

void print_pair_row(const genotype_data& data, int i, int j, double D, double Dprime, double r2, double Q,
                    double LRC, double distance, double entropy) {
  char row[PAIR_ROW_ROOM];
  const int length = format_pair_row(row, i, j, D, Dprime, r2, Q, LRC, distance, entropy);
  report_sink& sink = out();
  sink.text(std::string_view(row, static_cast<std::size_t>(length)));
  if (sink.wants_rows()) {
    std::vector<table_cell> cells = {cell("locus1", i), cell("locus2", j), cell("D", D), cell("Dprime", Dprime),
                                     cell("r2", r2), cell("Q", Q), cell("LRC", LRC), cell("distance", distance),
                                     cell("entropy", entropy)};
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
}  // namespace

namespace {
// The printed measures of one pair of loci.
struct LD_row {
  double D, Dprime, r2, Q, LRC, distance, entropy;
  double likelihood;  // log10 likelihood of the pair's estimate
};

// Fits the pair of loci at positions a < b and computes its row.
LD_row fit_row(LD_pairs& pairs, int a, int b, const em_settings& settings) {
  double L0 = 0.0;
  const double L = pairs.fit(a, b, settings, &L0);
  const estimate_set& s = pairs.set();
  const std::vector<double>& f = s.frequency;
  const std::vector<double>& g = pairs.noLD();
  const double D = f[0] - g[0];
  return {D,
          calc_Dprime(s, D),
          calc_rsquare(s, D),
          calc_Q(s),
          L - L0,
          calc_Haplotype_Distance(4, f.data(), g.data()),
          calc_Haplotype_Entropy(4, f.data()),
          L};
}

// The extra output: every pair with its EM, allele table and frequencies after its row, one pair
// after the other.
void print_LD_table_with_details(const genotype_data& data, const std::vector<int>& loci,
                                 const em_settings& settings) {
  const int n = static_cast<int>(loci.size());
  LD_pairs pairs(data, loci);
  estimate_set& s = pairs.set();
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      const LD_row row = fit_row(pairs, a, b, settings);
      out().printf("\nLoci pair linkage disequilibrium measure based on pair iteration\n");
      out().printf("     i     j       D      D'     r^2       Q     LRC Distance Entropy\n");
      print_pair_row(data, loci[a] + 1, loci[b] + 1, row.D, row.Dprime, row.r2, row.Q, row.LRC, row.distance,
                     row.entropy);
      const std::vector<double>& f = s.frequency;
      const std::vector<double>& g = pairs.noLD();
      out().printf("Final log10 Likelihood                              = %13.6e\n", row.likelihood);
      out().printf("Likelihood Ratio Criteria (LRC)                     = %13.6e\n", row.LRC);
      print_allele_table(s, data, pairs.input());
      hpsort_reverse_index_of_double_array(4, f.data(), s.order.data());
      s.nonzero_count = count_nonzero_haplotype(4, f, s.order);
      print_haplotype_frequency(s, g, data);
    }
  }
}

// Pairs of one block are fitted one after the other by one thread.
constexpr long long PAIRS_PER_BLOCK = 2048;
constexpr int BLOCKS_PER_THREAD = 4;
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

  // The pairs in row order (a, then b) are cut into blocks; a batch of blocks is fitted on the
  // threads and its rows printed in order. A random start takes four numbers per pair, drawn for a
  // block before the batch runs.
  const long long total = static_cast<long long>(n) * (n - 1) / 2;
  const int threads = std::max(1, static_cast<int>(std::min<long long>(thread_count(), (total + PAIRS_PER_BLOCK - 1) / PAIRS_PER_BLOCK)));
  std::vector<std::unique_ptr<LD_pairs>> workers(static_cast<std::size_t>(threads));
  for (std::unique_ptr<LD_pairs>& worker : workers) worker = std::make_unique<LD_pairs>(data, loci);
  const int blocks = threads * BLOCKS_PER_THREAD;
  struct block_work {
    int a = 0, b = 0;       // its first pair
    long long count = 0;
    std::vector<double> drawn;
    std::vector<LD_row> rows;
    std::string text;       // the rows as printed, when no table rows are wanted
  };
  // Formatting the rows is a large part of the table's time: without table rows to write, the
  // threads format their blocks' text too.
  const bool text_only = !out().wants_rows();
  std::vector<block_work> batch(static_cast<std::size_t>(blocks));
  const std::size_t numbers_per_pair = settings.initialize == 2 ? 4 : 0;

  progress_meter progress("pairs of loci", total);
  int a = 0, b = 1;
  long long done = 0;
  bool heading_due = total > 0;
  while (done < total) {
    int used = 0;
    for (; used < blocks && done < total; used++) {
      block_work& block = batch[used];
      block.a = a;
      block.b = b;
      block.count = std::min(PAIRS_PER_BLOCK, total - done);
      block.drawn.clear();
      draw_random_numbers(numbers_per_pair * static_cast<std::size_t>(block.count), block.drawn);
      done += block.count;
      // The first pair of the next block.
      for (long long left = block.count; left > 0;) {
        const long long in_row = n - b;
        if (left < in_row) {
          b += static_cast<int>(left);
          left = 0;
        } else {
          left -= in_row;
          a++;
          b = a + 1;
        }
      }
    }
    parallel_for(used, threads, [&](int k, int worker) {
      block_work& block = batch[k];
      random_replay replay(block.drawn);
      if (!text_only) block.rows.resize(static_cast<std::size_t>(block.count));
      block.text.clear();
      int i = block.a, j = block.b;
      for (long long p = 0; p < block.count; p++) {
        const LD_row row = fit_row(*workers[worker], i, j, settings);
        if (text_only) {
          char line[PAIR_ROW_ROOM];
          const int length = format_pair_row(line, loci[i] + 1, loci[j] + 1, row.D, row.Dprime, row.r2, row.Q,
                                             row.LRC, row.distance, row.entropy);
          block.text.append(line, static_cast<std::size_t>(length));
        } else {
          block.rows[p] = row;
        }
        if (++j == n) {
          i++;
          j = i + 1;
        }
      }
    });
    for (int k = 0; k < used; k++) {
      const block_work& block = batch[k];
      if (heading_due) {
        out().printf("\nLoci pair linkage disequilibrium measure based on pair iteration\n");
        out().printf("     i     j       D      D'     r^2       Q     LRC Distance Entropy\n");
        heading_due = false;
      }
      if (text_only) {
        out().text(block.text);
        continue;
      }
      int i = block.a, j = block.b;
      for (const LD_row& row : block.rows) {
        print_pair_row(data, loci[i] + 1, loci[j] + 1, row.D, row.Dprime, row.r2, row.Q, row.LRC, row.distance,
                       row.entropy);
        if (++j == n) {
          i++;
          j = i + 1;
        }
      }
    }
    progress.update(done);
  }
  return 0;
}

std::vector<LD_pair_result> LD_pair_results(const genotype_data& data, const option_data& option) {
  std::vector<LD_pair_result> results;
  int n = 0;
  std::vector<int> loci = filter_loci(data, option, &n);
  if (n == 0) return results;
  const em_settings settings = EM_settings(option);
  LD_pairs pairs(data, loci);
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      LD_pair_result result;
      result.likelihood = pairs.fit(a, b, settings, &result.noLD_likelihood);
      pairs.packed_genotypes(result.genotype);
      for (int h = 0; h < 4; h++) result.frequency[h] = pairs.set().frequency[h];
      results.push_back(result);
    }
  }
  return results;
}
