// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "input/phenotype.h"

int get_phenotype(genotype_data& data, option_data& option, const std::string& file_name) { return 0; }

int get_phenotype_with_ID(char* line, char* name, std::string& phenotype) { return 0; }

int get_QTLvalue(genotype_data& data, option_data& option, const std::string& file_name) { return 0; }

int get_QTL_ID(char* line, char* name, double* value) { return 0; }

int blank_check(char* line) { return 0; }

int logistic(int m, const int* group, double* score) { return 0; }
