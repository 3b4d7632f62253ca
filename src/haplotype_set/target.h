// Haplotype set record with its groups, and the decoding of the target haplotype.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

// A group of haplotypes: those whose code h satisfies (mask AND h) == pattern.
struct haplotype_group {
  std::uint32_t pattern = 0;        // allele bits at the constrained loci
  std::uint32_t mask = 0;           // one bit per constrained selected locus
  std::uint32_t members = 0;        // bit i: common haplotype i belongs to the group
  double statistic = 0;             // chi-square statistic of the group's test
  double p_value = 0;
  double permutation_p_value = 0;   // 0 when no permutation test ran
  double parameter[4] = {0, 0, 0, 0};   // penetrances of classes 0..2, or means 0..2 and sigma
  double parameter_ci[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}}; // lower, upper
  double odds_ratio = 0;            // -1 = undefined
  double odds_ratio_ci[2] = {0, 0};
};

struct haplotype_set {
  int htsnp_count = 0;
  int group_count = 0;
  std::uint32_t htsnp_mask = 0;      // one bit per selected locus that is an htSNP
  std::vector<int> htsnp;            // "Table for htSNP": positions among the selected loci, ascending
  std::vector<haplotype_group> group; // "Table for haplotype subset"
};

std::unique_ptr<haplotype_set> alloc_haplotype_set();
void free_haplotype_set(std::unique_ptr<haplotype_set>& set);
int set_target_haplotype(const genotype_data& data, const estimate_set& set, haplotype_set& haplotypes,
                         const option_data& option);
