// EM of haplotype frequencies jointly with a normal quantitative-trait model.
//
// The trait of a subject whose diplotype is of class k is normal with the class mean and a standard
// deviation common to all classes. Subjects with a trait value are visited one by one, each with
// its own value; the packed genotypes of subjects without one enter with the frequency-only
// probability, weighted by their number of subjects.
#include "association/emq.h"

#include <cmath>
#include <cstdio>

#include "association/emp.h"
#include "run/handler.h"

namespace {
bool has_trait_value(const subject_data& subject) { return subject.phenotype >= 0 && subject.packed_index >= 0; }

// Densities of a value under the three class means. Class 2 exists only under the genotype mode.
// A constant trait is a point mass shared by every class: each class gets the factor 1.
void class_density(const estimate_set& set, double x, bool constant, double d[3]) {
  const bool third = set.model == 3;
  if (constant) {
    d[0] = 1.0;
    d[1] = 1.0;
    d[2] = third ? 1.0 : 0.0;
    return;
  }
  d[0] = normal_distribution(x, set.qtl.mean[0], set.qtl.sigma);
  d[1] = normal_distribution(x, set.qtl.mean[1], set.qtl.sigma);
  d[2] = third ? normal_distribution(x, set.qtl.mean[2], set.qtl.sigma) : 0.0;
}

// Probability of a pair list, each pair weighted by the factor of its class: a heterozygous pair
// carries the factor 2 of its two phases, a homozygous pair does not.
double weighted_probability(const packed_genotype& genotype, const double* d, const double* f) {
  const haplotype_pair* pair = genotype.diplotypes;
  const diplotype_class_entry* entry = genotype.classes;
  double probability = 0.0;
  for (int i = 0; i < genotype.diplotype_count; i++) {
    const std::uint32_t a = pair[i].first;
    const std::uint32_t b = pair[i].second;
    const double w = (a == b) ? f[a] * f[a] : 2.0 * f[a] * f[b];
    probability += w * d[entry[i].diplotype_class];
  }
  return probability;
}

// Frequency-only probability of a packed genotype (subjects without a trait value).
double frequency_probability(const packed_genotype& genotype, const double* f) {
  const haplotype_pair* pair = genotype.diplotypes;
  double probability = 0.0;
  for (int i = 0; i < genotype.diplotype_count; i++) {
    const std::uint32_t a = pair[i].first;
    const std::uint32_t b = pair[i].second;
    probability += (a == b) ? f[a] * f[a] : 2.0 * f[a] * f[b];
  }
  return probability;
}

// The likelihood of the sample; per-subject values go to `per_subject` when it is given.
double QTL_likelihood(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                      double* per_subject) {
  const bool constant = QTL_trait_is_constant(data) != 0;
  const double* f = frequency.data();
  double likelihood = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (subject.phenotype < 0) continue;
    if (subject.packed_index < 0) {
      if (per_subject) per_subject[s] = 0.0;
      continue;
    }
    double d[3];
    class_density(set, subject.QTL_value, constant, d);
    const double L = std::log10(weighted_probability(set.genotype[subject.packed_index], d, f));
    if (per_subject) per_subject[s] = L;
    likelihood += L;
  }
  if (data.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
      likelihood += genotype.subject_count * std::log10(frequency_probability(genotype, f));
    }
  }
  return likelihood;
}
}  // namespace

int QTL_trait_is_constant(const genotype_data& data) {
  bool seen = false;
  double first = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (!has_trait_value(subject)) continue;
    if (!seen) {
      first = subject.QTL_value;
      seen = true;
    } else if (subject.QTL_value != first) {
      return 0;
    }
  }
  return 1;
}

double normal_distribution(double x, double mean, double sigma) {
  const double deviation = x - mean;
  return std::exp(-(deviation * deviation) / (2.0 * sigma * sigma)) / (std::sqrt(6.283185307179586) * sigma);
}

// Starting values over every subject of the file, whatever its phenotype or packed_index: the
// common average and the population standard deviation. The class standard deviations are left
// to the first step.
int init_QTL_parameter(estimate_set& set, const genotype_data& data) {
  const int n = data.subject_count;
  double sum = 0.0;
  double square_sum = 0.0;
  for (int s = 0; s < n; s++) {
    const double x = data.subject[s].QTL_value;
    sum += x;
    square_sum += x * x;
  }
  const double average = sum / n;
  for (int k = 0; k < 3; k++) set.qtl.mean[k] = average;
  if (QTL_trait_is_constant(data)) {
    set.qtl.sigma = 0.0;
    return 1;
  }
  set.qtl.sigma = std::sqrt(square_sum / n - average * average);
  return 0;
}

double Total_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                 const std::vector<double>& frequency) {
  return QTL_likelihood(set, data, frequency, nullptr);
}

double Subject_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                   const std::vector<double>& frequency, std::vector<double>& likelihood) {
  if (likelihood.size() < static_cast<std::size_t>(data.subject_count))
    mem_realloc(likelihood, data.subject_count, "Array for likelihood of each subject");
  return QTL_likelihood(set, data, frequency, likelihood.data());
}

