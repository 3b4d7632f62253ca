// Straightforward versions of the two trait EMs (with penetrance, with QTL), written the plain way:
// the work array cleared over every possible haplotype for each genotype or subject, S summed over
// every haplotype in index order, the likelihood in a pass of its own after each step, the three
// normal densities of every subject computed in the likelihood and again in the step. The fast
// code must give the same bits: the regression tests compare the two.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "option_adapters.h"
#include "haplotype/em.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

namespace straightforward {

// ---- Case-control ----

inline const double* penetrance_factor(const estimate_set& set, int phenotype) {
  // Phenotype 1 weighs each pair by its class's penetrance and phenotype 0 by one minus it; any
  // other code gets this factor of 1 for every class, so its pairs count by frequency alone.
  static const double one[3] = {1.0, 1.0, 1.0};
  if (phenotype == 1) return set.penetrance;
  if (phenotype == 0) return set.non_penetrance;
  return one;
}

// Sums, over packed genotypes, subject_count times log10 of P, where P adds each pair's
// Hardy-Weinberg weight times its class factor; a P of zero gives minus infinity.
inline double penetrance_likelihood(const estimate_set& set, const std::vector<double>& f) {
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const double* v = penetrance_factor(set, genotype.phenotype);
    double P = 0.0;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      // A pair of two different haplotypes weighs 2·f[a]·f[b]; with f of 0.3 and 0.2 that is 0.12,
      // while a pair of one haplotype twice weighs f[a]², here 0.09 for 0.3.
      const double w = a == b ? f[a] * f[a] : 2.0 * f[a] * f[b];
      P += w * v[genotype.classes[i].diplotype_class];
    }
    likelihood += genotype.subject_count * std::log10(P);
  }
  return likelihood;
}

inline void penetrance_step(estimate_set& set, const std::vector<double>& f, std::vector<double>& next) {
  const int H = set.haplotype_count;
  next.assign(H, 0.0);
  std::vector<double> work(H);
  double T[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const double* v = penetrance_factor(set, genotype.phenotype);
    // Every entry is cleared, not just the ones the previous genotype touched, since work is
    // reused across genotypes.
    for (int h = 0; h < H; h++) work[h] = 0.0;
    double G[3] = {0, 0, 0};
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      const int c = genotype.classes[i].diplotype_class;
      const double p = f[a] * f[b] * v[c];
      // Both haplotypes of the pair are credited, so a pair of one haplotype adds 2p to it and S
      // is twice the genotype's total; for a single pair (a, b) with a ≠ b, a and b each get
      // subject_count/2.
      work[a] += p;
      work[b] += p;
      G[c] += p;
    }
    double S = 0.0;
    // S is summed in index order over all H entries, because the order of the additions decides
    // the bits that are compared.
    for (int h = 0; h < H; h++) S += work[h];
    for (int h = 0; h < H; h++) next[h] += genotype.subject_count * work[h] / S;
    // Only phenotypes 0 and 1 enter T, which holds the expected number of unaffected (column 0)
    // and affected (column 1) subjects in each class.
    if (genotype.phenotype == 0 || genotype.phenotype == 1) {
      const double Z = G[0] + G[1] + G[2];
      for (int k = 0; k < 3; k++) T[k][genotype.phenotype] += genotype.subject_count * G[k] / Z;
    }
  }
  for (int k = 0; k < 3; k++) {
    set.class_count[k][0] = T[k][0];
    set.class_count[k][1] = T[k][1];
    const double n = T[k][0] + T[k][1];
    // A class's penetrance is its affected share of its expected count: T[k] of {3, 1} gives 0.25;
    // a class with no expected subjects gets 0.
    set.penetrance[k] = n == 0.0 ? 0.0 : T[k][1] / n;
    set.non_penetrance[k] = 1.0 - set.penetrance[k];
  }
  // The summed shares become frequencies only after every genotype has been added.
  for (int h = 0; h < H; h++) next[h] *= set.inverse_subjects;
}

// ---- Quantitative trait ----

inline bool constant_trait(const estimate_set& set, const genotype_data& data) {
  // Returns true when every subject the fit uses has the same value, and also when there is none.
  bool seen = false;
  double first = 0.0;
  for (int i = 0; i < data.subject_count; i++) {
    const subject_data& s = data.subject[i];
    // Subjects without a trait value (phenotype below 0) or without a packed genotype (entry below
    // 0) are left out here and in every pass below.
    if (s.phenotype < 0 || set.subject_entry[i] < 0) continue;
    if (!seen) {
      first = s.QTL_value;
      seen = true;
    } else if (s.QTL_value != first) {
      return false;
    }
  }
  return true;
}

inline double normal(double x, double m, double s) {
  // The constant is 2π; the caller passes the value already shifted by the origin.
  return std::exp(-((x - m) * (x - m)) / (2.0 * s * s)) / (std::sqrt(6.283185307179586) * s);
}

