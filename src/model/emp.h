// EM of haplotype frequencies jointly with penetrances (binary trait).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "haplotype/em.h"
#include "haplotype/select.h"
#include "core/option.h"

extern const double dummy_penetrance[3];

double EM_iteration_with_penetrance(estimate_set& set, const em_settings& settings, std::vector<double>& old_frequency,
                                    std::vector<double>& new_frequency, std::vector<double>& work, em_run* run = nullptr);
// Probability of a packed genotype's pair list, each pair weighted by the factor of its diplotype
// class: a heterozygous pair carries the factor 2 of its two phases, a homozygous pair does not.
double class_weighted_probability(const packed_genotype& genotype, const double* factor, const double* f);
// The penetrance EM with the arguments of the QTL EM (it reads no genotype data), so that the
// drivers call either trait model through one function pointer.
double EM_with_penetrance(estimate_set& set, const em_settings& settings, const genotype_data& data,
                          std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                          std::vector<double>& work, em_run* run = nullptr);
double Total_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency);
double Subject_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency,
                                          std::vector<double>& likelihood);
int Pop_frequency_with_penetrance(estimate_set& set, const std::vector<double>& current,
                                  std::vector<double>& next, std::vector<double>& work);
double diplotype_probability_with_penetrance(int count, const haplotype_pair* pairs,
                                             const diplotype_class_entry* classes, int phenotype,
                                             const estimate_set& set, const std::vector<double>& frequency,
                                             double* probability);
double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency);

// ---- Working parts shared by the two trait EMs (with penetrance, with QTL) ----

// Adds weight x work[h] / S to next[h] for every haplotype h, S being the sum of the work array
// taken in index order, and leaves the work array zero again. The work array holds non-zero values
// only at the haplotypes of the `count` pairs given, so only those are visited; the sums and
// quotients are the same numbers as over all H entries. A sum that is zero or not a number makes
// every element of next undefined, exactly as the full loop would.
void add_expected_haplotype_counts(int count, const haplotype_pair* pairs, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count);
// The same for the pairs of one packed genotype, finding its distinct haplotypes in ascending order
// through the genotype's pair layout or member list (see all_haplotype) instead of sorting them.
void add_expected_haplotype_counts(const packed_genotype& genotype, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count);

// Clears the first n elements of a frequency array, growing it to n first when it is shorter.
void clear_frequency_array(std::vector<double>& frequency, int n, const char* name);

// How a pass of the trait EMs walks the pairs of one packed genotype.
enum trait_walk_kind : std::uint8_t {
  TRAIT_PHASES,     // each haplotype in one pair, firsts ascending, seconds descending above them
  TRAIT_HOMOZYGOUS, // the single pair (h, h)
  TRAIT_LISTED,     // the distinct haplotypes in ascending order in `members`
};

struct trait_walk {
  const haplotype_pair* pairs = nullptr;
  const diplotype_class_entry* classes = nullptr;
  const int* members = nullptr;  // TRAIT_LISTED: the genotype's haplotypes in ascending order
  int pair_count = 0;
  int member_count = 0;
  trait_walk_kind kind = TRAIT_LISTED;
  std::uint8_t class_mask = 0;   // bit k set when some pair is of class k
};

