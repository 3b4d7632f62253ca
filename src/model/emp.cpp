// EM of haplotype frequencies jointly with penetrances.
//
// The probability of a packed genotype sums, over its candidate diplotypes, the Hardy-Weinberg
// probability of the pair times the probability of the phenotype given the pair's class: the
// penetrance of the class for affected subjects, its complement for unaffected ones, and 1 for
// subjects of unknown phenotype, who thus inform the frequencies and not the penetrances.
#include "model/emp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/cpu_clones.h"
#include "core/handler.h"

const double dummy_penetrance[3] = {1.0, 1.0, 1.0};

namespace {
// Distinct haplotype indices of one genotype's pairs, in ascending order, into `distinct`.
int list_distinct_haplotypes(int count, const haplotype_pair* pairs, std::vector<std::uint32_t>& distinct) {
  const std::size_t needed = 2 * static_cast<std::size_t>(count);
  mem_alloc(distinct, needed, "Array for haplotype index");
  std::uint32_t* index = distinct.data();
  for (int i = 0; i < count; i++) {
    index[2 * i] = pairs[i].first;
    index[2 * i + 1] = pairs[i].second;
  }
  std::sort(index, index + needed);
  return static_cast<int>(std::unique(index, index + needed) - index);
}

// The phenotype factor vector of a packed genotype.
const double* phenotype_factor(const estimate_set& set, int phenotype) {
  if (phenotype == 1) return set.penetrance;
  if (phenotype == 0) return set.non_penetrance;
  return dummy_penetrance;
}

}  // namespace

double class_weighted_probability(const packed_genotype& genotype, const double* factor, const double* f) {
  const haplotype_pair* pair = genotype.diplotypes;
  const diplotype_class_entry* entry = genotype.classes;
  double probability = 0.0;
  for (int i = 0; i < genotype.diplotype_count; i++) {
    const std::uint32_t a = pair[i].first;
    const std::uint32_t b = pair[i].second;
    const double w = (a == b) ? f[a] * f[a] : 2.0 * f[a] * f[b];
    probability += w * factor[entry[i].diplotype_class];
  }
  return probability;
}

void add_expected_haplotype_counts(int count, const haplotype_pair* pairs, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count) {
  std::vector<std::uint32_t> distinct;
  const int n = list_distinct_haplotypes(count, pairs, distinct);
  const std::uint32_t* index = distinct.data();
  double S = 0.0;
  for (int i = 0; i < n; i++) S += work[index[i]];
  if (S > 0.0) {
    for (int i = 0; i < n; i++) {
      const std::uint32_t h = index[i];
      next[h] += weight * work[h] / S;
      work[h] = 0.0;
    }
  } else {
    for (int h = 0; h < haplotype_count; h++) next[h] += weight * work[h] / S;
    for (int i = 0; i < n; i++) work[index[i]] = 0.0;
  }
}

void add_expected_haplotype_counts(const packed_genotype& genotype, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count) {
  const int n = genotype.diplotype_count;
  const haplotype_pair* pairs = genotype.diplotypes;
  double* w = work.data();
  double* out = next.data();
  double S = 0.0;
  if (genotype.layout == PAIRS_PHASES) {
    // Each haplotype in one pair: the firsts ascend, the seconds descend above them.
    for (int u = 0; u < n; u++) S += w[pairs[u].first];
    for (int u = n - 1; u >= 0; u--) S += w[pairs[u].second];
    if (S > 0.0) {
      for (int u = 0; u < n; u++) {
        const std::uint32_t a = pairs[u].first;
        const std::uint32_t b = pairs[u].second;
        out[a] += weight * w[a] / S;
        out[b] += weight * w[b] / S;
        w[a] = 0.0;
        w[b] = 0.0;
      }
      return;
    }
  } else if (genotype.layout == PAIRS_HOMOZYGOUS) {
    const std::uint32_t a = pairs[0].first;
    S += w[a];
    if (S > 0.0) {
      out[a] += weight * w[a] / S;
      w[a] = 0.0;
      return;
    }
  } else if (genotype.member_haplotypes != nullptr) {
    const int* members = genotype.member_haplotypes;
    const int m = genotype.member_count;
    for (int k = 0; k < m; k++) S += w[members[k]];
    if (S > 0.0) {
      for (int k = 0; k < m; k++) {
        const int h = members[k];
        out[h] += weight * w[h] / S;
        w[h] = 0.0;
      }
      return;
    }
  } else {
    add_expected_haplotype_counts(n, pairs, weight, work, next, haplotype_count);
    return;
  }
  // A sum that is zero or not a number reaches every haplotype, as the full loop would.
  for (int h = 0; h < haplotype_count; h++) out[h] += weight * w[h] / S;
  for (int u = 0; u < n; u++) {
    w[pairs[u].first] = 0.0;
    w[pairs[u].second] = 0.0;
  }
}

