// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "input/polymeasure.h"

int check_and_print_genotype(genotype_data& data, option_data& option) { return 0; }

int check_Subject_ID(genotype_data& data, option_data& option) { return 0; }

double calc_PIC(int k, const double* frequency) { return 0; }

double calc_Heterozygosity(int k, int n, const double* frequency, double* variance) { return 0; }

double calc_HWE_statistics(const int* genotype_count) { return 0; }
