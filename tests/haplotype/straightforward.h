// Straightforward versions of the packing, the enumeration, the frequency EM and the LD table,
// written the plain way (linear look-up of every subject, the work array cleared over every
// possible haplotype for every genotype, sums over all haplotypes, every pair of loci packed from
// the subjects' rows). The fast code must give the same bits: the regression tests compare the
// two on random cohorts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

namespace straightforward {

// The packed genotypes of the subjects over `loci`, in order of first occurrence, each subject
// looked up by a scan of the entries so far; counts grow by 1.0 per subject.
inline void pack(genotype_data& data, estimate_set& set, int threshold) {
  const int L = set.locus_count;
  set.genotype.clear();
  int excluded = 0;
  int unknown = 0;
  for (int i = 0; i < data.subject_count; i++) {
    subject_data& subject = data.subject[i];
    packed_genotype work;
    int missing = 0;
    for (int j = 0; j < L; j++) {
      // Each byte holds two allele codes, one per nibble, and a code of 2 means missing; the first
      // locus is shifted in first, so it ends at bit L-1. For example 0x21 gives low bit 1, high
      // bit 0, a missing bit 1 and a double-missing bit 0, because only the low nibble sets the
      // double-missing mask.
      const unsigned byte = subject.genotype[set.locus[j]];
      const unsigned lo = byte & 0x0f, hi = byte >> 4;
      work.low_alleles = (work.low_alleles << 1) | (lo == 2 ? 0U : lo);
      work.high_alleles = (work.high_alleles << 1) | (hi == 2 ? 0U : hi);
      work.missing_mask = (work.missing_mask << 1) | ((lo == 2 || hi == 2) ? 1U : 0U);
      work.double_missing_mask = (work.double_missing_mask << 1) | (lo == 2 ? 1U : 0U);
      if (lo == 2 || hi == 2) missing++;
    }
    // A threshold of 0 keeps every subject; otherwise a subject with at least `threshold` missing
    // loci gets packed_index -1 and takes no part in the counts below.
    if (threshold != 0 && missing >= threshold && missing >= 1) {
      subject.packed_index = -1;
      excluded++;
      continue;
    }
    work.phenotype = subject.phenotype;
    work.subject_count = 1.0;
    if (subject.phenotype < 0) unknown++;
    int found = -1;
    // An entry is appended only when nothing matches, so the stored entries stay distinct and at
    // most one of them can match, even though the scan does not stop at the first hit.
    for (int e = 0; e < static_cast<int>(set.genotype.size()); e++) {
      const packed_genotype& g = set.genotype[e];
      if (g.low_alleles == work.low_alleles && g.high_alleles == work.high_alleles &&
          g.missing_mask == work.missing_mask && g.double_missing_mask == work.double_missing_mask &&
          g.phenotype == work.phenotype)
        found = e;
    }
    if (found < 0) {
      set.genotype.push_back(work);
      subject.packed_index = static_cast<int>(set.genotype.size()) - 1;
    } else {
      set.genotype[found].subject_count += 1.0;
      subject.packed_index = found;
    }
  }
  set.genotype_count = static_cast<int>(set.genotype.size());
  // N counts only the subjects that were kept, and `unknown` counts the kept subjects with a
  // negative phenotype, so both inverses refer to the kept subjects.
  const int N = data.subject_count - excluded;
  set.inverse_subjects = 1.0 / N;
  set.inverse_phenotyped = 1.0 / (N - unknown);
  data.effective_subject_count = N;
  data.phenotype_unknown_count = unknown;
}

// Every completion of the missing alleles (odometer, lowest missing bit fastest) and every phase
// (the highest heterozygous bit fixed), as codes.
inline void enumerate(estimate_set& set) {
  const int L = set.locus_count;
  std::vector<std::vector<haplotype_pair>> lists(set.genotype_count);
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    std::vector<int> missing_bits;
    // The missing bits are collected from the lowest bit up, so digit[0] belongs to the lowest
    // missing bit and turns fastest.
    for (int b = 0; b < L; b++) {
      if (genotype.missing_mask >> b & 1U) missing_bits.push_back(b);
    }
    std::vector<int> digit(missing_bits.size(), 0);
    for (;;) {
      std::uint32_t low = genotype.low_alleles, high = genotype.high_alleles;
      // Digit 0 leaves both alleles as packed, 1 sets the high allele, and 2 also sets the low
      // allele; 2 is reached only at bits in the double-missing mask.
      for (std::size_t k = 0; k < missing_bits.size(); k++) {
        if (digit[k] >= 1) high |= 1U << missing_bits[k];
        if (digit[k] == 2) low |= 1U << missing_bits[k];
      }
      // `het` marks the loci whose two alleles differ, and `base` marks the alleles 1 shared by
      // both haplotypes.
      const std::uint32_t het = low ^ high;
      const std::uint32_t base = low & high;
      std::vector<int> h;
      for (int b = 0; b < L; b++) {
        if (het >> b & 1U) h.push_back(b);
      }
      if (h.empty()) {
        lists[g].push_back({base, base});
      } else {
        const int k = static_cast<int>(h.size());
        // k heterozygous loci give 2^(k-1) phases, because the highest one, h[k-1], is never set
        // in `first` and so always falls in the second code. For het bits {0,2} and base 0 the
        // pairs are (000,101) and (001,100).
        for (std::uint32_t u = 0; u < (1U << (k - 1)); u++) {
          std::uint32_t first = base;
          for (int j = 0; j + 1 < k; j++) {
            if (u >> j & 1U) first |= 1U << h[j];
          }
          lists[g].push_back({first, first ^ het});
        }
      }
      // The odometer step: a digit past its maximum wraps to 0 and carries into the next one. With
      // no missing bits `digit` is empty, so the loop body runs exactly once.
      std::size_t k = 0;
      for (; k < digit.size(); k++) {
        const int maximum = (genotype.double_missing_mask >> missing_bits[k] & 1U) ? 2 : 1;
        if (++digit[k] <= maximum) break;
        digit[k] = 0;
      }
      if (k == digit.size()) break;
    }
  }
  // The pointers into `combination` are taken only after it is completely filled, because
  // inserting into a vector may move its storage.
  set.combination.clear();
  for (const auto& list : lists) set.combination.insert(set.combination.end(), list.begin(), list.end());
  std::size_t offset = 0;
  set.max_diplotypes = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    set.genotype[g].diplotype_count = static_cast<int>(lists[g].size());
    set.genotype[g].diplotypes = set.combination.data() + offset;
    set.genotype[g].member_haplotypes = nullptr;
    set.genotype[g].member_count = 0;
    set.max_diplotypes = std::max(set.max_diplotypes, set.genotype[g].diplotype_count);
    offset += lists[g].size();
  }
  set.diplotype_total = static_cast<int>(offset);
}