void clear_frequency_array(std::vector<double>& frequency, int n, const char* name) {
  if (frequency.size() < static_cast<std::size_t>(n)) mem_realloc(frequency, n, name);
  std::fill(frequency.begin(), frequency.begin() + n, 0.0);
}

void build_trait_walks(const estimate_set& set, trait_walks& walks) {
  const int G = set.genotype_count;
  mem_alloc(walks.walk, static_cast<std::size_t>(G), "Packed genotype structure table");
  // Member lists for the genotypes that came without a layout or a list: their distinct
  // haplotypes in ascending order.
  std::size_t own_members = 0;
  for (int g = 0; g < G; g++) {
    const packed_genotype& genotype = set.genotype[g];
    if (genotype.layout == PAIRS_UNKNOWN && genotype.member_haplotypes == nullptr)
      own_members += 2 * static_cast<std::size_t>(genotype.diplotype_count);
  }
  mem_alloc(walks.member_store, own_members, "Haplotype list of each genotype");
  std::size_t used = 0;
  int values = 0;
  for (int g = 0; g < G; g++) {
    const packed_genotype& genotype = set.genotype[g];
    trait_walk& walk = walks.walk[g];
    walk.pairs = genotype.diplotypes;
    walk.classes = genotype.classes;
    walk.pair_count = genotype.diplotype_count;
    walk.class_mask = 0;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      walk.class_mask = static_cast<std::uint8_t>(walk.class_mask | 1U << genotype.classes[i].diplotype_class);
    }
    walk.members = nullptr;
    walk.member_count = 0;
    if (genotype.layout == PAIRS_PHASES) {
      walk.kind = TRAIT_PHASES;
      values = std::max(values, walk.pair_count);
    } else if (genotype.layout == PAIRS_HOMOZYGOUS) {
      walk.kind = TRAIT_HOMOZYGOUS;
    } else {
      walk.kind = TRAIT_LISTED;
      if (genotype.member_haplotypes != nullptr) {
        walk.members = genotype.member_haplotypes;
        walk.member_count = genotype.member_count;
      } else {
        int* list = walks.member_store.data() + used;
        int m = 0;
        for (int i = 0; i < genotype.diplotype_count; i++) {
          list[m++] = static_cast<int>(genotype.diplotypes[i].first);
          list[m++] = static_cast<int>(genotype.diplotypes[i].second);
        }
        std::sort(list, list + m);
        m = static_cast<int>(std::unique(list, list + m) - list);
        walk.members = list;
        walk.member_count = m;
        used += static_cast<std::size_t>(m);
      }
      values = std::max(values, walk.member_count);
    }
  }
  walks.full = walks.walk;
  walks.pruned = false;
  walks.passes = 0;
  walks.exponent.clear();
  walks.ceiling.clear();
  if (walks.work.size() < static_cast<std::size_t>(set.haplotype_count))
    mem_alloc(walks.work, static_cast<std::size_t>(set.haplotype_count), "Frequency array for each subject");
  std::fill(walks.work.begin(), walks.work.end(), 0.0);
  if (walks.values.size() < static_cast<std::size_t>(values))
    mem_alloc(walks.values, static_cast<std::size_t>(values), "Array for combination probability");
}

