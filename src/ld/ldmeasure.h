// Pairwise linkage disequilibrium measures.
#pragma once

#include "haplotype/select.h"
#include "input/genotype.h"
#include "run/option.h"

// Returns 0 after printing one row per locus pair, or warning_message's result when filter_loci
// leaves no locus.
int estimate_LD_measure(genotype_data& data, option_data& option);
// D divided by its largest attainable magnitude in D's direction for the set's allele frequencies.
double calc_Dprime(const estimate_set& set, double D);
double calc_rsquare(const estimate_set& set, double D);
double calc_Q(const estimate_set& set);
double calc_Haplotype_Entropy(int n, const double* frequency);
double calc_Haplotype_Distance(int n, const double* frequency, const double* reference);
