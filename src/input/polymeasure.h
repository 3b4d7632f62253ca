// Genotype summary: duplicate names, allele order, counts, polymorphism measures, report.
#pragma once

#include "input/genotype.h"
#include "core/option.h"

// Returns 0, or 1 when duplicate names stopped an interactive run (a batch run ends inside).
int check_and_print_genotype(genotype_data& data, const option_data& option);
// With names as keys of the trait file (phenotype_format 0) every pair of equal names is an
// error. Returns 0, or 1 when an interactive run has a pending error.
int check_Subject_ID(genotype_data& data, const option_data& option);
// Polymorphism information content of k allele frequencies.
double calc_PIC(int k, const double* frequency);
// Unbiased gene diversity over n allele copies; its sampling variance goes to *variance.
double calc_Heterozygosity(int k, int n, const double* frequency, double* variance);
// Hardy-Weinberg chi-square statistic (1 df) of the counts 0/0, 0/1, 1/1.
double calc_HWE_statistics(const int* genotype_count);
