// EM of haplotype frequencies jointly with a normal quantitative-trait model.
//
// The trait of a subject whose diplotype is of class k is normal with the class mean and a standard
// deviation common to all classes. Subjects with a trait value are visited one by one, each with
// its own value; the packed genotypes of subjects without one enter with the frequency-only
// probability, weighted by their number of subjects.
#include "model/emq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "model/emp.h"
#include "core/handler.h"

namespace {
// A subject used by the fit that carries a trait value.
bool has_trait_value(const estimate_set& set, const genotype_data& data, int s) {
  return data.subject[s].phenotype >= 0 && set.subject_entry[s] >= 0;
}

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
  const double deviation = x - set.qtl.origin;
  d[0] = normal_distribution(deviation, set.qtl.mean[0], set.qtl.sigma);
  d[1] = normal_distribution(deviation, set.qtl.mean[1], set.qtl.sigma);
  d[2] = third ? normal_distribution(deviation, set.qtl.mean[2], set.qtl.sigma) : 0.0;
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
  const bool constant = QTL_trait_is_constant(set, data) != 0;
  const double* f = frequency.data();
  double likelihood = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (subject.phenotype < 0) continue;
    const int entry = set.subject_entry[s];
    if (entry < 0) {
      if (per_subject) per_subject[s] = 0.0;
      continue;
    }
    double d[3];
    class_density(set, subject.QTL_value, constant, d);
    const double L = std::log10(class_weighted_probability(set.genotype[entry], d, f));
    if (per_subject) per_subject[s] = L;
    likelihood += L;
  }
  if (set.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
      likelihood += genotype.subject_count * std::log10(frequency_probability(genotype, f));
    }
  }
  return likelihood;
}
}  // namespace

int QTL_trait_is_constant(const estimate_set& set, const genotype_data& data) {
  bool seen = false;
  double first = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (!has_trait_value(set, data, s)) continue;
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

namespace {
// The centre of the values the fit uses and the sum of squared deviations from it. The subjects
// without a value carry a placeholder, not a measurement, so they stay out. Both sums are taken
// around a first average and the average is corrected by the mean deviation: the naive
// E[x^2] - E[x]^2 loses every digit of the spread once the values share a large common part (a
// trait recorded in kelvin, a timestamp), and may even come out negative.
struct trait_centre {
  double average = 0.0;         // the first average
  double deviation_mean = 0.0;  // the mean deviation from it: the centre is their sum
  double square_sum = 0.0;      // sum of squared deviations from the centre
  int count = 0;
};

trait_centre centre_of_values(const estimate_set& set, const genotype_data& data) {
  trait_centre centre;
  double sum = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    if (!has_trait_value(set, data, s)) continue;
    sum += data.subject[s].QTL_value;
    centre.count++;
  }
  if (centre.count == 0) return centre;
  centre.average = sum / centre.count;
  double deviation_sum = 0.0;
  double square_sum = 0.0;
  for (int s = 0; s < data.subject_count; s++) {
    if (!has_trait_value(set, data, s)) continue;
    const double deviation = data.subject[s].QTL_value - centre.average;
    deviation_sum += deviation;
    square_sum += deviation * deviation;
  }
  centre.deviation_mean = deviation_sum / centre.count;
  centre.square_sum = square_sum - deviation_sum * deviation_sum / centre.count;
  return centre;
}
}  // namespace