// The three densities of a value; a constant trait is a point mass every class shares.
inline void densities(const estimate_set& set, double x, bool constant, double d[3]) {
  // Only model 3 gives the third class a density; otherwise class 2 has density 0 and drops out of
  // the step.
  const bool third = set.model == 3;
  for (int k = 0; k < 3; k++) {
    if (k == 2 && !third) {
      d[k] = 0.0;
    } else {
      d[k] = constant ? 1.0 : normal(x - set.qtl.origin, set.qtl.mean[k], set.qtl.sigma);
    }
  }
}

// The centre of the values the fit uses, in two passes: the average, the mean deviation from it
// (the centre is their sum) and the sum of squared deviations from the centre.
inline void centre_of_values(const estimate_set& set, const genotype_data& data, double& average,
                             double& deviation_mean, double& square, int& n) {
  double sum = 0.0;
  n = 0;
  for (int i = 0; i < data.subject_count; i++) {
    if (data.subject[i].phenotype < 0 || set.subject_entry[i] < 0) continue;
    sum += data.subject[i].QTL_value;
    n++;
  }
  average = deviation_mean = square = 0.0;
  // With no usable subject all three results stay 0.
  if (n == 0) return;
  average = sum / n;
  double deviations = 0.0, squares = 0.0;
  for (int i = 0; i < data.subject_count; i++) {
    if (data.subject[i].phenotype < 0 || set.subject_entry[i] < 0) continue;
    const double d = data.subject[i].QTL_value - average;
    deviations += d;
    squares += d * d;
  }
  deviation_mean = deviations / n;
  // Subtracting deviations²/n makes square the sum of squared deviations from average plus
  // deviation_mean: values 1, 2, 3 give average 2, deviations 0 and square 2.
  square = squares - deviations * deviations / n;
}

// The means are held from an origin: 0, or the average when the values lie more than 1024
// standard deviations from zero.
inline void init_QTL(estimate_set& set, const genotype_data& data) {
  double average, deviation_mean, square;
  int n;
  centre_of_values(set, data, average, deviation_mean, square, n);
  const bool constant = constant_trait(set, data);
  // Sigma is the root of the mean squared deviation over the n subjects used.
  const double sigma = std::sqrt(std::fmax(square, 0.0) / n);
  // Values near 1e6 with a spread of 1 take the average as origin, so the means start near zero.
  set.qtl.origin = !constant && std::fabs(average) > 1024.0 * sigma ? average : 0.0;
  // All three class means start at the same centre, measured from the origin.
  for (int k = 0; k < 3; k++) set.qtl.mean[k] = (average - set.qtl.origin) + deviation_mean;
  set.qtl.sigma = constant ? 0.0 : sigma;
}

// Phenotyped subjects enter one by one with their own densities; genotypes without a phenotype
// then enter once each, weighted by subject_count, with pair frequencies alone.
inline double QTL_likelihood(const estimate_set& set, const genotype_data& data, const std::vector<double>& f) {
  const bool constant = constant_trait(set, data);
  double likelihood = 0.0;
  for (int j = 0; j < data.subject_count; j++) {
    const subject_data& s = data.subject[j];
    if (s.phenotype < 0 || set.subject_entry[j] < 0) continue;
    double d[3];
    densities(set, s.QTL_value, constant, d);
    const packed_genotype& genotype = set.genotype[set.subject_entry[j]];
    double L = 0.0;
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      L += (a == b ? f[a] * f[a] : 2.0 * f[a] * f[b]) * d[genotype.classes[i].diplotype_class];
    }
    likelihood += std::log10(L);
  }
  if (set.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
      double P = 0.0;
      for (int i = 0; i < genotype.diplotype_count; i++) {
        const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
        P += a == b ? f[a] * f[a] : 2.0 * f[a] * f[b];
      }
      likelihood += genotype.subject_count * std::log10(P);
    }
  }
  return likelihood;
}