// The sorted distinct codes, and every pair turned into positions in that list.
inline void index_haplotypes(estimate_set& set) {
  std::vector<std::uint32_t> codes;
  // This must run after enumerate. It turns every code in the pairs into its index in the sorted,
  // deduplicated `haplotype`, and those indices are what total_likelihood and pop_frequency use to
  // read `f`.
  for (const haplotype_pair& pair : set.combination) {
    codes.push_back(pair.first);
    codes.push_back(pair.second);
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  set.haplotype = codes;
  set.haplotype_count = static_cast<int>(codes.size());
  auto position = [&](std::uint32_t code) {
    return static_cast<std::uint32_t>(std::lower_bound(codes.begin(), codes.end(), code) - codes.begin());
  };
  for (haplotype_pair& pair : set.combination) pair = {position(pair.first), position(pair.second)};
}

// A problem over the given loci of the data, built the straightforward way.
inline std::unique_ptr<estimate_set> build(genotype_data& data, const std::vector<int>& loci, int threshold) {
  auto set = std::make_unique<estimate_set>();
  set->locus_count = static_cast<int>(loci.size());
  set->locus = loci;
  for (int j : loci) set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  // The order matters: enumerate reads the packed genotypes, and index_haplotypes reads the pairs
  // that enumerate produced.
  pack(data, *set, threshold);
  enumerate(*set);
  index_haplotypes(*set);
  return set;
}

// Each genotype's probability is the sum over its diplotypes of f_a squared for a homozygous pair
// and 2 f_a f_b otherwise; its log10 is weighted by the number of subjects. A genotype whose P is
// 0 makes the result -infinity.
inline double total_likelihood(const estimate_set& set, const std::vector<double>& f) {
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    double P = 0.0;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      P += a == b ? f[a] * f[a] : 2.0 * f[a] * f[b];
    }
    likelihood += genotype.subject_count * std::log10(P);
  }
  return likelihood;
}