// Starting values from the subjects the fit uses that carry a value: their average for every
// class and their population standard deviation. The class standard deviations are left to the
// first step.
//
// The means are held from an origin. While the values lie within a thousand standard deviations
// of zero that origin is 0: a double then resolves a mean to 1e-13 of the spread. Beyond it the
// origin is the values' average, so that a large common part (a timestamp, an offset of 1e12
// standard deviations) costs none of the digits of the deviations: every likelihood and
// statistic is then the same, to rounding, wherever the zero of the trait lies.
int init_QTL_parameter(estimate_set& set, const genotype_data& data) {
  const trait_centre centre = centre_of_values(set, data);
  const bool constant = QTL_trait_is_constant(set, data) != 0;
  const double sigma = std::sqrt(std::fmax(centre.square_sum, 0.0) / centre.count);
  set.qtl.origin = !constant && std::fabs(centre.average) > 1024.0 * sigma ? centre.average : 0.0;
  const double mean = (centre.average - set.qtl.origin) + centre.deviation_mean;
  for (int k = 0; k < 3; k++) set.qtl.mean[k] = mean;
  if (constant) {
    set.qtl.sigma = 0.0;
    return 1;
  }
  set.qtl.sigma = sigma;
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
// deviations of the update are taken from the means in force before the step. Values and means
// are taken from the origin of the means (see init_QTL_parameter).
int Pop_frequency_with_QTL(estimate_set& set, const genotype_data& data, const std::vector<double>& current,
                           std::vector<double>& next, std::vector<double>& work) {
  const int H = set.haplotype_count;
  const double* f = current.data();
  const bool constant = QTL_trait_is_constant(set, data) != 0;
  clear_frequency_array(next, H, "Frequency array for new step");
  clear_frequency_array(work, H, "Frequency array for each subject");
  const double origin = set.qtl.origin;
  double A[3] = {0.0, 0.0, 0.0};
  double B[3] = {0.0, 0.0, 0.0};
  double C[3] = {0.0, 0.0, 0.0};
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (!has_trait_value(set, data, s)) continue;
    const double x = subject.QTL_value - origin;
    double d[3];
    class_density(set, subject.QTL_value, constant, d);
    const packed_genotype& genotype = set.genotype[set.subject_entry[s]];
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
    add_expected_haplotype_counts(genotype, 1.0, work, next, H);
  }
  if (set.phenotype_unknown_count > 0) {
    for (int g = 0; g < set.genotype_count; g++) {
      const packed_genotype& genotype = set.genotype[g];
      if (genotype.phenotype >= 0) continue;
      const haplotype_pair* pair = genotype.diplotypes;
      for (int i = 0; i < genotype.diplotype_count; i++) {
        const double p = f[pair[i].first] * f[pair[i].second];
        work[pair[i].first] += p;
        work[pair[i].second] += p;
      }
      add_expected_haplotype_counts(genotype, genotype.subject_count, work, next, H);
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

namespace {
// The parameters one step of the EM with QTL estimates.
struct QTL_step_parameters {
  QTL_parameter qtl;
  double class_count[3];  // class_count[k][0]
};

QTL_step_parameters parameters_of(const estimate_set& set) {
  QTL_step_parameters block;
  block.qtl = set.qtl;
  for (int k = 0; k < 3; k++) block.class_count[k] = set.class_count[k][0];
  return block;
}

void put_parameters(estimate_set& set, const QTL_step_parameters& block) {
  set.qtl = block.qtl;
  for (int k = 0; k < 3; k++) set.class_count[k][0] = block.class_count[k];
}

// The passes of one EM with QTL: each visits every subject with a trait value (and every packed
// genotype of subjects without one) once, and gives the log10 likelihood of the frequencies under
// the trait parameters in force and the EM step from them; the step's parameters are kept aside
// until the iteration takes the step. The densities of a subject are computed once per pass, and
// only for the classes its genotype's pairs fall into. A genotype carried by several subjects has
// its pair products computed once per pass and read by each of them.
class QTL_EM {
 public:
  QTL_EM(estimate_set& set, const genotype_data& data) : set_(set), data_(data) {
    constant_ = QTL_trait_is_constant(set, data) != 0;
    build_trait_walks(set, walks_);
    int count = 0;
    std::vector<int> subjects_of(static_cast<std::size_t>(set.genotype_count), 0);
    finite_values_ = true;
    for (int s = 0; s < data.subject_count; s++) {
      const subject_data& subject = data.subject[s];
      if (!has_trait_value(set, data, s)) continue;
      count++;
      subjects_of[set.subject_entry[s]]++;
      finite_values_ = finite_values_ && std::isfinite(subject.QTL_value);
    }
    mem_alloc(subject_, static_cast<std::size_t>(count), "Array for subjects with a trait value");
    for (int s = 0, e = 0; s < data.subject_count; s++) {
      if (has_trait_value(set, data, s)) {
        subject_[e++] = {set.subject_entry[s], data.subject[s].QTL_value - set.qtl.origin};
      }
    }
    if (set.phenotype_unknown_count > 0) {
      for (int g = 0; g < set.genotype_count; g++) {
        if (set.genotype[g].phenotype < 0) unknown_.push_back(g);
      }
    }
    mem_alloc(cache_offset_, static_cast<std::size_t>(set.genotype_count), "Array for combination probability");
    std::size_t cached = 0;
    for (int g = 0; g < set.genotype_count; g++) {
      cache_offset_[g] = -1;
      if (subjects_of[g] < 2) continue;
      cache_offset_[g] = static_cast<long long>(cached);
      cached_.push_back(g);
      cached += static_cast<std::size_t>(set.genotype[g].diplotype_count);
    }
    mem_alloc(cache_v_, cached, "Array for combination probability");
    mem_alloc(cache_w_, cached, "Array for combination probability");
    // The likelihood's items: the subjects with a value, then the packed genotypes of subjects
    // without one, each weighted by its subjects.
    items_.weight.assign(subject_.size(), 1.0);
    for (int g : unknown_) items_.weight.push_back(set.genotype[g].subject_count);
  }

  likelihood_items* items() { return &items_; }

  void pass(const double* f, double* out, pass_likelihood& L) {
    const int H = set_.haplotype_count;
    if (!ordinary_parameters() || !prepare_trait_walks(walks_, f, H)) {
      plain_pass(f, out, L);
      return;
    }
    for (int h = 0; h < H; h++) out[h] = 0.0;
    const products_from_frequencies products{f};
    for (int g : cached_) {
      const trait_walk& walk = walks_.walk[g];
      double* v = cache_v_.data() + cache_offset_[g];
      double* w = cache_w_.data() + cache_offset_[g];
      for (int i = 0; i < walk.pair_count; i++) products(walk, i, v[i], w[i]);
    }
    const QTL_parameter& qtl = set_.qtl;
    const bool third = set_.model == 3;
    // normal_distribution with its two constants of the pass taken out of the loop.
    const double spread = 2.0 * qtl.sigma * qtl.sigma;
    const double scale = std::sqrt(6.283185307179586) * qtl.sigma;
    auto density = [spread, scale](double x, double mean) {
      const double deviation = x - mean;
      return std::exp(-(deviation * deviation) / spread) / scale;
    };
    L.P.resize(items_.weight.size());
    L.has_P = true;
    L.known = false;
    double* P = L.P.data();
    double A[3] = {0.0, 0.0, 0.0};
    double B[3] = {0.0, 0.0, 0.0};
    double C[3] = {0.0, 0.0, 0.0};
    for (const trait_subject& subject : subject_) {
      const trait_walk& walk = walks_.walk[subject.genotype];
      const double x = subject.value;
      const std::uint8_t mask = walk.class_mask;
      // A density of a class that none of the pairs falls into adds zeros only: it is not needed.
      double d[3] = {0.0, 0.0, 0.0};
      if (mask & 1U) d[0] = density(x, qtl.mean[0]);
      if (mask & 2U) d[1] = density(x, qtl.mean[1]);
      if (mask & 4U) d[2] = third ? density(x, qtl.mean[2]) : 0.0;
      trait_sums sums;
      const long long offset = cache_offset_[subject.genotype];
      if (offset >= 0) {
        const products_from_arrays cached{cache_v_.data() + offset, cache_w_.data() + offset};
        visit_trait_genotype<true>(walk, cached, d, 1.0, out, walks_, H, sums);
      } else {
        visit_trait_genotype<true>(walk, products, d, 1.0, out, walks_, H, sums);
      }
      *P++ = sums.P;
      for (int k = 0; k < 3; k++) {
        if (!(mask >> k & 1U) || sums.W[k] == 0.0) continue;
        const double r = sums.V[k] / sums.W[k];
        const double deviation = x - qtl.mean[k];
        A[k] += r;
        B[k] += r * x;
        C[k] += r * (deviation * deviation);
      }
    }
    for (int g : unknown_) {
      const packed_genotype& genotype = set_.genotype[g];
      trait_sums sums;
      visit_trait_genotype<false>(walks_.walk[g], products, dummy_penetrance, genotype.subject_count, out, walks_, H,
                                  sums);
      *P++ = sums.P;
    }
    pending_.qtl.origin = qtl.origin;
    for (int k = 0; k < 3; k++) {
      pending_.class_count[k] = A[k];
      if (A[k] == 0.0) {
        pending_.qtl.mean[k] = 0.0;
        pending_.qtl.class_sigma[k] = 0.0;
      } else {
        pending_.qtl.mean[k] = B[k] / A[k];
        pending_.qtl.class_sigma[k] = std::sqrt(C[k] / A[k]);
      }
    }
    pending_.qtl.sigma = std::sqrt((C[0] + C[1] + C[2]) * set_.inverse_phenotyped);
    const double inverse = set_.inverse_subjects;
    for (int h = 0; h < H; h++) out[h] *= inverse;
  }

  void commit() { put_parameters(set_, pending_); }

 private:
  struct trait_subject {
    int genotype;
    double value;  // less the origin of the means
  };

  // Whether the fused pass repeats the plain step and likelihood to the last bit. It leaves out the
  // densities of classes a genotype has no pair in: their sums W are then 0 or a positive number,
  // so that they add nothing, provided that every density and product is a finite number. That
  // holds for frequencies in [0, 2] (see prepare_trait_walks), finite trait values and means, and a
  // standard deviation whose square is a normal number (so that sqrt(2 pi) sigma is not tiny
  // either).
  bool ordinary_parameters() const {
    if (constant_ || !finite_values_) return false;
    const QTL_parameter& qtl = set_.qtl;
    const double spread = 2.0 * qtl.sigma * qtl.sigma;
    if (!(std::isfinite(qtl.sigma) && qtl.sigma > 0.0 && spread >= 0x1p-1000 && std::isfinite(spread))) return false;
    for (int k = 0; k < 3; k++) {
      if (!std::isfinite(qtl.mean[k])) return false;
    }
    return true;
  }

  // The likelihood and the step written plainly, for whatever the fused pass does not cover.
  void plain_pass(const double* f, double* out, pass_likelihood& L) {
    const int H = set_.haplotype_count;
    std::vector<double> current(f, f + H);
    std::vector<double> next;
    std::vector<double> work;
    const double likelihood = Total_likelihood_with_QTL(set_, data_, current);
    const QTL_step_parameters in_force = parameters_of(set_);
    Pop_frequency_with_QTL(set_, data_, current, next, work);
    pending_ = parameters_of(set_);
    put_parameters(set_, in_force);
    std::copy(next.begin(), next.begin() + H, out);
    L.has_P = false;
    L.known = true;
    L.value = likelihood;
  }

  estimate_set& set_;
  const genotype_data& data_;
  bool constant_ = false;
  bool finite_values_ = true;
  trait_walks walks_;
  std::vector<trait_subject> subject_;  // subjects with a trait value, in file order
  std::vector<int> unknown_;            // packed genotypes of subjects without one
  std::vector<long long> cache_offset_; // where a genotype's products lie in the cache, -1 none
  std::vector<int> cached_;             // genotypes with cached products
  std::vector<double> cache_v_;
  std::vector<double> cache_w_;
  likelihood_items items_;
  QTL_step_parameters pending_{};
};
}  // namespace

// The caller has put the starting frequencies into new_frequency; the trait parameters restart
// from the sample at every call.
double EM_iteration_with_QTL(estimate_set& set, const em_settings& settings, const genotype_data& data,
                             std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                             std::vector<double>& work, em_run* run) {
  init_QTL_parameter(set, data);
  std::unique_ptr<QTL_EM> EM;
  if (settings.takes_steps) EM = std::make_unique<QTL_EM>(set, data);
  // The work array serves as the third frequency array of the iteration.
  return iterate_trait_EM(
      settings, set.haplotype_count, old_frequency, new_frequency, work, run,
      [&](const double* current, double* next, pass_likelihood& L) { EM->pass(current, next, L); },
      [&]() { EM->commit(); },
      [&](const std::vector<double>& frequency) { return Total_likelihood_with_QTL(set, data, frequency); },
      EM ? EM->items() : nullptr);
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
                                const std::vector<double>& frequency) {
  return Total_likelihood_with_QTL(set, data, frequency);
}
