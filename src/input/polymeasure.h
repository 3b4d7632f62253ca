// Genotype summary: duplicate names, allele order, counts, polymorphism measures, report.
#pragma once

#include "input/genotype.h"
#include "run/option.h"

int check_and_print_genotype(genotype_data& data, option_data& option);
int check_Subject_ID(genotype_data& data, option_data& option);
double calc_PIC(int k, const double* frequency);
double calc_Heterozygosity(int k, int n, const double* frequency, double* variance);
double calc_HWE_statistics(const int* genotype_count);