// Each diplotype adds f_a f_b to both of its haplotypes, so a homozygous pair adds twice to one
// haplotype. Dividing by S makes every genotype contribute exactly its subject count, and
// multiplying by inverse_subjects makes `next` sum to 1.
inline void pop_frequency(const estimate_set& set, const std::vector<double>& f, std::vector<double>& next) {
  const int H = set.haplotype_count;
  next.assign(H, 0.0);
  std::vector<double> work(H);
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    for (int h = 0; h < H; h++) work[h] = 0.0;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      work[a] += f[a] * f[b];
      work[b] += f[a] * f[b];
    }
    double S = 0.0;
    for (int h = 0; h < H; h++) S += work[h];
    for (int h = 0; h < H; h++) next[h] += genotype.subject_count * work[h] / S;
  }
  for (int h = 0; h < H; h++) next[h] *= set.inverse_subjects;
}

// Method 1 multiplies, locus by locus, p for an allele bit 0 and 1-p for a bit 1; locus j sits at
// bit L-1-j. With p = {0.6, 0.7}, code 01 gives 0.6 * 0.3 = 0.18. Method 2 normalises draws from
// `random`, which must then be non-null, and any other method gives the uniform 1/H.
inline void init_frequency(const estimate_set& set, std::vector<double>& f, int method,
                           double (*random)() = nullptr) {
  const int H = set.haplotype_count, L = set.locus_count;
  f.assign(H, 0.0);
  if (method == 1) {
    for (int i = 0; i < H; i++) {
      double product = 1.0;
      for (int j = 0; j < L; j++) {
        const double p = set.allele_frequency[j];
        product *= (set.haplotype[i] >> (L - 1 - j) & 1U) ? 1.0 - p : p;
      }
      f[i] = product;
    }
  } else if (method == 2) {
    double sum = 0.0;
    for (int i = 0; i < H; i++) sum += f[i] = random();
    for (int i = 0; i < H; i++) f[i] /= sum;
  } else {
    for (int i = 0; i < H; i++) f[i] = 1.0 / H;
  }
}

// The EM loop with its report lines, appended to `text`. When the convergence criterion is finer
// than the rounding noise of the likelihood, two likelihoods agreeing to 1e-13 of their size end it.
inline double em(const estimate_set& set, const option_data& option, std::vector<double>& old_frequency,
                 std::vector<double>& new_frequency, int report, std::string& text, double (*random)() = nullptr) {
  char line[600];
  const int H = set.haplotype_count;
  // The stopping threshold is the log10 of the option's criterion, compared with the change in
  // log10 likelihood; a threshold of 100 or more skips the iterations entirely.
  const double eps = std::log10(option.EM_iteration_criteria);
  init_frequency(set, new_frequency, option.initialize, random);
  old_frequency.assign(H, 0.0);
  double L0 = total_likelihood(set, new_frequency);
  if (report) {
    std::snprintf(line, sizeof line, "Initial log10 likelihood                            = %13.6e\n", L0);
    text += line;
  }
  int iteration = 0;
  double likelihood = L0;
  if (!(eps >= 100.0)) {
    for (;;) {
      // pop_frequency writes into old_frequency, and the swap below puts the newest estimate back
      // in new_frequency, so on every exit new_frequency holds the frequencies whose likelihood is
      // returned.
      pop_frequency(set, new_frequency, old_frequency);
      const double L1 = total_likelihood(set, old_frequency);
      iteration++;
      if (report && option.extra_message) {
        double largest = 0.0, total = 0.0;
        for (int h = 0; h < H; h++) {
          const double change = std::fabs(old_frequency[h] - new_frequency[h]);
          if (change > largest) largest = change;
          total += change;
        }
        std::snprintf(line, sizeof line,
                      "Loop %5d : new log10 likelihood       = %10.3e\n"
                      "             old log10 likelihood       = %10.3e\n"
                      "             log10 difference (new-old) = %10.3e (criteria %e)\n"
                      "             maximum frequency change   = %10.3e\n"
                      "             sum of frequency change    = %10.3e\n",
                      iteration, L1, L0, L1 - L0, eps, largest, total);
        text += line;
      }
      std::swap(old_frequency, new_frequency);
      likelihood = L1;
      const double difference = std::fabs(L1 - L0);
      // Written with a negation so that a NaN difference also ends the loop.
      if (!(difference > eps)) break;
      if (std::isfinite(L1) && difference <= 1e-13 * std::fabs(L1)) break;
      L0 = L1;
    }
  }
  if (report) {
    std::snprintf(line, sizeof line, "Number of iterations to get results                 =  %d\n", iteration);
    text += line;
  }
  return likelihood;
}

