// The trait models of the association analyses, each described once: its EM, its likelihoods, the
// parameters it estimates and how its data are checked. The association driver hands the record
// to the bootstrap, the permutation test, the confidence limits and the outlier search, so that a
// model plugs in at one place.
#pragma once

#include <vector>

#include "core/option.h"
#include "haplotype/em.h"
#include "haplotype/select.h"
#include "haplotype_set/target.h"
#include "input/genotype.h"

enum class trait_kind { penetrance, QTL };

// Parameters a bootstrap sample keeps: the penetrances, or the class means, the common standard
// deviation and the class standard deviations.
constexpr int MAX_MODEL_PARAMETERS = 7;

struct trait_model {
  trait_kind kind;
  // EM of the model from the starting frequencies in new_frequency; the trait parameters start
  // afresh at every call. Returns the final log10 likelihood; run, when given, receives what the
  // report shows of the run.
  double (*EM)(estimate_set& set, const em_settings& settings, const genotype_data& data,
               std::vector<double>& old_frequency, std::vector<double>& new_frequency, std::vector<double>& work,
               em_run* run);
  // Log10 likelihood of frequencies under the set's trait parameters in force.
  double (*likelihood)(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency);
  // Ends the run with a message when the used subjects' trait cannot be tested (no known
  // phenotype; fewer than two trait values, or all of them equal).
  void (*check_trait)(const genotype_data& data);
  // The group's parameters (and odds ratio, for the case-control model) from the fitted set.
  void (*store_parameters)(const estimate_set& set, haplotype_group& group);
  // The parameters a bootstrap sample keeps, in the order of the bootstrap table.
  void (*keep_parameters)(const estimate_set& set, double* parameter);
  int kept_parameter_count;
  // Reports (error_message) that a fit ended on a log10 likelihood that is not a finite number,
  // with the reason the set's parameters show; `context` names the mode and the group.
  void (*report_unfit)(const estimate_set& set, const char* context);
  // One log10 likelihood per packed genotype (case-control), or per subject of the genotype file
  // (QTL: every subject has a trait value of its own), for the outlier search.
  bool outliers_by_subject;
  double (*genotype_likelihoods)(const estimate_set& set, const std::vector<double>& frequency,
                                 std::vector<double>& likelihood);
  double (*subject_likelihoods)(const estimate_set& set, const genotype_data& data,
                                const std::vector<double>& frequency, std::vector<double>& likelihood);
  bool moves_trait_value;   // a permutation moves the trait value with its presence mark (QTL)
  bool summary_df_of_mode;  // the bootstrap summary p-values use the mode's degrees of freedom
  int parameter_count;      // parameters and limit pairs of a group copied to a window entry
  bool has_odds_ratio;      // the odds ratio and its limits go to a window entry too
};

extern const trait_model penetrance_model;
extern const trait_model QTL_model;
