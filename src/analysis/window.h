// Sliding window test.
#pragma once

#include <string>
#include <vector>

#include "input/genotype.h"
#include "core/option.h"

// The best group's results for one window and one mode of inheritance.
struct window_result {
  double statistic = 0;
  double p_value = 0;
  double parameter[4] = {0, 0, 0, 0};
  double parameter_ci[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  double odds_ratio = 0;
  double odds_ratio_ci[2] = {0, 0};
  std::string haplotype_text;
};

// case_control_phenotype: with both traits, the case-control phenotypes read before the QTL file
// replaced the phenotype field by its presence marks (nullptr with one trait).
int sliding_window_test(genotype_data& data, const option_data& option,
                        const std::vector<int>* case_control_phenotype = nullptr);
std::vector<window_result> alloc_window_result(int count, int window_size);
void free_window_result(std::vector<window_result>& result);
// Where the windows lie, for the tables: window w holds the filtered loci w to w + size - 1.
struct window_loci {
  const genotype_data* data = nullptr;
  const std::vector<int>* filtered = nullptr;
  int size = 0;
};
// loci: the windows' loci for the table rows (nullptr: the rows name no loci).
int print_window_test_with_penetrance(const window_result* first, int window_count, int step, int mode,
                                      const window_loci* loci = nullptr);
int print_window_test_with_QTL(const window_result* first, int window_count, int step, int mode,
                               const window_loci* loci = nullptr);
