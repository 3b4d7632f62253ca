// EM for haplotype frequencies and the likelihoods of the frequency-only model.
//
// These functions read the diplotypes only through the packed genotypes' pointers, so they work
// unchanged on copies of a set (null hypothesis, bootstrap replicates) whose packed genotypes
// point into the tables of the set they were copied from.
#include "haplotype/em.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "numeric/random.h"
#include "core/cpu_clones.h"
#include "core/handler.h"

namespace {
// Probability of one packed genotype: f[a]^2 for a homozygous pair, 2 f[a] f[b] otherwise.
inline double genotype_probability(const packed_genotype& genotype, const double* f) {
  double p = 0.0;
  const haplotype_pair* pairs = genotype.diplotypes;
  for (int i = 0; i < genotype.diplotype_count; i++) {
    const std::uint32_t a = pairs[i].first;
    const std::uint32_t b = pairs[i].second;
    if (a == b) {
      p += f[a] * f[a];
    } else {
      p += 2.0 * f[a] * f[b];
    }
  }
  return p;
}

void ensure_size(std::vector<double>& frequency, int count, const char* name) {
  if (static_cast<int>(frequency.size()) != count) mem_realloc(frequency, static_cast<std::size_t>(count), name);
}

}  // namespace

int Init_frequency(const estimate_set& set, std::vector<double>& frequency, int method) {
  const int H = set.haplotype_count;
  const int L = set.locus_count;
  ensure_size(frequency, H, "Frequency array for new step");
  if (method == 1) {
    // Equilibrium: products of the allele frequencies, not rescaled, so impossible haplotypes
    // make the total fall short of 1.
    for (int i = 0; i < H; i++) {
      const std::uint32_t code = set.haplotype[i];
      double product = 1.0;
      for (int j = 0; j < L; j++) {
        const double p = set.allele_frequency[j];
        product *= (code >> (L - 1 - j)) & 1U ? 1.0 - p : p;
      }
      frequency[i] = product;
    }
  } else if (method == 2) {
    double sum = 0.0;
    for (int i = 0; i < H; i++) {
      frequency[i] = random_number();
      sum += frequency[i];
    }
    for (int i = 0; i < H; i++) frequency[i] /= sum;
  } else {
    for (int i = 0; i < H; i++) frequency[i] = 1.0 / H;
  }
  return 0;
}

double Total_likelihood(const estimate_set& set, const std::vector<double>& frequency) {
  const double* f = frequency.data();
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    likelihood += genotype.subject_count * std::log10(genotype_probability(genotype, f));
  }
  return likelihood;
}

double Subject_likelihood(const estimate_set& set, const std::vector<double>& frequency,
                          std::vector<double>& likelihood) {
  const double* f = frequency.data();
  if (static_cast<int>(likelihood.size()) < set.genotype_count) {
    mem_realloc(likelihood, static_cast<std::size_t>(set.genotype_count), "Likelihood array for each subject");
  }
  double total = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    likelihood[g] = std::log10(genotype_probability(genotype, f));
    total += genotype.subject_count * likelihood[g];
  }
  return total;
}

namespace {
// Adds count x w[h] / S to out[h] for every possible haplotype h and clears the work array: the
// plain form of the update, for a genotype whose haplotypes are not known to the set, and for a
// genotype of probability zero or not a number, whose quotient then reaches every haplotype.
void add_to_every_haplotype(int H, double count, double* w, double* out) {
  double sum = 0.0;
  for (int h = 0; h < H; h++) sum += w[h];
  for (int h = 0; h < H; h++) {
    out[h] += count * w[h] / sum;
    w[h] = 0.0;
  }
}

// The factor of a pair in the genotype probability: f[a] f[a] for a homozygous pair, 2 f[a] f[b]
// otherwise, written (factor x f[a]) x f[b] so that no branch is needed.
constexpr double kPairFactor[2] = {2.0, 1.0};

// A frequency below 2^-540 is negligible: the product of two such, even doubled, is below 2^-1079
// and rounds to exactly zero. A frequency of exactly zero stays zero in every later step (all its
// products are zero), as long as every frequency is a finite number.
constexpr double kNegligible = 0x1p-540;
enum haplotype_state : std::uint8_t { HAPLOTYPE_LIVE = 0, HAPLOTYPE_NEGLIGIBLE = 1, HAPLOTYPE_ZERO = 2 };

std::uint8_t state_of(double f) {
  if (f == 0.0) return HAPLOTYPE_ZERO;
  return f < kNegligible ? HAPLOTYPE_NEGLIGIBLE : HAPLOTYPE_LIVE;
}

// A pair whose product, and doubled product, is exactly zero: one member zero, or both negligible.
bool zero_pair(const std::uint8_t* state, std::uint32_t a, std::uint32_t b) {
  return state[a] == HAPLOTYPE_ZERO || state[b] == HAPLOTYPE_ZERO || (state[a] != 0 && state[b] != 0);
}

// A haplotype pair as two positions in its genotype's list of haplotypes.
struct member_pair {
  std::uint16_t first;
  std::uint16_t second;
};
constexpr int kMaxLocalMembers = 65536;

// How a pass walks one packed genotype (see em_workspace::pass).
enum walk_kind : std::uint8_t { WALK_PHASES, WALK_HOMOZYGOUS, WALK_LISTED, WALK_LOCAL, WALK_SCAN };

struct genotype_walk {
  const haplotype_pair* pairs = nullptr; // phases, homozygous, listed, scan
  const member_pair* local = nullptr;    // local
  const int* members = nullptr;          // listed, local: the haplotypes in ascending order
  int pair_count = 0;
  int member_count = 0;
  walk_kind kind = WALK_SCAN;
};

// The working state of the EM passes over one set.
//
// A pass adds up, for every genotype, products f[a] f[b] of its pairs. A product that is exactly
// zero changes no sum, so once many haplotypes have reached zero (or two negligible frequencies
// meet) the EM can walk shorter lists holding only the other pairs, and only the haplotypes these
// touch, and still get every result to the last bit. Each pass first checks that the haplotypes
// taken as zero or negligible still are; otherwise it goes back to the full lists.
class em_workspace {
 public:
  explicit em_workspace(const estimate_set& set) : set_(set) {
    walk_from_set();
    // Room for the pair products of a phases walk or the work values of a listed one.
    int values = 0;
    bool listed = false;
    for (const genotype_walk& walk : walk_) {
      if (walk.kind == WALK_PHASES) values = std::max(values, walk.pair_count);
      if (walk.kind == WALK_LISTED) values = std::max(values, walk.member_count);
      listed = listed || walk.kind == WALK_LISTED;
    }
    for (std::vector<double>& v : values_) {
      mem_alloc(v, static_cast<std::size_t>(values), "Array for combination probability");
    }
    if (listed) {
      mem_alloc(second_work_, static_cast<std::size_t>(set.haplotype_count), "Frequency array for each subject");
    }
    find_twins();
    items_.weight.resize(static_cast<std::size_t>(set.genotype_count));
    for (int g = 0; g < set.genotype_count; g++) items_.weight[g] = set.genotype[g].subject_count;
  }

