/*
 * Prepares the estimation problem that every haplotype analysis starts from. pack_problem runs
 * setup_EM, prints the excluded subjects, reports the counts and runs the model's trait check. It
 * always runs first, because every later step reads the packed set, and when no subject is left
 * both entry points return false. After packing, either the pairs and haplotypes are enumerated in
 * full, or, for the progressive EM, candidate stages are built in batches.
 */
#include "analysis/prologue.h"

#include "report/sink.h"
#include "haplotype/combination.h"
#include "haplotype/progressive.h"
#include "haplotype/setup_EM.h"
#include "core/handler.h"
#include "report/output.h"
#include "report/run_report.h"

namespace {
// Packing, the counts and the trait check: the first part of every analysis. Returns false when
// no subject is left.
bool pack_problem(const genotype_data& data, estimate_set& set, int threshold, bool report, const trait_model* model) {
  // Packing sets the effective subject count, the genotype count and the unknown-phenotype count
  // that are read below.
  setup_EM(data, set, threshold);
  print_excluded_subjects(set, data);
  if (set.effective_subject_count <= 0) {
    // Nothing is left to estimate from; the run stops rather than divide by zero.
    error_message(format_message("No subject is left for inference (%d subjects, %d excluded for missing data).",
                                 data.subject_count, static_cast<int>(set.excluded.size())));
    error_check();
    return false;
  }
  if (report) {
    out().printf("\nNumber of effective subjects to be used             =  %d\n", set.effective_subject_count);
    out().printf("Number of genotype for EM calculation               =  %d\n", set.genotype_count);
    // Only trait analyses pass a model, so the frequency-only inference never prints the
    // unknown-phenotype count.
    if (model != nullptr && set.phenotype_unknown_count > 0) {
      out().printf("Number of phenotype unknown subjects to be used     =  %d\n", set.phenotype_unknown_count);
    }
  }
  if (model != nullptr && model->check_trait != nullptr) model->check_trait(set, data);
  return true;
}
}  // namespace

bool prepare_problem(const genotype_data& data, estimate_set& set, int threshold, bool report, const trait_model* model) {
  if (!pack_problem(data, set, threshold, report, model)) return false;
  // Runs only after packing has succeeded, since the enumeration reads the packed set; the
  // haplotype count is printed after both calls.
  combination(set);
  all_haplotype(set);
  if (report) out().printf("Number of possible haplotypes in the problem        =  %d\n", set.haplotype_count);
  return true;
}

bool prepare_inference_problem(const genotype_data& data, estimate_set& set, const option_data& option, bool report) {
  // Without the progressive EM, the inference takes the full enumeration with no trait model.
  if (option.progressive_EM == 0) return prepare_problem(data, set, option.reject_missing, report, nullptr);
  if (!pack_problem(data, set, option.reject_missing, report, nullptr)) return false;
  progressive_settings progressive;
  progressive.trim = option.progressive_trim;
  progressive.batch = option.progressive_batch;
  // The progressive path skips the full enumeration. Candidates come in stages, trimmed and
  // batched as the options set, and the stages are only printed here.
  const std::vector<progressive_stage> stages = progressive_candidates(set, EM_settings(option), progressive);
  if (report) print_progressive_stages(stages, progressive, set.haplotype_count);
  return true;
}
