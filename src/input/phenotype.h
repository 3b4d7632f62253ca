// Phenotype file (binary trait) and QTL file (quantitative trait), both layouts.
#pragma once

#include <string>

#include "input/genotype.h"
#include "run/option.h"

int get_phenotype(genotype_data& data, option_data& option, const std::string& file_name);
// Splits one line: 0 comment or no word, 1 a name only, 2 name and phenotype text.
int get_phenotype_with_ID(char* line, char* name, std::string& phenotype);

int get_QTLvalue(genotype_data& data, option_data& option, const std::string& file_name);
// Splits one line: 0 comment or no word, 1 a name only, 2 name and value.
int get_QTL_ID(char* line, char* name, double* value);
// Cuts the line at the first carriage return or line feed; 1 when something but blanks remains.
int blank_check(char* line);
// Normal scores by sorted position; group[j] is the first sorted position of j's tie group.
int logistic(int m, const int* group, double* score);