  // Before a pass from f; `follows` tells that f is what the last pass wrote, unchanged.
  void prepare(const double* f, bool follows);
  // Whether the next pass walks shortened lists.
  bool pruned() const { return pruned_; }

  // One pass over the packed genotypes with the frequencies f. With Likelihood it writes into
  // `probability` the probability of every packed genotype under f (the log10 likelihood of f is
  // their count-weighted log10 sum); it always writes into out the EM step from f. Both come from
  // the same pair products, so the EM visits the pairs once per iteration. `w` is the work array
  // over every haplotype, zero on entry and on return.
  template <bool Likelihood>
  void pass(const double* f, double* out, double* w, double* probability);

  // The items of the likelihood: the packed genotypes, each weighted by its subjects.
  likelihood_items& items() { return items_; }

 private:
  void walk_from_set();
  void find_twins();
  void prune_from_set();
  void prune_again();
  void size_local_arrays();
  void list_touched();

  const estimate_set& set_;
  std::vector<genotype_walk> walk_;
  bool pruned_ = false;
  int settled_ = 0;                 // zero or negligible haplotypes when the lists were last pruned
  std::vector<std::uint8_t> state_; // haplotype_state of each haplotype when the lists were last pruned
  std::vector<haplotype_pair> pair_store_;
  std::vector<int> member_store_;
  std::vector<member_pair> local_store_;
  std::vector<int> position_;       // scratch: a haplotype's (or member's) new position, -1 none
  // The haplotypes the shortened lists touch. A pass on them that never spread a genotype's
  // quotient over every haplotype (spread_) leaves every other frequency exactly zero.
  std::vector<int> touched_;
  bool spread_ = true;
  std::vector<double> values_[2];   // per genotype summed together: pair products or work values
  // A genotype with the same pairs as an earlier one (the same genotype with another phenotype
  // code) has the same products, P and S: they are kept from the earlier one, whose entry in
  // `source_` holds the offset of its values in `kept_`, its P and its S.
  struct kept_sums {
    std::size_t offset = 0;
    double P = 0.0;
    double S = 0.0;
  };
  std::vector<int> twin_of_;        // the earlier genotype, or -1
  std::vector<int> source_;         // index into kept_sums_ of a genotype that has twins, or -1
  std::vector<kept_sums> kept_sums_;
  std::vector<double> kept_;
  std::vector<double> second_work_; // the work array of the second of two listed genotypes
  std::vector<double> local_f_;     // one per haplotype of the largest local list
  std::vector<double> local_w_;     // the same, zero between genotypes
  likelihood_items items_;
};

void em_workspace::walk_from_set() {
  mem_alloc(walk_, static_cast<std::size_t>(set_.genotype_count), "Packed genotype structure table");
  for (int g = 0; g < set_.genotype_count; g++) {
    const packed_genotype& genotype = set_.genotype[g];
    genotype_walk& walk = walk_[g];
    walk.pairs = genotype.diplotypes;
    walk.pair_count = genotype.diplotype_count;
    if (genotype.layout == PAIRS_PHASES) {
      walk.kind = WALK_PHASES;
    } else if (genotype.layout == PAIRS_HOMOZYGOUS) {
      walk.kind = WALK_HOMOZYGOUS;
    } else if (genotype.member_haplotypes != nullptr) {
      walk.kind = WALK_LISTED;
      walk.members = genotype.member_haplotypes;
      walk.member_count = genotype.member_count;
    } else {
      walk.kind = WALK_SCAN;
    }
  }
  pruned_ = false;
  touched_ = {};
  pair_store_ = {};
  member_store_ = {};
  local_store_ = {};
}

void em_workspace::find_twins() {
  const int G = set_.genotype_count;
  mem_alloc(twin_of_, static_cast<std::size_t>(G), "Packed genotype structure table");
  mem_alloc(source_, static_cast<std::size_t>(G), "Packed genotype structure table");
  for (int g = 0; g < G; g++) twin_of_[g] = source_[g] = -1;
  // Genotypes with the same bit words lie together in this order, the earliest first.
  std::vector<int> order;
  mem_alloc(order, static_cast<std::size_t>(G), "Packed genotype structure table");
  for (int g = 0; g < G; g++) order[g] = g;
  auto key = [&](int g) {
    const packed_genotype& x = set_.genotype[g];
    return std::make_tuple(x.low_alleles, x.high_alleles, x.missing_mask, x.double_missing_mask, g);
  };
  std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  std::size_t kept = 0;
  for (int r = 1; r < G; r++) {
    const int g = order[r];
    const packed_genotype& x = set_.genotype[g];
    int first = order[r - 1];
    if (twin_of_[first] >= 0) first = twin_of_[first];
    const packed_genotype& y = set_.genotype[first];
    if (x.low_alleles != y.low_alleles || x.high_alleles != y.high_alleles || x.missing_mask != y.missing_mask ||
        x.double_missing_mask != y.double_missing_mask)
      continue;
    // Only the same pairs give the same sums; the walk kinds that keep sums are phases and lists.
    const genotype_walk& a = walk_[g];
    const genotype_walk& b = walk_[first];
    if (a.kind != b.kind || (a.kind != WALK_PHASES && a.kind != WALK_LISTED) || a.pair_count != b.pair_count ||
        a.member_count != b.member_count ||
        std::memcmp(a.pairs, b.pairs, sizeof(haplotype_pair) * static_cast<std::size_t>(a.pair_count)) != 0 ||
        (a.kind == WALK_LISTED &&
         std::memcmp(a.members, b.members, sizeof(int) * static_cast<std::size_t>(a.member_count)) != 0))
      continue;
    twin_of_[g] = first;
    if (source_[first] < 0) {
      source_[first] = static_cast<int>(kept_sums_.size());
      kept_sums_.push_back({kept, 0.0, 0.0});
      kept += static_cast<std::size_t>(b.kind == WALK_PHASES ? b.pair_count : b.member_count);
    }
  }
  mem_alloc(kept_, kept, "Array for combination probability");
}

void em_workspace::size_local_arrays() {
  int members = 0;
  for (const genotype_walk& walk : walk_) {
    if (walk.kind == WALK_LOCAL) members = std::max(members, walk.member_count);
  }
  if (static_cast<int>(local_f_.size()) < members) {
    mem_alloc(local_f_, static_cast<std::size_t>(members), "Frequency array for each subject");
    mem_alloc(local_w_, static_cast<std::size_t>(members), "Frequency array for each subject");
  }
}

// Shorter lists built from the set's own: the pairs that are not zero pairs under state_, and the
// haplotypes they touch. A list of at most 65536 haplotypes holds its pairs as positions in it.
// Nothing is built while the shorter lists would keep more than half of the pairs.
void em_workspace::prune_from_set() {
  const std::uint8_t* state = state_.data();
  mem_alloc(position_, static_cast<std::size_t>(set_.haplotype_count), "Haplotype list of each genotype");
  for (int& p : position_) p = -1;
  std::size_t pair_total = 0, member_total = 0, local_total = 0;
  std::vector<int> kept_members(walk_.size(), 0);
  for (std::size_t g = 0; g < walk_.size(); g++) {
    const genotype_walk& walk = walk_[g];
    if (walk.kind != WALK_PHASES && walk.kind != WALK_LISTED) continue;
    int kept = 0;
    for (int i = 0; i < walk.pair_count; i++) {
      const haplotype_pair& pair = walk.pairs[i];
      if (zero_pair(state, pair.first, pair.second)) continue;
      kept++;
      if (walk.kind == WALK_LISTED) {
        kept_members[g] += position_[pair.first] < 0;
        position_[pair.first] = 0;
        kept_members[g] += position_[pair.second] < 0;
        position_[pair.second] = 0;
      }
    }
    if (walk.kind == WALK_LISTED) {
      for (int k = 0; k < walk.member_count; k++) position_[walk.members[k]] = -1;
      member_total += static_cast<std::size_t>(kept_members[g]);
      if (kept_members[g] <= kMaxLocalMembers) {
        local_total += static_cast<std::size_t>(kept);
        continue;
      }
    }
    pair_total += static_cast<std::size_t>(kept);
  }
  // The copies pay only when they are much shorter than the lists they replace.
  std::size_t original = 0;
  for (const genotype_walk& walk : walk_) {
    if (walk.kind == WALK_PHASES || walk.kind == WALK_LISTED) original += static_cast<std::size_t>(walk.pair_count);
  }
  if (2 * (pair_total + local_total) > original) return;
  mem_alloc(pair_store_, pair_total, "Haplotype combination table");
  mem_alloc(member_store_, member_total, "Haplotype list of each genotype");
  mem_alloc(local_store_, local_total, "Haplotype list of each genotype");

  haplotype_pair* pair_out = pair_store_.data();
  int* member_out = member_store_.data();
  member_pair* local_out = local_store_.data();
  for (std::size_t g = 0; g < walk_.size(); g++) {
    genotype_walk& walk = walk_[g];
    if (walk.kind != WALK_PHASES && walk.kind != WALK_LISTED) continue;
    const haplotype_pair* pairs = walk.pairs;
    const int n = walk.pair_count;
    if (walk.kind == WALK_LISTED) {
      // The kept haplotypes in ascending order are those of the member list that a kept pair touches.
      for (int i = 0; i < n; i++) {
        if (zero_pair(state, pairs[i].first, pairs[i].second)) continue;
        position_[pairs[i].first] = 0;
        position_[pairs[i].second] = 0;
      }
      int m = 0;
      for (int k = 0; k < walk.member_count; k++) {
        const int h = walk.members[k];
        if (position_[h] < 0) continue;
        position_[h] = m;
        member_out[m++] = h;
      }
      walk.members = member_out;
      walk.member_count = m;
      member_out += m;
      if (m <= kMaxLocalMembers) {
        int kept = 0;
        for (int i = 0; i < n; i++) {
          if (zero_pair(state, pairs[i].first, pairs[i].second)) continue;
          local_out[kept++] = {static_cast<std::uint16_t>(position_[pairs[i].first]),
                               static_cast<std::uint16_t>(position_[pairs[i].second])};
        }
        for (int k = 0; k < m; k++) position_[walk.members[k]] = -1;
        walk.kind = WALK_LOCAL;
        walk.local = local_out;
        walk.pairs = nullptr;
        walk.pair_count = kept;
        local_out += kept;
        continue;
      }
      for (int k = 0; k < m; k++) position_[walk.members[k]] = -1;
    }
    int kept = 0;
    for (int i = 0; i < n; i++) {
      if (!zero_pair(state, pairs[i].first, pairs[i].second)) pair_out[kept++] = pairs[i];
    }
    walk.pairs = pair_out;
    walk.pair_count = kept;
    pair_out += kept;
  }
  pruned_ = true;
  size_local_arrays();
}

// Shortens the lists already pruned, in place: every list only loses entries, and the genotypes
// are rewritten in order, so nothing is overwritten before it is read.
void em_workspace::prune_again() {
  const std::uint8_t* state = state_.data();
  haplotype_pair* pair_out = pair_store_.data();
  int* member_out = member_store_.data();
  member_pair* local_out = local_store_.data();
  for (genotype_walk& walk : walk_) {
    if (walk.kind == WALK_PHASES || walk.kind == WALK_LISTED) {
      const haplotype_pair* pairs = walk.pairs;
      const int n = walk.pair_count;
      int kept = 0;
      for (int i = 0; i < n; i++) {
        const haplotype_pair pair = pairs[i];
        if (zero_pair(state, pair.first, pair.second)) continue;
        pair_out[kept++] = pair;
        if (walk.kind == WALK_LISTED) {
          position_[pair.first] = 0;
          position_[pair.second] = 0;
        }
      }
      walk.pairs = pair_out;
      walk.pair_count = kept;
      pair_out += kept;
      if (walk.kind == WALK_LISTED) {
        int m = 0;
        for (int k = 0; k < walk.member_count; k++) {
          const int h = walk.members[k];
          if (position_[h] < 0) continue;
          position_[h] = -1;
          member_out[m++] = h;
        }
        walk.members = member_out;
        walk.member_count = m;
        member_out += m;
      }
    } else if (walk.kind == WALK_LOCAL) {
      // Old positions that a kept pair touches get their new position in `position_`.
      const int m_old = walk.member_count;
      const int* members = walk.members;
      const member_pair* local = walk.local;
      const int n = walk.pair_count;
      int* remap = position_.data();
      for (int k = 0; k < m_old; k++) remap[k] = -1;
      for (int i = 0; i < n; i++) {
        if (zero_pair(state, members[local[i].first], members[local[i].second])) continue;
        remap[local[i].first] = 0;
        remap[local[i].second] = 0;
      }
      int m = 0;
      for (int k = 0; k < m_old; k++) {
        if (remap[k] < 0) continue;
        remap[k] = m;
        member_out[m++] = members[k];
      }
      int kept = 0;
      for (int i = 0; i < n; i++) {
        const member_pair pair = local[i];
        if (remap[pair.first] < 0 || remap[pair.second] < 0) continue;
        if (zero_pair(state, member_out[remap[pair.first]], member_out[remap[pair.second]])) continue;
        local_out[kept++] = {static_cast<std::uint16_t>(remap[pair.first]),
                             static_cast<std::uint16_t>(remap[pair.second])};
      }
      for (int k = 0; k < m_old; k++) remap[k] = -1;
      walk.members = member_out;
      walk.member_count = m;
      walk.local = local_out;
      walk.pair_count = kept;
      member_out += m;
      local_out += kept;
    }
  }
}

void em_workspace::prepare(const double* f, bool follows) {
  const int H = set_.haplotype_count;
  // How far the frequencies have settled, and whether the pruned lists still hold: a haplotype
  // taken as zero must still be zero, one taken as negligible must still be negligible or zero.
  // A frequency that is not a finite number, or below zero, would make zero products unsafe.
  // After a pass on shortened lists that spread nothing, only the haplotypes they touch can be
  // anything but zero: they are the only ones looked at.
  int settled = 0;
  bool usable = true;
  bool holds = true;
  auto look_at = [&](int h) {
    const double x = f[h];
    if (!(std::isfinite(x) && x >= 0.0)) usable = false;
    const std::uint8_t state = state_of(x);
    if (pruned_ && state < state_[h]) holds = false;
    settled += state != HAPLOTYPE_LIVE;
  };
  if (follows && pruned_ && !spread_) {
    settled = H - static_cast<int>(touched_.size());
    for (const int h : touched_) look_at(h);
  } else {
    for (int h = 0; h < H; h++) look_at(h);
  }
  if (!usable || !holds) {
    if (pruned_) walk_from_set();
    settled_ = settled;
    return;
  }
  // Pruning again pays once a quarter of the haplotypes unsettled at the last pruning have settled.
  if (settled <= settled_ || settled - settled_ < (H - settled_ + 3) / 4) return;
  mem_alloc(state_, static_cast<std::size_t>(H), "Haplotype list of each genotype");
  for (int h = 0; h < H; h++) state_[h] = state_of(f[h]);
  settled_ = settled;
  if (pruned_) {
    prune_again();
  } else {
    prune_from_set();
  }
  if (pruned_) list_touched();
}

void em_workspace::list_touched() {
  // position_ is all -1 between prunings: it marks the haplotypes met here and is cleared again.
  std::vector<int>& mark = position_;
  auto for_each_touched = [&](auto visit) {
    for (const genotype_walk& walk : walk_) {
      if (walk.kind == WALK_LOCAL || walk.kind == WALK_LISTED) {
        for (int k = 0; k < walk.member_count; k++) visit(walk.members[k]);
      } else {
        for (int i = 0; i < walk.pair_count; i++) {
          visit(static_cast<int>(walk.pairs[i].first));
          visit(static_cast<int>(walk.pairs[i].second));
        }
      }
    }
  };
  std::size_t count = 0;
  for_each_touched([&](int h) {
    if (mark[h] < 0) {
      mark[h] = 0;
      count++;
    }
  });
  mem_alloc(touched_, count, "Haplotype list of each genotype");
  count = 0;
  for_each_touched([&](int h) {
    if (mark[h] == 0) {
      mark[h] = 1;
      touched_[count++] = h;
    }
  });
  for (const int h : touched_) mark[h] = -1;
}

// The sums of one genotype for a pass: its probability P and the sum S of its work values.
struct genotype_sums {
  double P = 0.0;
  double S = 0.0;
};

// Phases, pairs from..to-1: the products into v, and their running sums. P adds 2 f[a] f[b].
template <bool Likelihood>
inline void phase_forward(const double* f, const haplotype_pair* pairs, int from, int to, double* v,
                          genotype_sums& sums) {
  double P = sums.P;
  double S = sums.S;
#pragma GCC unroll 4
  for (int u = from; u < to; u++) {
    const double fa = f[pairs[u].first];
    const double fb = f[pairs[u].second];
    const double p = fa * fb;
    v[u] = p;
    if (Likelihood) P += 2.0 * fa * fb;
    S += p;
  }
  sums.P = P;
  sums.S = S;
}

// Listed, pairs from..to-1: the products added to the work array w, and P.
template <bool Likelihood>
inline void listed_forward(const double* f, const haplotype_pair* pairs, int from, int to, double* w,
                           genotype_sums& sums) {
  double P = sums.P;
  for (int i = from; i < to; i++) {
    const std::uint32_t a = pairs[i].first;
    const std::uint32_t b = pairs[i].second;
    const double fa = f[a];
    const double fb = f[b];
    const double p = fa * fb;
    if (Likelihood) P += kPairFactor[a == b] * fa * fb;
    w[a] += p;
    w[b] += p;
  }
  sums.P = P;
}

// Listed, haplotypes from..to-1 of the ascending list: their work values into v (the work array
// cleared), and S.
inline void listed_gather(const int* members, int from, int to, double* w, double* v, genotype_sums& sums) {
  double S = sums.S;
#pragma GCC unroll 4
  for (int k = from; k < to; k++) {
    const int h = members[k];
    v[k] = w[h];
    S += v[k];
    w[h] = 0.0;
  }
  sums.S = S;
}

// The step is the update written plainly as: clear the work array, add f[a] f[b] to work[a] and
// work[b] for every pair (a, b), S = sum of the work array over every haplotype in index order,
// out[h] += count x work[h] / S. The work array is zero outside the genotype's own haplotypes, so
// summing those in ascending index order gives S to the last bit; the walk tells the order without
// a scan:
//  - phases: each haplotype is in one pair, so work[h] is its pair's product, and the ascending
//    order is the firsts in pair order, then the seconds in reverse pair order; both members of a
//    pair receive the same quotient, computed once;
//  - homozygous: one pair (h, h), work[h] = p + p;
//  - listed: the genotype's haplotypes in ascending order; local: the same, with the pairs as
//    positions in the list, so that the products and sums run on a small local array;
//  - scan: every haplotype.
// Each sum is a chain of additions whose every step waits for the one before. Two neighbouring
// genotypes of the same kind are therefore summed together, their two chains interleaved (each
// still added in its own order), and then updated one after the other in table order.
template <bool Likelihood>
void em_workspace::pass(const double* f, double* out, double* w, double* probability) {
  const int H = set_.haplotype_count;
  for (int h = 0; h < H; h++) out[h] = 0.0;
  double* local_f = local_f_.data();
  double* local_w = local_w_.data();
  const int G = set_.genotype_count;
  spread_ = false;
  auto spread = [&](double count, double* work) {
    spread_ = true;
    add_to_every_haplotype(H, count, work, out);
  };
  // The sums of a genotype that has twins are kept for them.
  auto keep = [&](int g, double P, double S, const double* v, int size) {
    if (source_[g] < 0) return;
    kept_sums& k = kept_sums_[source_[g]];
    k.P = P;
    k.S = S;
    std::memcpy(kept_.data() + k.offset, v, sizeof(double) * static_cast<std::size_t>(size));
  };
  // Updates from the sums: the genotype's probability, then count x work / S into out.
  auto finish_phases = [&](int g, double P, double S, double* v) {
    const genotype_walk& walk = walk_[g];
    const double count = set_.genotype[g].subject_count;
    const haplotype_pair* pairs = walk.pairs;
    const int n = walk.pair_count;
    keep(g, P, S, v, n);
    if (Likelihood) probability[g] = P;
    if (S > 0.0) {
      scale_by_quotient(v, n, count, S);
#pragma GCC unroll 4
      for (int u = 0; u < n; u++) {
        out[pairs[u].first] += v[u];
        out[pairs[u].second] += v[u];
      }
    } else {
      for (int u = 0; u < n; u++) {
        w[pairs[u].first] += v[u];
        w[pairs[u].second] += v[u];
      }
      spread(count, w);
    }
  };
  auto finish_listed = [&](int g, double P, double S, double* v, double* work) {
    const genotype_walk& walk = walk_[g];
    const double count = set_.genotype[g].subject_count;
    const int* members = walk.members;
    const int m = walk.member_count;
    keep(g, P, S, v, m);
    if (Likelihood) probability[g] = P;
    if (S > 0.0) {
      scale_by_quotient(v, m, count, S);
#pragma GCC unroll 4
      for (int k = 0; k < m; k++) out[members[k]] += v[k];
    } else {
      for (int k = 0; k < m; k++) work[members[k]] = v[k];
      spread(count, work);
    }
  };

  for (int g = 0; g < G; g++) {
    const genotype_walk& walk = walk_[g];
    const double count = set_.genotype[g].subject_count;
    const haplotype_pair* pairs = walk.pairs;
    const int n = walk.pair_count;
    if (twin_of_[g] >= 0 && (walk.kind == WALK_PHASES || walk.kind == WALK_LISTED)) {
      // The same products as the earlier genotype: its P and S, its values again.
      const kept_sums& k = kept_sums_[source_[twin_of_[g]]];
      double* v1 = values_[0].data();
      if (walk.kind == WALK_PHASES) {
        std::memcpy(v1, kept_.data() + k.offset, sizeof(double) * static_cast<std::size_t>(n));
        finish_phases(g, k.P, k.S, v1);
      } else {
        std::memcpy(v1, kept_.data() + k.offset, sizeof(double) * static_cast<std::size_t>(walk.member_count));
        finish_listed(g, k.P, k.S, v1, w);
      }
      continue;
    }
    const bool together = g + 1 < G && walk_[g + 1].kind == walk.kind && twin_of_[g + 1] < 0;
    if (walk.kind == WALK_PHASES) {
      double* v1 = values_[0].data();
      genotype_sums s1;
      if (together) {
        const genotype_walk& walk2 = walk_[g + 1];
        const haplotype_pair* pairs2 = walk2.pairs;
        const int n2 = walk2.pair_count;
        double* v2 = values_[1].data();
        genotype_sums s2;
        const int common = std::min(n, n2);
        double P1 = 0.0, S1 = 0.0, P2 = 0.0, S2 = 0.0;
        for (int u = 0; u < common; u++) {
          const double fa = f[pairs[u].first];
          const double fb = f[pairs[u].second];
          const double p = fa * fb;
          v1[u] = p;
          if (Likelihood) P1 += 2.0 * fa * fb;
          S1 += p;
          const double fa2 = f[pairs2[u].first];
          const double fb2 = f[pairs2[u].second];
          const double p2 = fa2 * fb2;
          v2[u] = p2;
          if (Likelihood) P2 += 2.0 * fa2 * fb2;
          S2 += p2;
        }
        s1 = {P1, S1};
        s2 = {P2, S2};
        phase_forward<Likelihood>(f, pairs, common, n, v1, s1);
        phase_forward<Likelihood>(f, pairs2, common, n2, v2, s2);
        S1 = s1.S;
        S2 = s2.S;
        for (int k = 0; k < common; k++) {
          S1 += v1[n - 1 - k];
          S2 += v2[n2 - 1 - k];
        }
        for (int k = common; k < n; k++) S1 += v1[n - 1 - k];
        for (int k = common; k < n2; k++) S2 += v2[n2 - 1 - k];
        s1.S = S1;
        s2.S = S2;
        finish_phases(g, s1.P, s1.S, v1);
        finish_phases(g + 1, s2.P, s2.S, v2);
        g++;
        continue;
      }
      phase_forward<Likelihood>(f, pairs, 0, n, v1, s1);
      double S = s1.S;
#pragma GCC unroll 4
      for (int u = n - 1; u >= 0; u--) S += v1[u];
      s1.S = S;
      finish_phases(g, s1.P, s1.S, v1);
    } else if (walk.kind == WALK_LISTED) {
      double* v1 = values_[0].data();
      genotype_sums s1;
      if (together) {
        // The second genotype accumulates into a work array of its own.
        const genotype_walk& walk2 = walk_[g + 1];
        const haplotype_pair* pairs2 = walk2.pairs;
        const int n2 = walk2.pair_count;
        double* w2 = second_work_.data();
        double* v2 = values_[1].data();
        genotype_sums s2;
        const int common = std::min(n, n2);
        double P1 = 0.0, P2 = 0.0;
        for (int i = 0; i < common; i++) {
          const std::uint32_t a = pairs[i].first;
          const std::uint32_t b = pairs[i].second;
          const double fa = f[a];
          const double fb = f[b];
          const double p = fa * fb;
          if (Likelihood) P1 += kPairFactor[a == b] * fa * fb;
          w[a] += p;
          w[b] += p;
          const std::uint32_t a2 = pairs2[i].first;
          const std::uint32_t b2 = pairs2[i].second;
          const double fa2 = f[a2];
          const double fb2 = f[b2];
          const double p2 = fa2 * fb2;
          if (Likelihood) P2 += kPairFactor[a2 == b2] * fa2 * fb2;
          w2[a2] += p2;
          w2[b2] += p2;
        }
        s1.P = P1;
        s2.P = P2;
        listed_forward<Likelihood>(f, pairs, common, n, w, s1);
        listed_forward<Likelihood>(f, pairs2, common, n2, w2, s2);
        const int* members = walk.members;
        const int* members2 = walk2.members;
        const int m = walk.member_count;
        const int m2 = walk2.member_count;
        const int shared = std::min(m, m2);
        double S1 = 0.0, S2 = 0.0;
        for (int k = 0; k < shared; k++) {
          const int h = members[k];
          v1[k] = w[h];
          S1 += v1[k];
          w[h] = 0.0;
          const int h2 = members2[k];
          v2[k] = w2[h2];
          S2 += v2[k];
          w2[h2] = 0.0;
        }
        s1.S = S1;
        s2.S = S2;
        listed_gather(members, shared, m, w, v1, s1);
        listed_gather(members2, shared, m2, w2, v2, s2);
        finish_listed(g, s1.P, s1.S, v1, w);
        finish_listed(g + 1, s2.P, s2.S, v2, w2);
        g++;
        continue;
      }
      listed_forward<Likelihood>(f, pairs, 0, n, w, s1);
      listed_gather(walk.members, 0, walk.member_count, w, v1, s1);
      finish_listed(g, s1.P, s1.S, v1, w);
    } else if (walk.kind == WALK_LOCAL) {
      const int* members = walk.members;
      const member_pair* local = walk.local;
      const int m = walk.member_count;
#pragma GCC unroll 4
      for (int k = 0; k < m; k++) local_f[k] = f[members[k]];
      double P = 0.0;
#pragma GCC unroll 4
      for (int i = 0; i < n; i++) {
        const int a = local[i].first;
        const int b = local[i].second;
        const double fa = local_f[a];
        const double fb = local_f[b];
        const double p = fa * fb;
        if (Likelihood) P += kPairFactor[a == b] * fa * fb;
        local_w[a] += p;
        local_w[b] += p;
      }
      if (Likelihood) probability[g] = P;
      double S = 0.0;
#pragma GCC unroll 4
      for (int k = 0; k < m; k++) S += local_w[k];
      if (S > 0.0) {
        scale_by_quotient(local_w, m, count, S);
#pragma GCC unroll 4
        for (int k = 0; k < m; k++) {
          out[members[k]] += local_w[k];
          local_w[k] = 0.0;
        }
      } else {
        for (int k = 0; k < m; k++) {
          w[members[k]] = local_w[k];
          local_w[k] = 0.0;
        }
        spread(count, w);
      }
    } else if (walk.kind == WALK_HOMOZYGOUS) {
      const std::uint32_t a = pairs[0].first;
      const double p = f[a] * f[a];
      if (Likelihood) probability[g] = p;
      const double work_a = p + p;
      const double S = work_a;
      if (S > 0.0) {
        out[a] += count * work_a / S;
      } else {
        w[a] = work_a;
        spread(count, w);
      }
    } else {
      genotype_sums s1;
      listed_forward<Likelihood>(f, pairs, 0, n, w, s1);
      if (Likelihood) probability[g] = s1.P;
      spread(count, w);
    }
  }
  const double inverse = set_.inverse_subjects;
  for (int h = 0; h < H; h++) out[h] *= inverse;
}
}  // namespace

