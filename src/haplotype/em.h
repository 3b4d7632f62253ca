// EM for haplotype frequencies and the likelihoods of the frequency-only model.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "haplotype/select.h"
#include "core/option.h"

// What one EM run did, for its report: the likelihood it started from, its iterations and, when
// the settings ask for traces, the figures of every iteration.
struct em_trace_step {
  double L1 = 0.0;              // log10 likelihood after the step
  double L0 = 0.0;              // log10 likelihood before it
  double largest_change = 0.0;  // largest change of a frequency
  double total_change = 0.0;    // summed change of the frequencies
};
struct em_run {
  double initial_likelihood = 0.0;
  int iterations = 0;
  std::vector<em_trace_step> trace;
};

// Runs the EM from the initialisation of settings.initialize; on return new_frequency holds the
// final estimate and old_frequency the one before. Returns the final log10 likelihood; run, when
// given, receives what the report shows of the run.
double EM_iteration(const estimate_set& set, const em_settings& settings, std::vector<double>& old_frequency,
                    std::vector<double>& new_frequency, std::vector<double>& work, em_run* run = nullptr);
// The same EM from the start already held in new_frequency (one value per possible haplotype)
// instead of the initialisation of settings.initialize.
double EM_iteration_from_start(const estimate_set& set, const em_settings& settings,
                               std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                               std::vector<double>& work, em_run* run = nullptr);
int Init_frequency(const estimate_set& set, std::vector<double>& frequency, int method);
double Total_likelihood(const estimate_set& set, const std::vector<double>& frequency);
double Subject_likelihood(const estimate_set& set, const std::vector<double>& frequency,
                          std::vector<double>& likelihood);
int Pop_frequency(const estimate_set& set, const std::vector<double>& current,
                  std::vector<double>& next, std::vector<double>& work);
// The passes of EM_iteration over a given sequence of frequency arrays: for each array in turn, the
// EM step from it (into steps) and its log10 likelihood (returned), computed as the EM computes
// them, shortening its lists once many frequencies are zero or negligible. pruned_passes receives
// the number of passes made on shortened lists. For checking that the shortened lists give the
// bits of the full ones, whatever the frequencies do.
std::vector<double> EM_passes(const estimate_set& set, const std::vector<std::vector<double>>& frequencies,
                              std::vector<std::vector<double>>& steps, int* pruned_passes);
double diplotype_probability(int count, const haplotype_pair* pairs,
                             const std::vector<double>& frequency, double* probability);

// Relative size of the rounding noise of a log10 likelihood. When the convergence criterion is
// finer than the noise (a criterion of 0 or below, or one so small that 1 + it rounds to 1),
// successive likelihoods can keep differing in their last bits forever; they are then taken as
// equal once they agree to this precision. Any criterion above noise level is never affected.
constexpr double kLikelihoodRounding = 1e-13;

// Whether the EM stops after a step from likelihood L0 to L1: their difference is at most eps (a
// difference that is not a number is not greater than eps either), or both agree to rounding.
inline bool EM_converged(double L0, double L1, double eps) {
  const double difference = std::fabs(L1 - L0);
  if (!(difference > eps)) return true;
  return std::isfinite(L1) && difference <= kLikelihoodRounding * std::fabs(L1);
}

// x[k] = count x x[k] / S for k < n: the EM step's share of a genotype's haplotypes, divided
// two at a time (a vector division rounds each element exactly as the scalar one does).
inline void scale_by_quotient(double* x, int n, double count, double S) {
  typedef double pair_of_doubles __attribute__((vector_size(16), aligned(8)));
  const pair_of_doubles c = {count, count};
  const pair_of_doubles s = {S, S};
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    pair_of_doubles v;
    std::memcpy(&v, x + k, sizeof v);
    v = v * c / s;
    std::memcpy(x + k, &v, sizeof v);
  }
  for (; k < n; k++) x[k] = count * x[k] / S;
}

// ---- Deciding convergence without logarithms ----
//
// An EM only asks whether two successive log10 likelihoods differ by at most eps. Each is a
// weighted sum of the log10 of probabilities; from the probabilities of both passes the
// difference can be bounded without a logarithm. Whenever the bounds leave the answer open, the
// caller forms the exact sums, so it stops at the same iteration as the exact comparison. The
// bounds allow libm's log10 an error of many units in the last place (glibc documents at most 2).

constexpr double kTwoRoundingUnits = 0x1p-52;
constexpr double kInverseLn10 = 0.43429448190325182765;

// An upper bound of |log10 x| from the exponent of x (x > 0, finite): x lies in [2^e, 2^(e+1)).
inline double log10_magnitude_bound(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int field = static_cast<int>(bits >> 52 & 0x7ff);
  const int e = field == 0 ? -1075 : field - 1023;
  return 0.302 * (std::abs(e) + 1);
}

enum class convergence_decision { no, yes, open };

