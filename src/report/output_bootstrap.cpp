// The bootstrap frequency table: the estimate of the real data beside the bootstrap mean and its
// standard error, by decreasing mean.
#include <cstdio>

#include "report/output.h"

int print_haplotype_frequency_by_bootstrap(const estimate_set& replicate, const std::vector<double>& estimate,
                                           const std::vector<double>& standard_error, const genotype_data& data) {
  std::printf("\nEstimated haplotype frequency by non-parametric bootstrap : Loci ");
  for (int j = 0; j < replicate.locus_count; j++) std::printf(" %d", replicate.locus[j] + 1);
  std::printf("\n");
  std::printf("     No       p  p_boot      SE sum p_boot  haplotype\n");
  // Only the printed rows are summed, so the totals can fall short of 1.
  double sum_estimate = 0.0;
  double sum_mean = 0.0;
  for (int i = 0; i < replicate.nonzero_count; i++) {
    const int h = replicate.order[i];
    sum_estimate += estimate[h];
    sum_mean += replicate.frequency[h];
    std::printf("%7d %7.4f %7.4f %7.4f    %7.4f  ", i + 1, estimate[h], replicate.frequency[h], standard_error[h],
                sum_mean);
    print_haplotype(replicate.haplotype[h], replicate, data);
    std::printf("\n");
  }
  std::printf("  Total %7.4f %7.4f\n", sum_estimate, sum_mean);
  return 0;
}