// The packed genotypes of a set as the passes of one trait-EM run walk them (the classes do not
// change while an EM runs), with the work storage of a pass.
//
// A pair whose product f[a] f[b] is exactly zero adds nothing to any sum of a pass, as long as
// every factor is a finite number. Once many haplotypes have reached zero, or frequencies so small
// that the product of two of them is zero, the passes walk shorter lists without those pairs (and
// so also avoid the slow arithmetic of numbers below the normal range).
struct trait_walks {
  std::vector<trait_walk> walk;    // one per packed genotype, in table order: the lists in use
  std::vector<trait_walk> full;    // the same, over every pair of the set
  std::vector<int> member_store;   // member lists of genotypes that came without one
  std::vector<double> work;        // over every possible haplotype, zero between genotypes
  std::vector<double> values;      // per pair or per member values of the genotype in hand
  // Shortened lists. Each haplotype has a ceiling exponent: the lists leave out the pairs whose two
  // ceilings add up to -1076 or less, and they hold while every frequency f[h] <= 2^ceiling[h].
  bool pruned = false;
  int passes = 0;                  // passes since the lists were last looked at
  std::vector<int> exponent;       // f[h] < 2^exponent[h] for the pass in hand
  std::vector<int> ceiling;        // the ceilings of the shortened lists
  std::vector<int> next_ceiling;
  std::vector<std::uint64_t> limit; // the bits of 2^ceiling[h] (of 0 below the smallest number)
  std::vector<haplotype_pair> pair_store;
  std::vector<diplotype_class_entry> class_store;
};
void build_trait_walks(const estimate_set& set, trait_walks& walks);
// Before a pass from the frequencies f: keeps the shortened lists while they hold for f, goes back
// to the full lists when they do not, and now and then shortens the lists further as frequencies
// fall. Returns false, and does nothing else, when some frequency is not a number in [0, 2]: the
// passes then leave the lists aside.
bool prepare_trait_walks(trait_walks& walks, const double* f, int haplotype_count);

// The sums of one genotype visit with a factor per class (a penetrance, its complement, 1, or a
// normal density): P = sum of the likelihood weights (f[a]^2, or 2 f[a] f[b]) times the pair's
// factor, in pair order; V[k] = sum of the step weights f[a] f[b] x factor[k] of the pairs of class
// k; W[k] (when asked for) = the same over every pair, for the classes of the genotype's mask.
struct trait_sums {
  double P = 0.0;
  double V[3] = {0.0, 0.0, 0.0};
  double W[3] = {0.0, 0.0, 0.0};
};

// The pair products of a pass: v = f[a] f[b] (step) and w = f[a]^2 or 2 f[a] f[b] (likelihood),
// from the frequencies, or from arrays filled once per pass for genotypes met many times.
struct products_from_frequencies {
  const double* f;
  void operator()(const trait_walk& walk, int i, double& v, double& w) const {
    // (1 x f[a]) f[b] = f[a]^2 for a homozygous pair, (2 f[a]) f[b] otherwise, without a branch.
    static constexpr double factor[2] = {2.0, 1.0};
    const std::uint32_t a = walk.pairs[i].first;
    const std::uint32_t b = walk.pairs[i].second;
    const double fa = f[a];
    const double fb = f[b];
    v = fa * fb;
    w = factor[a == b] * fa * fb;
  }
};
struct products_from_arrays {
  const double* v;
  const double* w;
  void operator()(const trait_walk&, int i, double& vi, double& wi) const {
    vi = v[i];
    wi = w[i];
  }
};

// Visits one genotype: its sums (above) and its part of the EM step, count x work[h] / S added to
// out[h], where work[h] sums the step weights of the pairs holding h and S sums the work array in
// ascending haplotype order, as the step written plainly does over every haplotype. A sum S that
// is zero or not a number reaches every haplotype, as the plain step does. With Want_W the sums W
// of the genotype's classes are formed too.
template <bool Want_W, class Products>
void visit_trait_genotype(const trait_walk& walk, const Products& products, const double* factor, double count,
                          double* out, trait_walks& walks, int haplotype_count, trait_sums& sums);

namespace trait_em_detail {
// count x work[h] / S into out[h] for every possible haplotype, clearing the work array: the
// plain update, for a genotype whose S is zero or not a number.
inline void add_to_every_haplotype(int haplotype_count, double count, double S, double* work, double* out) {
  for (int h = 0; h < haplotype_count; h++) {
    out[h] += count * work[h] / S;
    work[h] = 0.0;
  }
}

// The class of a genotype whose pairs are all of one class (class 0 for a genotype without pairs).
inline int only_class(std::uint8_t mask) { return mask == 2 ? 1 : mask == 4 ? 2 : 0; }
}  // namespace trait_em_detail