int Pop_frequency(const estimate_set& set, const std::vector<double>& current, std::vector<double>& next,
                  std::vector<double>& work) {
  const int H = set.haplotype_count;
  if (static_cast<int>(next.size()) < H) mem_realloc(next, static_cast<std::size_t>(H), "Frequency array for new step");
  if (static_cast<int>(work.size()) < H) mem_realloc(work, static_cast<std::size_t>(H), "Frequency array for each subject");
  for (int h = 0; h < H; h++) work[h] = 0.0;
  em_workspace workspace(set);
  workspace.pass<false>(current.data(), next.data(), work.data(), nullptr);
  return 0;
}

std::vector<double> EM_passes(const estimate_set& set, const std::vector<std::vector<double>>& frequencies,
                              std::vector<std::vector<double>>& steps, int* pruned_passes) {
  const int H = set.haplotype_count;
  em_workspace workspace(set);
  std::vector<double> work(static_cast<std::size_t>(H), 0.0);
  std::vector<double> likelihood;
  steps.assign(frequencies.size(), std::vector<double>(static_cast<std::size_t>(H)));
  *pruned_passes = 0;
  for (std::size_t k = 0; k < frequencies.size(); k++) {
    workspace.prepare(frequencies[k].data(), false);
    *pruned_passes += workspace.pruned() ? 1 : 0;
    pass_likelihood L;
    L.P.resize(static_cast<std::size_t>(set.genotype_count));
    L.has_P = true;
    workspace.pass<true>(frequencies[k].data(), steps[k].data(), work.data(), L.P.data());
    likelihood.push_back(pass_likelihood_value(L, workspace.items()));
  }
  return likelihood;
}

