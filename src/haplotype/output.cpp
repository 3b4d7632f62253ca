// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "haplotype/output.h"

void print_haplotype(std::uint32_t code, const estimate_set& set, const genotype_data& data) {}

void fprint_haplotype(std::FILE* stream, std::uint32_t code, const estimate_set& set, const genotype_data& data) {}

void print_haplotype_with_mask(std::uint32_t code, std::uint32_t mask, const estimate_set& set, const genotype_data& data) {}

void fprint_haplotype_with_mask(std::FILE* stream, std::uint32_t code, std::uint32_t mask, const estimate_set& set, const genotype_data& data) {}

void sprint_haplotype_with_mask(std::string& text, std::uint32_t code, std::uint32_t mask, const estimate_set& set, const genotype_data& data) {}

int print_haplotype_frequency(const estimate_set& set, const std::vector<double>& second, const genotype_data& data) { return 0; }

int print_haplotype_frequency_with_parameters(const estimate_set& set, const estimate_set& compared, const std::vector<double>& noLD, const genotype_data& data) { return 0; }

int print_diplotype_profile(const estimate_set& set, const genotype_data& data) { return 0; }

int print_allele_table(const estimate_set& set, const genotype_data& data, const std::vector<double>& input) { return 0; }

int print_p_value_of_LRC(long long degrees_of_freedom, double LRC) { return 0; }

int print_contingency_table_for_penetrance(const estimate_set& set, double odds_ratio, const double* odds_ratio_ci, double level, int confidence) { return 0; }

int print_penetrances(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) { return 0; }

int print_diplotype_profile_with_penetrance(const estimate_set& set, const genotype_data& data) { return 0; }

int print_test_of_haplotype_set_with_penetrance(const estimate_set& set, const genotype_data& data, const haplotype_set& haplotypes, const int* order, double level, int confidence) { return 0; }

int print_count_for_QTL(const estimate_set& set) { return 0; }

int print_QTL_parameters(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) { return 0; }

int print_diplotype_profile_with_QTL(const estimate_set& set, const genotype_data& data) { return 0; }

int print_test_of_haplotype_set_with_QTL(const estimate_set& set, const genotype_data& data, const haplotype_set& haplotypes, const int* order, double level, int confidence) { return 0; }

int print_haplotype_frequency_by_bootstrap(const estimate_set& replicate, const std::vector<double>& estimate, const std::vector<double>& standard_error, const genotype_data& data) { return 0; }