namespace {
// An exponent e with f < 2^e for a frequency f in [0, 2]; for 0 an exponent low enough that
// every product with it counts as zero.
constexpr int kZeroExponent = -4000;
inline int exponent_bound(double f) {
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits &= ~(std::uint64_t{1} << 63);
  const int biased = static_cast<int>(bits >> 52);
  return biased != 0 ? biased - 1022 : bits != 0 ? -1022 : kZeroExponent;
}

// A pair is zero when the bounds of its two frequencies make f[a] f[b] at most 2^-1076: the product
// and the doubled product of the likelihood then both round to exactly zero.
constexpr int kZeroProduct = -1076;
// Room above a frequency's exponent when the lists are shortened: the frequency may grow by this
// power of two before the shortened lists stop holding.
constexpr int kHeadroom = 1;
// Passes between two looks at shortening the lists further.
constexpr int kPruneInterval = 8;

// The bits of 2^e, or of 0 when e is below the smallest number (2^-1074); e <= 1023.
std::uint64_t power_of_two_bits(int e) {
  if (e >= -1022) return static_cast<std::uint64_t>(e + 1023) << 52;
  if (e >= -1074) return std::uint64_t{1} << (e + 1074);
  return 0;
}
constexpr std::uint64_t kTwoBits = std::uint64_t{1024} << 52;  // the bits of 2.0

bool zero_pair(const int* ceiling, const haplotype_pair& pair) {
  return ceiling[pair.first] + ceiling[pair.second] <= kZeroProduct;
}

// Copies the pairs of the walks in use that are not zero under `ceiling` into pair_out/class_out
// (which may be the storage the walks read, as every list only loses entries and the genotypes are
// rewritten in order). A genotype left without pairs becomes an empty list: its probability and
// its S are zero.
void compact_trait_walks(trait_walks& walks, const int* ceiling, haplotype_pair* pair_out,
                         diplotype_class_entry* class_out) {
  for (trait_walk& walk : walks.walk) {
    const haplotype_pair* pairs = walk.pairs;
    const diplotype_class_entry* classes = walk.classes;
    int n = 0;
    std::uint8_t mask = 0;
    for (int i = 0; i < walk.pair_count; i++) {
      const haplotype_pair pair = pairs[i];
      if (zero_pair(ceiling, pair)) continue;
      const diplotype_class_entry entry = classes[i];
      pair_out[n] = pair;
      class_out[n] = entry;
      mask = static_cast<std::uint8_t>(mask | 1U << entry.diplotype_class);
      n++;
    }
    walk.pairs = pair_out;
    walk.classes = class_out;
    walk.pair_count = n;
    walk.class_mask = mask;
    if (n == 0 && walk.kind != TRAIT_LISTED) {
      walk.kind = TRAIT_LISTED;
      walk.members = nullptr;
      walk.member_count = 0;
    }
    pair_out += n;
    class_out += n;
  }
}
}  // namespace

namespace {
// The largest bits of the H frequencies f as unsigned numbers, and (with limits) whether every
// frequency's bits are at most its limit's; four at a time where the processor has it.
CPU_CLONES("avx2", "default")
std::uint64_t largest_bits(const double* f, int H, const std::uint64_t* limit, bool& holds) {
  typedef std::uint64_t four_bits __attribute__((vector_size(32), aligned(8)));
  typedef long long four_masks __attribute__((vector_size(32)));
  four_bits largest = {0, 0, 0, 0};
  four_masks within = {-1, -1, -1, -1};
  int h = 0;
  for (; h + 4 <= H; h += 4) {
    four_bits bits;
    std::memcpy(&bits, f + h, sizeof bits);
    largest = largest > bits ? largest : bits;
    if (limit) {
      four_bits bound;
      std::memcpy(&bound, limit + h, sizeof bound);
      within &= (four_masks)(bits <= bound);
    }
  }
  std::uint64_t result = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
  bool all_within = (within[0] & within[1] & within[2] & within[3]) != 0;
  for (; h < H; h++) {
    std::uint64_t bits;
    std::memcpy(&bits, f + h, sizeof bits);
    result = std::max(result, bits);
    if (limit) all_within &= bits <= limit[h];
  }
  holds = all_within;
  return result;
}
}  // namespace