double diplotype_probability(int count, const haplotype_pair* pairs, const std::vector<double>& frequency,
                             double* probability) {
  const double* f = frequency.data();
  double sum = 0.0;
  for (int i = 0; i < count; i++) {
    probability[i] = f[pairs[i].first] * f[pairs[i].second];
    sum += probability[i];
  }
  for (int i = 0; i < count; i++) probability[i] /= sum;
  return sum;
}

double EM_iteration(const estimate_set& set, const em_settings& settings, std::vector<double>& old_frequency,
                    std::vector<double>& new_frequency, std::vector<double>& work, em_run* run) {
  Init_frequency(set, new_frequency, settings.initialize);
  return EM_iteration_from_start(set, settings, old_frequency, new_frequency, work, run);
}

double EM_iteration_from_start(const estimate_set& set, const em_settings& settings,
                               std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                               std::vector<double>& work, em_run* run) {
  const int H = set.haplotype_count;
  ensure_size(old_frequency, H, "Frequency array for old step");
  ensure_size(new_frequency, H, "Frequency array for new step");
  ensure_size(work, H, "Frequency array for each subject");
  for (int h = 0; h < H; h++) work[h] = 0.0;

  std::vector<double> spare;
  std::unique_ptr<em_workspace> workspace;
  if (settings.takes_steps) {
    mem_alloc(spare, static_cast<std::size_t>(H), "Frequency array for new step");
    workspace = std::make_unique<em_workspace>(set);
  }
  return iterate_EM(
      settings, H, old_frequency, new_frequency, spare, run,
      [&, follows = false](const double* current, double* next, pass_likelihood& L) mutable {
        // Every pass after the first starts from the step the one before wrote.
        workspace->prepare(current, follows);
        follows = true;
        L.P.resize(static_cast<std::size_t>(set.genotype_count));
        L.has_P = true;
        L.known = false;
        workspace->pass<true>(current, next, work.data(), L.P.data());
      },
      [&](const double*) { return Total_likelihood(set, new_frequency); }, workspace ? &workspace->items() : nullptr);
}

