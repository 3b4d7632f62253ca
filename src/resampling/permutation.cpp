// Permutation tests: the phenotypes (or trait values) of the subjects used are shuffled among
// them, which breaks any association with the haplotypes while keeping the genotypes and the
// phenotype distribution, and the whole association analysis is repeated on each shuffle. The
// p-value is the share of shuffles whose LRC exceeds the observed one.
#include "resampling/permutation.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "association/emp.h"
#include "association/emq.h"
#include "association/trait.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "haplotype/setup_EM.h"
#include "numeric/random.h"
#include "resampling/bootstrap.h"
#include "run/handler.h"
#include "run/util.h"

namespace {
// The calls that differ between the two trait models.
struct permutation_model {
  // EM of the model from the frequencies already in `estimate`; returns the log10 likelihood.
  double (*EM)(estimate_set& set, option_data& option, const genotype_data& data, std::vector<double>& old_step,
               std::vector<double>& estimate, std::vector<double>& work);
  // A shuffle moves the trait value together with its presence mark (QTL), or the phenotype
  // code alone (case-control).
  bool moves_trait_value;
};

double EM_with_penetrance(estimate_set& set, option_data& option, const genotype_data&,
                          std::vector<double>& old_step, std::vector<double>& estimate, std::vector<double>& work) {
  return EM_iteration_with_penetrance(set, option, old_step, estimate, work, 0);
}

double EM_with_QTL(estimate_set& set, option_data& option, const genotype_data& data, std::vector<double>& old_step,
                   std::vector<double>& estimate, std::vector<double>& work) {
  return EM_iteration_with_QTL(set, option, data, old_step, estimate, work, 0);
}

const permutation_model penetrance_model = {EM_with_penetrance, false};
const permutation_model QTL_model = {EM_with_QTL, true};

// Empties the tables one shuffle built (their storage is kept for the next shuffle).
void release_shuffle_tables(estimate_set& set) {
  set.genotype.clear();
  set.combination.clear();
  set.diplotype_class.clear();
  set.genotype_haplotype.clear();
  set.haplotype.clear();
  set.genotype_count = 0;
  set.diplotype_total = 0;
}

double permutation_test(genotype_data& data, estimate_set& set, option_data& option, double observed_LRC, int print,
                        const permutation_model& model) {
  const int P = option.permutation;
  const int R = option.maximum_LRC_search;
  const int H = set.haplotype_count;
  if (print) std::printf("\nPermutation test : number of samples = %d\n", P);

  // The subjects the analysis used, in file order, with the pool of their phenotypes.
  int used = 0;
  for (int s = 0; s < data.subject_count; s++) {
    if (data.subject[s].packed_index >= 0) used++;
  }
  genotype_data permuted;
  copy_genotype_header(data, permuted, used);
  std::vector<int> phenotype_pool;
  std::vector<double> value_pool;
  mem_alloc(phenotype_pool, static_cast<std::size_t>(used), "Phenotype array for permutation");
  if (model.moves_trait_value) mem_alloc(value_pool, static_cast<std::size_t>(used), "Phenotype array for permutation");
  for (int s = 0, e = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (subject.packed_index < 0) continue;
    permuted.subject[e] = subject;
    phenotype_pool[e] = subject.phenotype;
    if (model.moves_trait_value) value_pool[e] = subject.QTL_value;
    e++;
  }
  permuted.subject_count = used;

  std::vector<double> keys;
  std::vector<int> index;
  mem_alloc(keys, static_cast<std::size_t>(used), "Array to randomize phenotype");
  mem_alloc(index, static_cast<std::size_t>(used), "Index array for phenotype");

  std::unique_ptr<estimate_set> permuted_set = alloc_estimate_set();
  copy_estimate_set_fields(set, *permuted_set);
  estimate_set& shuffle = *permuted_set;

  std::vector<double> old_step, new_step, no_association, work;
  mem_alloc(old_step, static_cast<std::size_t>(H), "Frequency array for old step");
  mem_alloc(new_step, static_cast<std::size_t>(H), "Frequency array for new step");
  mem_alloc(no_association, static_cast<std::size_t>(H), "Frequency array for no association");
  mem_alloc(work, static_cast<std::size_t>(H), "Frequency array for each subject");

  int count = 0;
  for (int m = 1; m <= P; m++) {
    // Ordering the subjects by random keys gives a uniformly random permutation; the subject in
    // position e receives the pool entry at position e of that order. Unknown codes move too.
    for (int e = 0; e < used; e++) keys[e] = random_number();
    hpsort_reverse_index_of_double_array(static_cast<unsigned int>(used), keys.data(), index.data());
    for (int e = 0; e < used; e++) {
      subject_data& subject = permuted.subject[e];
      subject.phenotype = phenotype_pool[index[e]];
      if (model.moves_trait_value) subject.QTL_value = value_pool[index[e]];
    }

    // A packed genotype carries its phenotype code, so the problem is rebuilt on the shuffle.
    // Every subject here passed the missing-data rule already, so none is excluded again.
    setup_EM(permuted, shuffle, option.reject_missing);
    combination(shuffle);
    all_haplotype(shuffle);
    set_diplotype_class(shuffle);

    // Both hypotheses start from the same frequencies.
    Init_frequency(set, new_step, option.initialize);
    no_association = new_step;
    trait_inheritance_model(shuffle, shuffle.model, 0);
    const double L1 = model.EM(shuffle, option, permuted, old_step, new_step, work);
    no_association_model(shuffle);
    const double L0 = model.EM(shuffle, option, permuted, old_step, no_association, work);
    double LRC = L1 - L0;

    if (R > 0) {
      double best_alternative = L1;
      double best_null = L0;
      const double tol = std::fabs(LRC) * 2.0 * std::log10(option.EM_iteration_criteria);
      const int saved_initialize = option.initialize;
      option.initialize = 2;
      for (int r = 1; r <= R; r++) {
        // One random start serves both hypotheses; restarts contribute only their likelihoods.
        Init_frequency(set, new_step, 2);
        no_association = new_step;
        trait_inheritance_model(shuffle, shuffle.model, 0);
        const double L1_r = model.EM(shuffle, option, permuted, old_step, new_step, work);
        no_association_model(shuffle);
        const double L0_r = model.EM(shuffle, option, permuted, old_step, no_association, work);
        if (L1_r - best_alternative > tol) best_alternative = L1_r;
        if (L0_r - best_null > tol) best_null = L0_r;
      }
      LRC = best_alternative - best_null;
      option.initialize = saved_initialize;
    }
    release_shuffle_tables(shuffle);

    // Ties with the observed LRC do not count, and an LRC that is not a number exceeds nothing.
    if (LRC > observed_LRC) count++;
  }

  const double p_value = static_cast<double>(count) / P;
  if (print) std::printf("                             p_value = %.4e\n", p_value);
  free_estimate_set(permuted_set);
  return p_value;
}
}  // namespace

double permutation_with_penetrance(genotype_data& data, estimate_set& set, option_data& option, double observed_LRC,
                                   int print) {
  return permutation_test(data, set, option, observed_LRC, print, penetrance_model);
}

double permutation_with_QTL(genotype_data& data, estimate_set& set, option_data& option, double observed_LRC,
                            int print) {
  return permutation_test(data, set, option, observed_LRC, print, QTL_model);
}