// The rows of the LD table (without the detailed blocks): for every pair of the given loci, the
// two loci packed from the subjects' rows, the four haplotypes 0..3 as their own indices, the EM,
// and the measures.
inline std::string ld_rows(genotype_data& data, const option_data& option, const std::vector<int>& loci,
                           double (*random)() = nullptr) {
  std::string text;
  char line[200];
  const int n = static_cast<int>(loci.size());
  for (int a = 0; a < n; a++) {
    for (int b = a + 1; b < n; b++) {
      estimate_set set;
      // With exactly two loci the four possible codes are their own indices, so index_haplotypes
      // is skipped. Bit 1 is locus a and bit 0 is locus b, and threshold 0 keeps every subject.
      set.locus_count = 2;
      set.locus = {loci[a], loci[b]};
      set.allele_frequency = {data.locus[loci[a]].major_allele_frequency, data.locus[loci[b]].major_allele_frequency};
      pack(data, set, 0);
      enumerate(set);
      set.haplotype = {0, 1, 2, 3};
      set.haplotype_count = 4;
      std::vector<double> old_frequency, f;
      std::string ignored;
      const double L = em(set, option, old_frequency, f, 0, ignored, random);
      // p1 and p2 are the frequencies of allele bit 0 at loci a and b, and g holds the four
      // haplotype frequencies expected under independence, so L - L0 is a log10 likelihood ratio.
      const double p1 = f[0] + f[1], p2 = f[0] + f[2];
      const double g[4] = {p1 * p2, p1 * (1.0 - p2), (1.0 - p1) * p2, (1.0 - p1) * (1.0 - p2)};
      const double L0 = total_likelihood(set, std::vector<double>(g, g + 4));
      // For f = {0.5, 0.1, 0.1, 0.3}: p1 = p2 = 0.6, D = 0.5 - 0.36 = 0.14, D' = 0.14 / 0.24 ≈
      // 0.583, r2 = 0.0196 / 0.0576 ≈ 0.340 and Q = (0.15 - 0.01) / 0.16 = 0.875.
      const double D = f[0] - g[0];
      const double Dprime = D > 0.0 ? D / std::min(p1 * (1.0 - p2), (1.0 - p1) * p2)
                                    : D / std::min((1.0 - p1) * (1.0 - p2), p1 * p2);
      const double r2 = D * D / (p1 * (1.0 - p1) * p2 * (1.0 - p2));
      const double Q = (f[3] * f[0] - f[2] * f[1]) / (f[3] * f[0] + f[2] * f[1]);
      double distance = 0.0, entropy = 0.0;
      // Zero frequencies are skipped in both sums. The distance is the log10 divergence of f from
      // g, and the entropy is printed negated so that it is non-negative.
      for (int h = 0; h < 4; h++) {
        if (f[h] > 0.0) distance += f[h] * std::log10(f[h] / g[h]);
      }
      for (int h = 0; h < 4; h++) {
        if (f[h] > 0.0) entropy += f[h] * std::log10(f[h]);
      }
      std::snprintf(line, sizeof line, " %5d %5d %7.4f %7.4f %7.4f %7.4f %7.2f %8.4f %7.4f\n", loci[a] + 1,
                    loci[b] + 1, D, Dprime, r2, Q, L - L0, distance, -entropy);
      text += line;
    }
  }
  return text;
}

}  // namespace straightforward
