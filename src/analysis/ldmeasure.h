// Pairwise linkage disequilibrium measures.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

int estimate_LD_measure(genotype_data& data, const option_data& option);
double calc_Dprime(const estimate_set& set, double D);
double calc_rsquare(const estimate_set& set, double D);
double calc_Q(const estimate_set& set);
double calc_Haplotype_Entropy(int n, const double* frequency);
double calc_Haplotype_Distance(int n, const double* frequency, const double* reference);

// What the LD table computes for one pair of loci: its packed genotypes (bit words, phenotype
// code and subject count of each entry, in order of first occurrence), the log10 likelihood of
// the EM estimate and of the no-LD model, and the estimated haplotype frequencies.
struct LD_pair_result {
  std::vector<packed_genotype> genotype;
  double likelihood = 0;
  double noLD_likelihood = 0;
  double frequency[4] = {0, 0, 0, 0};
};
// The results of every pair of the table, in table order, without printing. For checking the
// table's own packing and EM against packing the subjects' rows and the general EM.
std::vector<LD_pair_result> LD_pair_results(genotype_data& data, const option_data& option);
