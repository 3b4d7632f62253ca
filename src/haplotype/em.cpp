// EM for haplotype frequencies and the likelihoods of the frequency-only model.
//
// These functions read the diplotypes only through the packed genotypes' pointers, so they work
// unchanged on copies of a set (null hypothesis, bootstrap replicates) whose packed genotypes
// point into the tables of the set they were copied from.
#include "haplotype/em.h"

#include <cmath>
#include <cstdio>

#include "numeric/random.h"
#include "run/handler.h"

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

// Relative size of the rounding noise of a log10 likelihood. When the convergence criterion is
// finer than the noise (a criterion of 0 or below, or one so small that 1 + it rounds to 1),
// successive likelihoods can keep differing in their last bits forever; they are then taken as
// equal once they agree to this precision. Any criterion above noise level is never affected.
constexpr double kLikelihoodRounding = 1e-13;
}  // namespace

int Init_frequency(estimate_set& set, std::vector<double>& frequency, int method) {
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

int Pop_frequency(const estimate_set& set, const std::vector<double>& current, std::vector<double>& next,
                  std::vector<double>& work) {
  const int H = set.haplotype_count;
  if (static_cast<int>(next.size()) < H) mem_realloc(next, static_cast<std::size_t>(H), "Frequency array for new step");
  if (static_cast<int>(work.size()) < H) mem_realloc(work, static_cast<std::size_t>(H), "Frequency array for each subject");
  const double* f = current.data();
  double* out = next.data();
  double* w = work.data();
  for (int h = 0; h < H; h++) out[h] = 0.0;
  for (int h = 0; h < H; h++) w[h] = 0.0;

  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const haplotype_pair* pairs = genotype.diplotypes;
    // Each pair weighs f[a] f[b] (no factor 2), added to both of its haplotypes.
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = pairs[i].first;
      const std::uint32_t b = pairs[i].second;
      const double product = f[a] * f[b];
      w[a] += product;
      w[b] += product;
    }
    const double count = genotype.subject_count;
    const int* members = genotype.member_haplotypes;
    if (members != nullptr) {
      // Only the genotype's own haplotypes are non-zero: summing them in ascending index order
      // gives exactly the sum over every possible haplotype.
      const int m = genotype.member_count;
      double sum = 0.0;
      for (int k = 0; k < m; k++) sum += w[members[k]];
      if (sum > 0.0) {
        for (int k = 0; k < m; k++) {
          const int h = members[k];
          out[h] += count * w[h] / sum;
          w[h] = 0.0;
        }
        continue;
      }
    }
    // Scan of every possible haplotype (no member list, or a genotype of probability zero or
    // not a number, whose quotient then reaches every haplotype).
    double sum = 0.0;
    for (int h = 0; h < H; h++) sum += w[h];
    for (int h = 0; h < H; h++) {
      out[h] += count * w[h] / sum;
      w[h] = 0.0;
    }
  }
  const double inverse = set.inverse_subjects;
  for (int h = 0; h < H; h++) out[h] *= inverse;
  return 0;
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

double EM_iteration(estimate_set& set, option_data& option, std::vector<double>& old_frequency,
                    std::vector<double>& new_frequency, std::vector<double>& work, int report) {
  const int H = set.haplotype_count;
  ensure_size(old_frequency, H, "Frequency array for old step");
  ensure_size(new_frequency, H, "Frequency array for new step");
  ensure_size(work, H, "Frequency array for each subject");

  const double eps = std::log10(option.EM_iteration_criteria);
  Init_frequency(set, new_frequency, option.initialize);
  double L0 = Total_likelihood(set, new_frequency);
  if (report) std::printf("Initial log10 likelihood                            = %13.6e\n", L0);

  int iteration = 0;
  double likelihood = L0;
  if (!(eps >= 100.0)) {
    const bool trace = report && option.extra_message;
    for (;;) {
      Pop_frequency(set, new_frequency, old_frequency, work);
      const double L1 = Total_likelihood(set, old_frequency);
      iteration++;
      if (trace) {
        double largest = 0.0;
        double total = 0.0;
        for (int h = 0; h < H; h++) {
          const double change = std::fabs(old_frequency[h] - new_frequency[h]);
          if (change > largest) largest = change;
          total += change;
        }
        std::printf("Loop %5d : new log10 likelihood       = %10.3e\n", iteration, L1);
        std::printf("             old log10 likelihood       = %10.3e\n", L0);
        std::printf("             log10 difference (new-old) = %10.3e (criteria %e)\n", L1 - L0, eps);
        std::printf("             maximum frequency change   = %10.3e\n", largest);
        std::printf("             sum of frequency change    = %10.3e\n", total);
      }
      // The step just taken becomes the current estimate.
      std::swap(old_frequency, new_frequency);
      likelihood = L1;
      const double difference = std::fabs(L1 - L0);
      // A difference that is not a number is not greater than eps either, and ends the loop.
      if (!(difference > eps)) break;
      if (std::isfinite(L1) && difference <= kLikelihoodRounding * std::fabs(L1)) break;
      L0 = L1;
    }
  }
  if (report) std::printf("Number of iterations to get results                 =  %d\n", iteration);
  return likelihood;
}
