// Genotype summary: duplicate names, allele order, counts and polymorphism measures, kept in the
// records (report/genotype_report.h prints them).
#pragma once

#include "input/genotype.h"
#include "core/option.h"

// Makes code 0 the major allele, puts the smaller code first in every genotype byte, and fills the
// genotype and missing-data counts and the polymorphism measures. Names that are keys of the
// trait file are checked first. Returns 0, or 1 when duplicate names stopped an interactive run
// (a batch run ends inside).
int check_and_summarize_genotype(genotype_data& data, const option_data& option);
// With names as keys of the trait file (phenotype_format 0) every pair of equal names is an
// error. Returns 0, or 1 when an interactive run has a pending error.
int check_Subject_ID(genotype_data& data, const option_data& option);
// Polymorphism information content of k allele frequencies.
double calc_PIC(int k, const double* frequency);
// Unbiased gene diversity over n allele copies; its sampling variance goes to *variance.
double calc_Heterozygosity(int k, int n, const double* frequency, double* variance);
// Hardy-Weinberg chi-square statistic (1 df) of the counts 0/0, 0/1, 1/1.
double calc_HWE_statistics(const int* genotype_count);