template <bool Want_W, class Products>
void visit_trait_genotype(const trait_walk& walk, const Products& products, const double* factor, double count,
                          double* out, trait_walks& walks, int haplotype_count, trait_sums& sums) {
  const int n = walk.pair_count;
  const haplotype_pair* pairs = walk.pairs;
  const diplotype_class_entry* classes = walk.classes;
  double* work = walks.work.data();
  double* values = walks.values.data();
  const std::uint8_t mask = walk.class_mask;
  // With one class only, the class sum V and the sum W are the sum of all step weights.
  const bool single = (mask & (mask - 1)) == 0;
  const int k0 = trait_em_detail::only_class(mask);
  double P = 0.0;
  // Adds one pair's weights to the class sums (several classes).
  auto add_classes = [&](int c, double v, double p) {
    sums.V[c] += p;
    if (Want_W) {
      for (int k = 0; k < 3; k++) {
        if (mask >> k & 1U) sums.W[k] += v * factor[k];
      }
    }
  };
  if (walk.kind == TRAIT_PHASES) {
    // Each haplotype is in one pair, so its work value is the pair's weight; in ascending order the
    // haplotypes are the firsts in pair order, then the seconds in reverse pair order.
    double S = 0.0;
    if (single) {
      const double factor_k = factor[k0];
      for (int u = 0; u < n; u++) {
        double v, w;
        products(walk, u, v, w);
        const double p = v * factor_k;
        values[u] = p;
        P += w * factor_k;
        S += p;
      }
      sums.V[k0] = S;
      if (Want_W) sums.W[k0] = S;
    } else {
      for (int u = 0; u < n; u++) {
        double v, w;
        products(walk, u, v, w);
        const int c = classes[u].diplotype_class;
        const double p = v * factor[c];
        values[u] = p;
        P += w * factor[c];
        S += p;
        add_classes(c, v, p);
      }
    }
    for (int u = n - 1; u >= 0; u--) S += values[u];
    if (S > 0.0) {
      scale_by_quotient(values, n, count, S);
      for (int u = 0; u < n; u++) {
        out[pairs[u].first] += values[u];
        out[pairs[u].second] += values[u];
      }
    } else {
      for (int u = 0; u < n; u++) {
        work[pairs[u].first] += values[u];
        work[pairs[u].second] += values[u];
      }
      trait_em_detail::add_to_every_haplotype(haplotype_count, count, S, work, out);
    }
  } else if (walk.kind == TRAIT_HOMOZYGOUS) {
    double v, w;
    products(walk, 0, v, w);
    const int c = classes[0].diplotype_class;
    const double p = v * factor[c];
    P += w * factor[c];
    add_classes(c, v, p);
    const std::uint32_t a = pairs[0].first;
    const double work_a = p + p;
    const double S = work_a;
    if (S > 0.0) {
      out[a] += count * work_a / S;
    } else {
      work[a] = work_a;
      trait_em_detail::add_to_every_haplotype(haplotype_count, count, S, work, out);
    }
  } else {
    if (single) {
      const double factor_k = factor[k0];
      double V = 0.0;
      for (int i = 0; i < n; i++) {
        double v, w;
        products(walk, i, v, w);
        const double p = v * factor_k;
        P += w * factor_k;
        V += p;
        work[pairs[i].first] += p;
        work[pairs[i].second] += p;
      }
      sums.V[k0] = V;
      if (Want_W) sums.W[k0] = V;
    } else {
      for (int i = 0; i < n; i++) {
        double v, w;
        products(walk, i, v, w);
        const int c = classes[i].diplotype_class;
        const double p = v * factor[c];
        P += w * factor[c];
        work[pairs[i].first] += p;
        work[pairs[i].second] += p;
        add_classes(c, v, p);
      }
    }
    const int* members = walk.members;
    const int m = walk.member_count;
    double S = 0.0;
    for (int k = 0; k < m; k++) {
      const int h = members[k];
      values[k] = work[h];
      S += values[k];
      work[h] = 0.0;
    }
    if (S > 0.0) {
      scale_by_quotient(values, m, count, S);
      for (int k = 0; k < m; k++) out[members[k]] += values[k];
    } else {
      for (int k = 0; k < m; k++) work[members[k]] = values[k];
      trait_em_detail::add_to_every_haplotype(haplotype_count, count, S, work, out);
    }
  }
  sums.P = P;
}

