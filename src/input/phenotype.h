// Phenotype file (binary trait) and QTL file (quantitative trait), both layouts.
#pragma once

#include <string>

#include "input/genotype.h"
#include "core/option.h"

// Reads the affection status of every subject; an empty file name keeps the genotype file's.
// A no_ID file must hold one line per subject (blank lines may follow) and no heading line.
// Returns 0, or 1 when an interactive run failed.
int get_phenotype(genotype_data& data, const option_data& option, const std::string& file_name);
// Splits one line: 0 comment or no word, 1 a name only, 2 name and phenotype text. The name is
// cut to the text layouts' length unless whole_name (the sample IDs of VCF, BCF and PLINK).
int get_phenotype_with_ID(char* line, std::string& name, std::string& phenotype, bool whole_name = false);

// Reads the trait value of every subject, optionally turned into normal scores. Without a file
// name, a PLINK input's quantitative .fam column gives the values. A value that
// is not a decimal number within the range of a double gives the subject no value, with a
// warning. A no_ID file follows the line rules of the phenotype file.
// Returns 0, or 1 when an interactive run failed.
int get_QTLvalue(genotype_data& data, const option_data& option, const std::string& file_name);
// Splits one line: 0 comment or no word, 1 a name only, 2 name and value, 3 name and a second
// word that is not a decimal number (*value is then 0.0).
int get_QTL_ID(char* line, std::string& name, double* value, bool whole_name = false);
// Cuts the line at the first carriage return or line feed; 1 when something but blanks remains.
int blank_check(char* line);
// Normal scores by sorted position; group[j] is the first sorted position of j's tie group.
int logistic(int m, const int* group, double* score);