namespace {
// The sums over the items that the test needs, of the relative changes x = (P1 - P0) / P0: the
// weighted sums of x, x^2 and 1 + |x|, the largest |x|, the summed weight, and whether every
// probability lies in (0, 2^1000]. Their order does not matter, since the margins of the test
// allow for the rounding of any order.
struct change_sums {
  double linear = 0.0, square = 0.0, largest = 0.0, spread = 0.0, subjects = 0.0;
  bool regular = true;
};

// Adds one item to the sums.
inline void add_change(change_sums& sums, double n, double p0, double p1) {
  sums.regular &= p0 > 0.0 && p1 > 0.0 && p0 <= 0x1p1000 && p1 <= 0x1p1000;
  const double x = (p1 - p0) / p0;
  sums.linear += n * x;
  sums.square += n * (x * x);
  sums.largest = std::max(sums.largest, std::fabs(x));
  sums.spread += n * (1.0 + std::fabs(x));
  sums.subjects += n;
}

change_sums sum_changes_in_order(int count, const double* weight, const double* P0, const double* P1) {
  change_sums sums;
  for (int i = 0; i < count; i++) add_change(sums, weight[i], P0[i], P1[i]);
  return sums;
}

#if defined(__x86_64__)
// The same sums in four running lanes, for processors with AVX2 (without it, the lanes split into
// halves come out slower than the sums one item after the other, which are taken instead).
CPU_CLONES("avx2", "default") change_sums sum_changes_in_lanes(int count, const double* weight, const double* P0,
                                                              const double* P1) {
  typedef double lanes __attribute__((vector_size(32), aligned(8)));
  typedef long long lane_masks __attribute__((vector_size(32)));
  const lanes zero = {0.0, 0.0, 0.0, 0.0};
  const lanes one = {1.0, 1.0, 1.0, 1.0};
  const lanes limit = {0x1p1000, 0x1p1000, 0x1p1000, 0x1p1000};
  lanes linear = zero, square = zero, largest = zero, spread = zero, subjects = zero;
  lane_masks regular = {-1, -1, -1, -1};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    lanes p0, p1, n;
    std::memcpy(&p0, P0 + i, sizeof p0);
    std::memcpy(&p1, P1 + i, sizeof p1);
    std::memcpy(&n, weight + i, sizeof n);
    regular &= (p0 > zero) & (p1 > zero) & (p0 <= limit) & (p1 <= limit);
    const lanes x = (p1 - p0) / p0;
    const lanes size = x < zero ? -x : x;
    linear += n * x;
    square += n * (x * x);
    largest = largest > size ? largest : size;
    spread += n * (one + size);
    subjects += n;
  }
  change_sums sums;
  sums.regular = (regular[0] & regular[1] & regular[2] & regular[3]) != 0;
  for (int k = 0; k < 4; k++) {
    sums.linear += linear[k];
    sums.square += square[k];
    sums.largest = std::max(sums.largest, largest[k]);
    sums.spread += spread[k];
    sums.subjects += subjects[k];
  }
  for (; i < count; i++) add_change(sums, weight[i], P0[i], P1[i]);
  return sums;
}
#endif

