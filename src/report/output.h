// Reports of haplotype inference, of both association models, and the bootstrap frequency table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"

// Haplotype text: the allele names of the selected loci one after another; '*' outside a mask.
void print_haplotype(std::uint32_t code, const estimate_set& set, const genotype_data& data);
void print_haplotype_with_mask(std::uint32_t code, std::uint32_t mask, const estimate_set& set,
                               const genotype_data& data);
void sprint_haplotype_with_mask(std::string& text, std::uint32_t code, std::uint32_t mask,
                                const estimate_set& set, const genotype_data& data);
// The text of print_haplotype, and the selected loci (numbers from 1) joined by commas, for tables.
std::string haplotype_text(std::uint32_t code, const estimate_set& set, const genotype_data& data);
std::string loci_text(const estimate_set& set);
// The two haplotypes of a diplotype, separated by a blank.
void print_diplotype(const haplotype_pair& pair, const estimate_set& set, const genotype_data& data);
// "Subject No ... is not used for inference" for every subject the packing left out.
void print_excluded_subjects(const estimate_set& set, const genotype_data& data);
// "Number of loci to infer haplotype is ..." and the list of the selected loci.
void print_selected_loci(const estimate_set& set);
// The numbers (from 1) of the selected loci, each after a blank, then the end of the line.
void print_loci(const estimate_set& set);

// Room for any text of format_fixed: the largest double has 309 integer digits.
constexpr int FORMAT_FIXED_ROOM = 352;
// Writes value as printf's "%<width>.<precision>f" does (width at most 32), with its terminating
// zero, into out (FORMAT_FIXED_ROOM characters) and returns the length. The decimal digits are
// those of the exact binary value, rounded half to even, like the C library's; values that are not
// finite or not below 2^53, and precisions above 4, are left to snprintf. Long tables (the LD
// table) are printed this way because the general conversion is the slowest part of their rows.
int format_fixed(char* out, double value, int width, int precision);

// Frequency-only reports.
int print_haplotype_frequency(const estimate_set& set, const std::vector<double>& second,
                              const genotype_data& data);
int print_haplotype_frequency_with_parameters(const estimate_set& set, const estimate_set& compared,
                                              const std::vector<double>& noLD, const genotype_data& data);
int print_diplotype_profile(const estimate_set& set, const genotype_data& data);
// Fills the probabilities of a packed genotype's diplotypes and returns the sum of their
// unnormalised weights (the "pop. freq." column is probability times that sum).
using diplotype_weights = std::function<double(const packed_genotype& genotype, double* probability)>;
// The diplotype configurations of every subject in the fit under `heading` and the loci, most
// probable first, down to the smallest probability reported.
void print_subject_diplotypes(const estimate_set& set, const genotype_data& data, const char* heading,
                              const diplotype_weights& weights_of);
int print_allele_table(const estimate_set& set, const genotype_data& data, const std::vector<double>& input);
int print_p_value_of_LRC(long long degrees_of_freedom, double LRC);

// The odds ratio in an 8-character column ("%8.4f", "%8.3f" or "%8.1e" as its size asks), or in
// a 7-character one; -1 (undefined) is "NA".
std::string sprint_odds_ratio(double value);
std::string sprint_odds_ratio_7(double value);

// Case-control reports.
int print_contingency_table_for_penetrance(const estimate_set& set, double odds_ratio, const double* odds_ratio_ci,
                                           double level, int confidence);
int print_penetrances(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence);
int print_diplotype_profile_with_penetrance(const estimate_set& set, const genotype_data& data);
int print_test_of_haplotype_set_with_penetrance(const estimate_set& set, const genotype_data& data,
                                                const haplotype_set& haplotypes, const int* order,
                                                double level, int confidence);

// Quantitative-trait reports.
int print_count_for_QTL(const estimate_set& set);
int print_QTL_parameters(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence);
int print_diplotype_profile_with_QTL(const estimate_set& set, const genotype_data& data);
int print_test_of_haplotype_set_with_QTL(const estimate_set& set, const genotype_data& data,
                                         const haplotype_set& haplotypes, const int* order,
                                         double level, int confidence);