// The iteration shared by the trait EMs, each pass giving a likelihood and a step from one visit
// of the pairs. pass(current, next, L) leaves in L the log10 likelihood of `current` under the
// set's parameters in force and writes into `next` the EM step from it, keeping the parameters
// that step estimates aside; commit() puts the kept parameters into the set. `items` are the
// items of the passes' likelihoods. The caller has set the starting parameters and put the
// starting frequencies into new_frequency. The EM stops when two successive log10 likelihoods
// differ by at most settings.eps (a difference that is not a number stops it too) or agree to
// rounding, with no cap on the number of iterations (see EM_converged). The step after the last
// one is computed and dropped, with its parameters, in `spare`. On return new_frequency holds the
// last estimate, old_frequency the one before, and the set the parameters of the last step.
// Returns the last log10 likelihood. With eps of 100 or more no step is taken and
// likelihood_of(new_frequency) is returned.
template <class Pass, class Commit, class Likelihood>
double iterate_trait_EM(const em_settings& settings, int haplotype_count, std::vector<double>& old_frequency,
                        std::vector<double>& new_frequency, std::vector<double>& spare, em_run* run, Pass pass,
                        Commit commit, Likelihood likelihood_of, likelihood_items* items) {
  const double eps = settings.eps;
  int iteration = 0;
  double L0;
  if (!settings.takes_steps) {
    L0 = likelihood_of(new_frequency);
    if (run) run->initial_likelihood = L0;
  } else {
    if (old_frequency.size() < static_cast<std::size_t>(haplotype_count))
      clear_frequency_array(old_frequency, haplotype_count, "Frequency array for old step");
    if (spare.size() < static_cast<std::size_t>(haplotype_count))
      clear_frequency_array(spare, haplotype_count, "Frequency array for new step");
    // current: the estimate the step was taken from; next: that step, whose likelihood comes next.
    std::vector<double>* current = &new_frequency;
    std::vector<double>* next = &old_frequency;
    std::vector<double>* free_array = &spare;
    pass_likelihood first, second;
    pass_likelihood* before = &first;  // the likelihood of `current`
    pass_likelihood* after = &second;  // the likelihood of `next`, once its pass is made
    pass(current->data(), next->data(), *before);
    if (run) run->initial_likelihood = pass_likelihood_value(*before, *items);
    commit();
    for (;;) {
      pass(next->data(), free_array->data(), *after);
      iteration++;
      if (run && settings.trace) {
        run->trace.push_back(EM_trace_step(pass_likelihood_value(*after, *items),
                                           pass_likelihood_value(*before, *items), haplotype_count, next->data(),
                                           current->data()));
      }
      const bool going_on = !pass_converged(*before, *after, *items, eps);
      std::swap(before, after);
      if (!going_on) break;
      // The step just computed becomes the next estimate, with its parameters.
      commit();
      std::vector<double>* previous = current;
      current = next;
      next = free_array;
      free_array = previous;
    }
    L0 = pass_likelihood_value(*before, *items);
    // Hand the last estimate back through the new reference and the one before through the old.
    std::vector<double> last = std::move(*next);
    std::vector<double> earlier = std::move(*current);
    std::vector<double> unused = std::move(*free_array);
    new_frequency = std::move(last);
    old_frequency = std::move(earlier);
    spare = std::move(unused);
  }
  if (run) run->iterations = iteration;
  return L0;
}