change_sums sum_changes(int count, const double* weight, const double* P0, const double* P1) {
#if defined(__x86_64__)
  static const bool lanes = __builtin_cpu_supports("avx2");
  if (lanes) return sum_changes_in_lanes(count, weight, P0, P1);
#endif
  return sum_changes_in_order(count, weight, P0, P1);
}
}  // namespace

// With x = P1 / P0 - 1 for each item, ln(1 + x) lies between x - x^2 / (1 - |x|) and x (for
// |x| < 1), so the difference of the likelihoods lies between the weighted sums of those, over
// ln 10.
convergence_decision converged_without_logs(int count, const double* weight, const double* P0, const double* P1,
                                            int terms, double eps) {
  // Bound of the rounding error of an exact sum whose summed weight x log10-magnitude is
  // `magnitude` (errors of each log10, product and running sum).
  auto likelihood_error_bound = [terms](double magnitude) { return (terms + 16) * kTwoRoundingUnits * magnitude; };
  const change_sums sums = sum_changes(count, weight, P0, P1);
  const bool regular = sums.regular;
  const double linear = sums.linear, largest = sums.largest, spread = sums.spread, subjects = sums.subjects;
  double square = sums.square;
  if (!regular || !(std::fabs(linear) < 0x1p900) || !(square < 0x1p900)) return convergence_decision::open;
  const double upper = linear * kInverseLn10;
  double lower = 0.0;
  if (largest < 0.5) {
    lower = (linear - square / (1.0 - largest)) * kInverseLn10;
  } else {
    // Far from convergence (the first steps): ln(1 + x) >= x / (1 + x) = (P1 - P0) / P1 for
    // every x > -1.
    square = 0.0;
    for (int i = 0; i < count; i++) {
      const double term = weight[i] * ((P1[i] - P0[i]) / P1[i]);
      lower += term;
      square += std::fabs(term);
    }
    lower *= kInverseLn10;
  }
  // Errors of the sums above, of the two exact likelihoods and of their difference. The
  // likelihoods' own errors scale with their size: first bounded by the largest a probability in
  // (0, 2^1000] allows (|log10 P| <= 325), and only when that leaves the answer open by the
  // exponents of the probabilities themselves.
  const double sums_margin = 64 * kTwoRoundingUnits * (spread + square) +
                             8 * kTwoRoundingUnits * (std::fabs(lower) + std::fabs(upper) + eps) + 0x1p-1000;
  auto decide = [&](double magnitude0, double magnitude1) {
    const double margin = sums_margin + likelihood_error_bound(magnitude0 + magnitude1) * 2;
    if (lower - margin > -eps && upper + margin < eps) return convergence_decision::yes;
    if (lower - margin > eps || upper + margin < -eps) {
      // The difference exceeds eps; the likelihoods then also must not agree to rounding level,
      // which they cannot once eps is above that level.
      if (eps > 2 * kLikelihoodRounding * (magnitude1 + likelihood_error_bound(magnitude1))) {
        return convergence_decision::no;
      }
    }
    return convergence_decision::open;
  };
  const convergence_decision coarse = decide(325 * subjects, 325 * subjects);
  if (coarse != convergence_decision::open) return coarse;
  double magnitude0 = 0.0, magnitude1 = 0.0;
  for (int i = 0; i < count; i++) {
    magnitude0 += weight[i] * log10_magnitude_bound(P0[i]);
    magnitude1 += weight[i] * log10_magnitude_bound(P1[i]);
  }
  return decide(magnitude0, magnitude1);
}
