#include "analysis/prologue.h"

#include "report/sink.h"
#include "haplotype/combination.h"
#include "haplotype/setup_EM.h"

bool prepare_problem(genotype_data& data, estimate_set& set, int threshold, bool report, const trait_model* model) {
  setup_EM(data, set, threshold);
  // With every subject excluded the packing has reported it; nothing is left to estimate.
  if (data.effective_subject_count <= 0) return false;
  if (report) {
    out().printf("\nNumber of effective subjects to be used             =  %d\n", data.effective_subject_count);
    out().printf("Number of genotype for EM calculation               =  %d\n", set.genotype_count);
    if (model != nullptr && data.phenotype_unknown_count > 0) {
      out().printf("Number of phenotype unknown subjects to be used     =  %d\n", data.phenotype_unknown_count);
    }
  }
  if (model != nullptr && model->check_trait != nullptr) model->check_trait(data);
  combination(set);
  all_haplotype(set);
  if (report) out().printf("Number of possible haplotypes in the problem        =  %d\n", set.haplotype_count);
  return true;
}