bool prepare_trait_walks(trait_walks& walks, const double* f, int haplotype_count) {
  const int H = haplotype_count;
  // The shortened lists hold while every frequency stays at or below 2^ceiling: the pairs left out
  // then have products of at most 2^-1076, which (doubled too) still round to zero.
  // The bits of non-negative doubles order as their values do; a negative number (its sign bit
  // set) or one that is not a number has bits above those of 2.
  bool holds = true;
  const std::uint64_t largest = largest_bits(f, H, walks.pruned ? walks.limit.data() : nullptr, holds);
  const bool ordinary = largest <= kTwoBits;
  if (!ordinary) return false;
  if (!holds) {
    walks.walk = walks.full;
    walks.pruned = false;
    walks.passes = 0;
    return true;
  }
  if (++walks.passes < kPruneInterval) return true;
  if (walks.exponent.size() < static_cast<std::size_t>(H)) {
    mem_alloc(walks.exponent, static_cast<std::size_t>(H), "Haplotype list of each genotype");
    mem_alloc(walks.ceiling, static_cast<std::size_t>(H), "Haplotype list of each genotype");
  }
  int* exponent = walks.exponent.data();
  int* ceiling = walks.ceiling.data();
  for (int h = 0; h < H; h++) exponent[h] = exponent_bound(f[h]);
  walks.passes = 0;
  // New ceilings: the frequencies with headroom, never above the ceilings the lists were made with.
  std::vector<int>& next_ceiling = walks.next_ceiling;
  if (next_ceiling.size() < static_cast<std::size_t>(H))
    mem_alloc(next_ceiling, static_cast<std::size_t>(H), "Haplotype list of each genotype");
  bool low = false;
  for (int h = 0; h < H; h++) {
    int c = exponent[h] + kHeadroom;
    if (walks.pruned) c = std::min(c, ceiling[h]);
    next_ceiling[h] = c;
    low |= c <= kZeroProduct / 2;
  }
  if (!low) return true;
  std::size_t current = 0;
  std::size_t kept = 0;
  for (const trait_walk& walk : walks.walk) {
    current += static_cast<std::size_t>(walk.pair_count);
    for (int i = 0; i < walk.pair_count; i++) kept += zero_pair(next_ceiling.data(), walk.pairs[i]) ? 0 : 1;
  }
  // Shortening pays once it drops an eighth of the pairs walked; the first copy of the lists, once
  // it drops a quarter.
  if (walks.pruned ? 8 * (current - kept) < current : 4 * kept > 3 * current) return true;
  if (!walks.pruned) {
    mem_alloc(walks.pair_store, kept, "Haplotype combination table");
    mem_alloc(walks.class_store, kept, "Diplotype class array for possible haplotype");
  }
  compact_trait_walks(walks, next_ceiling.data(), walks.pair_store.data(), walks.class_store.data());
  std::swap(walks.ceiling, walks.next_ceiling);
  if (walks.limit.size() < static_cast<std::size_t>(H))
    mem_alloc(walks.limit, static_cast<std::size_t>(H), "Haplotype list of each genotype");
  for (int h = 0; h < H; h++) walks.limit[h] = power_of_two_bits(walks.ceiling[h]);
  walks.pruned = true;
  return true;
}

double Total_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency) {
  const double* f = frequency.data();
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const double P = class_weighted_probability(genotype, phenotype_factor(set, genotype.phenotype), f);
    likelihood += genotype.subject_count * std::log10(P);
  }
  return likelihood;
}

double Subject_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency,
                                          std::vector<double>& likelihood) {
  if (likelihood.size() < static_cast<std::size_t>(set.genotype_count))
    mem_realloc(likelihood, set.genotype_count, "Array for likelihood of each genotype");
  const double* f = frequency.data();
  double total = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    likelihood[g] = std::log10(class_weighted_probability(genotype, phenotype_factor(set, genotype.phenotype), f));
    total += genotype.subject_count * likelihood[g];
  }
  return total;
}