inline void QTL_step(estimate_set& set, const genotype_data& data, const std::vector<double>& f,
                     std::vector<double>& next) {
  const int H = set.haplotype_count;
  const bool constant = constant_trait(set, data);
  next.assign(H, 0.0);
  std::vector<double> work(H);
  double A[3] = {0, 0, 0}, B[3] = {0, 0, 0}, C[3] = {0, 0, 0};
  for (int j = 0; j < data.subject_count; j++) {
    const subject_data& s = data.subject[j];
    if (s.phenotype < 0 || set.subject_entry[j] < 0) continue;
    const double x = s.QTL_value - set.qtl.origin;
    double d[3];
    densities(set, s.QTL_value, constant, d);
    const packed_genotype& genotype = set.genotype[set.subject_entry[j]];
    for (int h = 0; h < H; h++) work[h] = 0.0;
    double V[3] = {0, 0, 0}, W[3] = {0, 0, 0};
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = genotype.diplotypes[i].first, b = genotype.diplotypes[i].second;
      const int c = genotype.classes[i].diplotype_class;
      const double v = f[a] * f[b];
      work[a] += v * d[c];
      work[b] += v * d[c];
      // W[k] is the weight the subject would have if all its pairs were in class k, and V[c] the
      // weight of the pairs actually in class c, so V[k]/W[k] is the frequency share of the pairs
      // in class k.
      for (int k = 0; k < 3; k++) W[k] += v * d[k];
      V[c] += v * d[c];
    }
    for (int k = 0; k < 3; k++) {
      // A class whose density is 0 for this value (class 2 outside model 3, or a density that
      // underflows) contributes nothing, which avoids 0/0.
      if (W[k] == 0.0) continue;
      const double r = V[k] / W[k];
      A[k] += r;
      B[k] += r * x;
      // Deviations are taken from the means of the previous step, before they are replaced below.
      C[k] += r * ((x - set.qtl.mean[k]) * (x - set.qtl.mean[k]));
    }
    double S = 0.0;
    for (int h = 0; h < H; h++) S += work[h];
    // Each phenotyped subject adds a total share of 1, as it is visited on its own.
    for (int h = 0; h < H; h++) next[h] += 1.0 * work[h] / S;
  }
  // Subjects without a trait value still inform the frequencies, by genotype and subject_count,
  // but not the means or sigmas.
  if (set.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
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
  }
  for (int k = 0; k < 3; k++) {
    set.class_count[k][0] = A[k];
    // The new mean is the share-weighted average of the shifted values; a class with no share gets
    // 0.
    set.qtl.mean[k] = A[k] == 0.0 ? 0.0 : B[k] / A[k];
    set.qtl.class_sigma[k] = A[k] == 0.0 || constant ? 0.0 : std::sqrt(C[k] / A[k]);
  }
  // The pooled sigma uses the deviations from all classes, scaled by inverse_phenotyped; a
  // constant trait keeps 0.
  set.qtl.sigma = constant ? 0.0 : std::sqrt((C[0] + C[1] + C[2]) * set.inverse_phenotyped);
  // Frequencies are scaled by inverse_subjects, counting subjects with and without trait values.
  for (int h = 0; h < H; h++) next[h] *= set.inverse_subjects;
}

// ---- The iteration ----

// From the starting frequencies in new_frequency: step, likelihood of the step, the trace lines
// appended to `text` when report and extra_message are set, until two likelihoods differ by at most
// eps. On return new_frequency holds the last estimate and old_frequency the one before.
template <class Step, class Likelihood>
double trait_em(const option_data& option, int H, std::vector<double>& old_frequency,
                std::vector<double>& new_frequency, int report, std::string& text, Step step,
                Likelihood likelihood) {
  char line[600];
  // A criterion of 1.00001 gives eps of about 4.3e-6; 1e100 gives eps of 100, which skips the loop
  // so no step runs and old_frequency is left as it was.
  const double eps = std::log10(option.EM_iteration_criteria);
  double L0 = likelihood(new_frequency);
  if (report) {
    // These trace lines must match, character for character, what the fast code prints, as the
    // test compares the two texts.
    std::snprintf(line, sizeof line, "Initial log10 likelihood                            = %13.6e\n", L0);
    text += line;
  }
  int iteration = 0;
  if (!(eps >= 100.0)) {
    for (;;) {
      // The step reads new_frequency and writes old_frequency; the swap below puts the newest
      // estimate back in new_frequency.
      step(new_frequency, old_frequency);
      const double L1 = likelihood(old_frequency);
      iteration++;
      if (report && option.extra_message) {
        double largest = 0.0, total = 0.0;
        for (int h = 0; h < H; h++) {
          // Changes compare the estimate just made with the one it came from.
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
      // The test runs after the swap and L0 takes L1 before the break, so the returned likelihood
      // belongs to new_frequency.
      const bool going_on = !EM_converged(L0, L1, eps);
      L0 = L1;
      if (!going_on) break;
    }
  }
  if (report) {
    std::snprintf(line, sizeof line, "Number of iterations to get results                 =  %d\n", iteration);
    text += line;
  }
  return L0;
}

inline double penetrance_em(estimate_set& set, const option_data& option, std::vector<double>& old_frequency,
                            std::vector<double>& new_frequency, int report, std::string& text) {
  // Penetrances are reset from the options before the first likelihood, which reads them.
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = option.initial_penetrance[k];
    set.non_penetrance[k] = 1.0 - option.initial_penetrance[k];
  }
  return trait_em(
      option, set.haplotype_count, old_frequency, new_frequency, report, text,
      [&](const std::vector<double>& f, std::vector<double>& next) { penetrance_step(set, f, next); },
      [&](const std::vector<double>& f) { return penetrance_likelihood(set, f); });
}

inline double QTL_em(estimate_set& set, const genotype_data& data, const option_data& option,
                     std::vector<double>& old_frequency, std::vector<double>& new_frequency, int report,
                     std::string& text) {
  // Origin, means and sigma must be set before trait_em computes the initial likelihood, which
  // uses them.
  init_QTL(set, data);
  return trait_em(
      option, set.haplotype_count, old_frequency, new_frequency, report, text,
      [&](const std::vector<double>& f, std::vector<double>& next) { QTL_step(set, data, f, next); },
      [&](const std::vector<double>& f) { return QTL_likelihood(set, data, f); });
}

}  // namespace straightforward
