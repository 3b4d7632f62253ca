// EM of haplotype frequencies jointly with penetrances.
//
// The probability of a packed genotype sums, over its candidate diplotypes, the Hardy-Weinberg
// probability of the pair times the probability of the phenotype given the pair's class: the
// penetrance of the class for affected subjects, its complement for unaffected ones, and 1 for
// subjects of unknown phenotype, who thus inform the frequencies and not the penetrances.
#include "association/emp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "run/handler.h"

const double dummy_penetrance[3] = {1.0, 1.0, 1.0};

namespace {
// Distinct haplotype indices of one genotype's pairs, in ascending order. The list grows to the
// largest genotype met and is then reused, so warm EM steps allocate nothing.
std::vector<std::uint32_t> distinct_haplotype;

int list_distinct_haplotypes(int count, const haplotype_pair* pairs) {
  const std::size_t needed = 2 * static_cast<std::size_t>(count);
  if (distinct_haplotype.size() < needed) mem_realloc(distinct_haplotype, needed, "Array for haplotype index");
  std::uint32_t* index = distinct_haplotype.data();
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

// P(g): a heterozygous pair carries the factor 2 of its two phases, a homozygous pair does not.
double genotype_probability(const packed_genotype& genotype, const double* factor, const double* f) {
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
}  // namespace

void add_expected_haplotype_counts(int count, const haplotype_pair* pairs, double weight, std::vector<double>& work,
                                   std::vector<double>& next, int haplotype_count) {
  const int n = list_distinct_haplotypes(count, pairs);
  const std::uint32_t* index = distinct_haplotype.data();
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

void clear_frequency_array(std::vector<double>& frequency, int n, const char* name) {
  if (frequency.size() < static_cast<std::size_t>(n)) mem_realloc(frequency, n, name);
  std::fill(frequency.begin(), frequency.begin() + n, 0.0);
}

double Total_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency) {
  const double* f = frequency.data();
  double likelihood = 0.0;
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    const double P = genotype_probability(genotype, phenotype_factor(set, genotype.phenotype), f);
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
    likelihood[g] = std::log10(genotype_probability(genotype, phenotype_factor(set, genotype.phenotype), f));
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
    add_expected_haplotype_counts(genotype.diplotype_count, pair, genotype.subject_count, work, next, H);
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

// The caller has put the starting frequencies into new_frequency; the penetrances restart from
// the options at every call, so two calls from the same frequencies give the same result.
double EM_iteration_with_penetrance(estimate_set& set, option_data& option, std::vector<double>& old_frequency,
                                    std::vector<double>& new_frequency, std::vector<double>& work, int report) {
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = option.initial_penetrance[k];
    set.non_penetrance[k] = 1.0 - option.initial_penetrance[k];
  }
  const double L0 = Total_likelihood_with_penetrance(set, new_frequency);
  return iterate_trait_EM(
      option, set.haplotype_count, old_frequency, new_frequency, L0, report,
      [&](const std::vector<double>& current, std::vector<double>& next) {
        Pop_frequency_with_penetrance(set, current, next, work);
      },
      [&](const std::vector<double>& frequency) { return Total_likelihood_with_penetrance(set, frequency); });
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

double noLD_likelihood_with_penetrance(const estimate_set& set, const std::vector<double>& frequency, int report) {
  const double likelihood = Total_likelihood_with_penetrance(set, frequency);
  if (report) std::printf("log10 likelihood assuming no linkage disequilibrium = %13.6e\n", likelihood);
  return likelihood;
}