// One step. Because a subject's density of class k is one number for all its pairs, the class
// weight r = V[k] / W[k] is the share of the subject's pair weight f[a] f[b] lying in class k: the
// trait value moves the frequencies but not the class weights of the parameter update. The
// deviations of the update are taken from the means in force before the step.
int Pop_frequency_with_QTL(estimate_set& set, const genotype_data& data, const std::vector<double>& current,
                           std::vector<double>& next, std::vector<double>& work) {
  const int H = set.haplotype_count;
  const double* f = current.data();
  const bool constant = QTL_trait_is_constant(data) != 0;
  clear_frequency_array(next, H, "Frequency array for new step");
  clear_frequency_array(work, H, "Frequency array for each subject");
  double A[3] = {0.0, 0.0, 0.0};
  double B[3] = {0.0, 0.0, 0.0};
  double C[3] = {0.0, 0.0, 0.0};
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (!has_trait_value(subject)) continue;
    const double x = subject.QTL_value;
    double d[3];
    class_density(set, x, constant, d);
    const packed_genotype& genotype = set.genotype[subject.packed_index];
    const haplotype_pair* pair = genotype.diplotypes;
    const diplotype_class_entry* entry = genotype.classes;
    double V[3] = {0.0, 0.0, 0.0};
    double W[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < genotype.diplotype_count; i++) {
      const std::uint32_t a = pair[i].first;
      const std::uint32_t b = pair[i].second;
      const int c = entry[i].diplotype_class;
      const double v = f[a] * f[b];
      const double weight = v * d[c];
      work[a] += weight;
      work[b] += weight;
      for (int k = 0; k < 3; k++) W[k] += v * d[k];
      V[c] += weight;
    }
    for (int k = 0; k < 3; k++) {
      if (W[k] == 0.0) continue;
      const double r = V[k] / W[k];
      const double deviation = x - set.qtl.mean[k];
      A[k] += r;
      B[k] += r * x;
      C[k] += r * (deviation * deviation);
    }
    add_expected_haplotype_counts(genotype.diplotype_count, pair, 1.0, work, next, H);
  }
  if (data.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
      const haplotype_pair* pair = genotype.diplotypes;
      for (int i = 0; i < genotype.diplotype_count; i++) {
        const double p = f[pair[i].first] * f[pair[i].second];
        work[pair[i].first] += p;
        work[pair[i].second] += p;
      }
      add_expected_haplotype_counts(genotype.diplotype_count, pair, genotype.subject_count, work, next, H);
    }
  }
  for (int k = 0; k < 3; k++) {
    set.class_count[k][0] = A[k];
    if (A[k] == 0.0) {
      set.qtl.mean[k] = 0.0;
      set.qtl.class_sigma[k] = 0.0;
    } else {
      set.qtl.mean[k] = B[k] / A[k];
      set.qtl.class_sigma[k] = constant ? 0.0 : std::sqrt(C[k] / A[k]);
    }
  }
  // A constant trait has no spread; what C holds then is rounding of the means.
  set.qtl.sigma = constant ? 0.0 : std::sqrt((C[0] + C[1] + C[2]) * set.inverse_phenotyped);
  for (int h = 0; h < H; h++) next[h] *= set.inverse_subjects;
  return 0;
}

// The caller has put the starting frequencies into new_frequency; the trait parameters restart
// from the sample at every call.
double EM_iteration_with_QTL(estimate_set& set, option_data& option, const genotype_data& data,
                             std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                             std::vector<double>& work, int report) {
  init_QTL_parameter(set, data);
  const double L0 = Total_likelihood_with_QTL(set, data, new_frequency);
  return iterate_trait_EM(
      option, set.haplotype_count, old_frequency, new_frequency, L0, report,
      [&](const std::vector<double>& current, std::vector<double>& next) {
        Pop_frequency_with_QTL(set, data, current, next, work);
      },
      [&](const std::vector<double>& frequency) { return Total_likelihood_with_QTL(set, data, frequency); });
}

// The set's sigma is 0 exactly when the EM met a constant trait; the value then carries no
// information and the weights are those of the pair frequencies alone.
double diplotype_probability_with_QTL(int count, const haplotype_pair* pairs, const diplotype_class_entry* classes,
                                      double value, const estimate_set& set, const std::vector<double>& frequency,
                                      double* probability) {
  if (count < 1) return 0.0;
  const double* f = frequency.data();
  double d[3];
  class_density(set, value, !(set.qtl.sigma > 0.0), d);
  double total = 0.0;
  for (int i = 0; i < count; i++) {
    probability[i] = f[pairs[i].first] * f[pairs[i].second] * d[classes[i].diplotype_class];
    total += probability[i];
  }
  for (int i = 0; i < count; i++) probability[i] /= total;
  return total;
}

double noLD_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                const std::vector<double>& frequency, int report) {
  const double likelihood = Total_likelihood_with_QTL(set, data, frequency);
  if (report) std::printf("log10 likelihood assuming no linkage disequilibrium = %13.6e\n", likelihood);
  return likelihood;
}