// One step. Inside a step a pair weighs f[a] f[b] v[c], without the factor 2 of the likelihood.
// The new frequencies and the new penetrances both come from this one expectation, taken with the
// old frequencies and the old penetrances.
int Pop_frequency_with_penetrance(estimate_set& set, const std::vector<double>& current, std::vector<double>& next,
                                  std::vector<double>& work) {
  const int H = set.haplotype_count;
  const double* f = current.data();
  clear_frequency_array(next, H, "Frequency array for new step");
  clear_frequency_array(work, H, "Frequency array for each subject");
  double expected[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const double* factor = phenotype_factor(set, genotype.phenotype);
    const haplotype_pair* pair = genotype.diplotypes;
    const diplotype_class_entry* entry = genotype.classes;
    double class_sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = pair[i].first;
      const std::uint32_t b = pair[i].second;
      const int c = entry[i].diplotype_class;
      const double p = f[a] * f[b] * factor[c];
      work[a] += p;
      work[b] += p;
      class_sum[c] += p;
    }
    add_expected_haplotype_counts(genotype, genotype.subject_count, work, next, H);
    if (genotype.phenotype == 0 || genotype.phenotype == 1) {
      const double Z = class_sum[0] + class_sum[1] + class_sum[2];
      for (int k = 0; k < 3; k++) expected[k][genotype.phenotype] += genotype.subject_count * class_sum[k] / Z;
    }
  }
  for (int k = 0; k < 3; k++) {
    set.class_count[k][0] = expected[k][0];
    set.class_count[k][1] = expected[k][1];
    const double n = expected[k][0] + expected[k][1];
    set.penetrance[k] = (n == 0.0) ? 0.0 : expected[k][1] / n;
    set.non_penetrance[k] = 1.0 - set.penetrance[k];
  }
  for (int h = 0; h < H; h++) next[h] *= set.inverse_subjects;
  return 0;
}

namespace {
// The parameters one step of the EM with penetrance estimates.
struct penetrance_parameters {
  double penetrance[3];
  double non_penetrance[3];
  double class_count[3][2];
};

penetrance_parameters parameters_of(const estimate_set& set) {
  penetrance_parameters block;
  copy_penetrance_fields(set, block);
  return block;
}

void put_parameters(estimate_set& set, const penetrance_parameters& block) {
  copy_penetrance_fields(block, set);
}

// Frequencies and factors for which the fused pass is known to repeat the plain step and
// likelihood to the last bit: finite, and within the range frequencies and probabilities have.
bool ordinary_frequencies(const double* f, int n) {
  bool ordinary = true;
  for (int h = 0; h < n; h++) ordinary &= f[h] >= 0.0 && f[h] <= 2.0;
  return ordinary;
}

// The passes of one EM with penetrance: each visits every packed genotype once and gives the
// log10 likelihood of the frequencies under the penetrances in force and the EM step from them,
// the step's penetrances and counts kept aside until the iteration takes the step.
class penetrance_EM {
 public:
  explicit penetrance_EM(estimate_set& set) : set_(set) {
    build_trait_walks(set, walks_);
    // The likelihood's items are the packed genotypes, each weighted by its subjects.
    items_.weight.resize(static_cast<std::size_t>(set.genotype_count));
    for (int g = 0; g < set.genotype_count; g++) items_.weight[g] = set.genotype[g].subject_count;
  }

  likelihood_items* items() { return &items_; }