// Whether EM_converged(L0, L1, eps) holds for the exact log10 likelihoods L0 = sum over `count`
// items of weight[i] x log10(P0[i]) and L1 (the same of P1), each formed in `terms` running
// additions: yes or no when bounds settle it, open otherwise.
convergence_decision converged_without_logs(int count, const double* weight, const double* P0, const double* P1,
                                            int terms, double eps);

// The log10 likelihood of one pass of an EM: the sum over the pass's items (packed genotypes,
// subjects) of weight x log10(P), in item order, from the probability P of each item. The
// pass leaves the probabilities and the sum is formed only when it is needed; a pass written
// plainly gives the sum itself.
struct pass_likelihood {
  std::vector<double> P;  // per item, when has_P
  bool has_P = false;
  bool known = false;     // value holds the sum
  double value = 0.0;
};

// The items of the passes of one EM: their weights (numbers of subjects).
struct likelihood_items {
  std::vector<double> weight;
};

// The sum of a pass likelihood, formed once: each item adds weight x log10(P) in item order, as the
// likelihood written plainly adds them.
inline double pass_likelihood_value(pass_likelihood& L, const likelihood_items& items) {
  if (!L.known) {
    const double* weight = items.weight.data();
    const double* P = L.P.data();
    double likelihood = 0.0;
    for (std::size_t i = 0; i < items.weight.size(); i++) likelihood += weight[i] * std::log10(P[i]);
    L.value = likelihood;
    L.known = true;
  }
  return L.value;
}

// Whether the EM stops between passes L0 and L1, as EM_converged decides on their sums: from the
// probabilities without logarithms when the bounds settle it, from the sums otherwise.
inline bool pass_converged(pass_likelihood& L0, pass_likelihood& L1, const likelihood_items& items, double eps) {
  if (L0.has_P && L1.has_P) {
    const int count = static_cast<int>(items.weight.size());
    const convergence_decision decision =
        converged_without_logs(count, items.weight.data(), L0.P.data(), L1.P.data(), count, eps);
    if (decision != convergence_decision::open) return decision == convergence_decision::yes;
  }
  return EM_converged(pass_likelihood_value(L0, items), pass_likelihood_value(L1, items), eps);
}

// The figures of one iteration for the trace: the two likelihoods and the largest and summed
// change of the H frequencies from `before` to `after`.
inline em_trace_step EM_trace_step(double L1, double L0, int H, const double* after, const double* before) {
  em_trace_step step;
  step.L1 = L1;
  step.L0 = L0;
  for (int h = 0; h < H; h++) {
    const double change = std::fabs(after[h] - before[h]);
    if (change > step.largest_change) step.largest_change = change;
    step.total_change += change;
  }
  return step;
}

// The iteration of EM_iteration, from the start already in new_frequency, over data that the
// caller walks: pass(current, next, L) leaves in L the log10 likelihood of `current` and writes
// the EM step from it into `next` (one visit of the pairs gives both); likelihood(frequency)
// returns the log10 likelihood alone; `items` are the items of the passes' likelihoods. The EM
// stops when two successive log10 likelihoods differ by at most settings.eps; with eps of 100 or
// more it takes no step. Since every pass also takes the next step, the step after the last
// iteration is computed and dropped, into `spare`. All three arrays hold H elements. On return
// new_frequency holds the final estimate and old_frequency the one before. Returns the final
// log10 likelihood.
template <class Pass, class Likelihood>
double iterate_EM(const em_settings& settings, int H, std::vector<double>& old_frequency,
                  std::vector<double>& new_frequency, std::vector<double>& spare, em_run* run, Pass pass,
                  Likelihood likelihood_of, likelihood_items* items) {
  const double eps = settings.eps;
  if (!settings.takes_steps) {
    const double L = likelihood_of(new_frequency.data());
    if (run) {
      run->initial_likelihood = L;
      run->iterations = 0;
    }
    return L;
  }
  pass_likelihood first, second;
  pass_likelihood* before = &first;  // the likelihood of new_frequency
  pass_likelihood* after = &second;  // the likelihood of old_frequency, once its pass is made
  pass(new_frequency.data(), old_frequency.data(), *before);
  if (run) run->initial_likelihood = pass_likelihood_value(*before, *items);

  int iteration = 0;
  const bool trace = run && settings.trace;
  for (;;) {
    // old_frequency holds the step just taken from new_frequency; `after` becomes its likelihood.
    pass(old_frequency.data(), spare.data(), *after);
    iteration++;
    if (trace) {
      run->trace.push_back(EM_trace_step(pass_likelihood_value(*after, *items),
                                         pass_likelihood_value(*before, *items), H, old_frequency.data(),
                                         new_frequency.data()));
    }
    // The step just taken becomes the current estimate.
    std::swap(old_frequency, new_frequency);
    const bool stop = pass_converged(*before, *after, *items, eps);
    std::swap(before, after);
    if (stop) break;
    // The step from the new current estimate is already in `spare`.
    std::swap(old_frequency, spare);
  }
  if (run) run->iterations = iteration;
  return pass_likelihood_value(*before, *items);
}