  void pass(const double* f, double* out, pass_likelihood& L) {
    const int H = set_.haplotype_count;
    if (!ordinary_frequencies(set_.penetrance, 3) || !ordinary_frequencies(set_.non_penetrance, 3) ||
        !prepare_trait_walks(walks_, f, H)) {
      plain_pass(f, out, L);
      return;
    }
    for (int h = 0; h < H; h++) out[h] = 0.0;
    const products_from_frequencies products{f};
    L.P.resize(items_.weight.size());
    L.has_P = true;
    L.known = false;
    double* P = L.P.data();
    double expected[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    for (int g = 0; g < set_.genotype_count; g++) {
      const packed_genotype& genotype = set_.genotype[g];
      const double count = genotype.subject_count;
      trait_sums sums;
      visit_trait_genotype<false>(walks_.walk[g], products, phenotype_factor(set_, genotype.phenotype), count, out,
                                  walks_, H, sums);
      P[g] = sums.P;
      if (genotype.phenotype == 0 || genotype.phenotype == 1) {
        const double Z = sums.V[0] + sums.V[1] + sums.V[2];
        for (int k = 0; k < 3; k++) expected[k][genotype.phenotype] += count * sums.V[k] / Z;
      }
    }
    for (int k = 0; k < 3; k++) {
      pending_.class_count[k][0] = expected[k][0];
      pending_.class_count[k][1] = expected[k][1];
      const double n = expected[k][0] + expected[k][1];
      pending_.penetrance[k] = (n == 0.0) ? 0.0 : expected[k][1] / n;
      pending_.non_penetrance[k] = 1.0 - pending_.penetrance[k];
    }
    const double inverse = set_.inverse_subjects;
    for (int h = 0; h < H; h++) out[h] *= inverse;
  }

  void commit() { put_parameters(set_, pending_); }

 private:
  // The likelihood and the step written plainly, for frequencies or penetrances out of the
  // ordinary (not numbers, infinite), whose rounding the fused pass does not promise to repeat.
  void plain_pass(const double* f, double* out, pass_likelihood& L) {
    const int H = set_.haplotype_count;
    std::vector<double> current(f, f + H);
    std::vector<double> next;
    std::vector<double> work;
    const double likelihood = Total_likelihood_with_penetrance(set_, current);
    const penetrance_parameters in_force = parameters_of(set_);
    Pop_frequency_with_penetrance(set_, current, next, work);
    pending_ = parameters_of(set_);
    put_parameters(set_, in_force);
    std::copy(next.begin(), next.begin() + H, out);
    L.has_P = false;
    L.known = true;
    L.value = likelihood;
  }

  estimate_set& set_;
  trait_walks walks_;
  likelihood_items items_;
  penetrance_parameters pending_{};
};
}  // namespace

// The caller has put the starting frequencies into new_frequency; the penetrances restart from
// the options at every call, so two calls from the same frequencies give the same result.
double EM_iteration_with_penetrance(estimate_set& set, const em_settings& settings, std::vector<double>& old_frequency,
                                    std::vector<double>& new_frequency, std::vector<double>& work, em_run* run) {
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = settings.initial_penetrance[k];
    set.non_penetrance[k] = 1.0 - settings.initial_penetrance[k];
  }
  std::unique_ptr<penetrance_EM> EM;
  if (settings.takes_steps) EM = std::make_unique<penetrance_EM>(set);
  // The work array serves as the third frequency array of the iteration.
  return iterate_trait_EM(
      settings, set.haplotype_count, old_frequency, new_frequency, work, run,
      [&](const double* current, double* next, pass_likelihood& L) { EM->pass(current, next, L); },
      [&]() { EM->commit(); },
      [&](const std::vector<double>& frequency) { return Total_likelihood_with_penetrance(set, frequency); },
      EM ? EM->items() : nullptr);
}

double diplotype_probability_with_penetrance(int count, const haplotype_pair* pairs,
                                             const diplotype_class_entry* classes, int phenotype,
                                             const estimate_set& set, const std::vector<double>& frequency,
                                             double* probability) {
  if (count < 1) return 0.0;
  const double* f = frequency.data();
  const double* factor = phenotype_factor(set, phenotype);
  double total = 0.0;
  for (int i = 0; i < count; i++) {
    probability[i] = f[pairs[i].first] * f[pairs[i].second] * factor[classes[i].diplotype_class];
    total += probability[i];
  }
  for (int i = 0; i < count; i++) probability[i] /= total;
  return total;
}

double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency) {
  return Total_likelihood_with_penetrance(set, frequency);
}

double EM_with_penetrance(estimate_set& set, const em_settings& settings, const genotype_data&,
                          std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                          std::vector<double>& work, em_run* run) {
  return EM_iteration_with_penetrance(set, settings, old_frequency, new_frequency, work, run);
}
