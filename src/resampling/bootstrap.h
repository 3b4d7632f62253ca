// Non-parametric bootstrap of haplotype frequencies and of the association parameters.
#pragma once

#include <vector>

#include "core/option.h"
#include "haplotype/restart.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "model/trait_model.h"

// Draws one sample of the used subjects into the replicate records.
int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                       estimate_set& replicate_set);
// The two halves of it: the draw of a sample from the random stream (subject indices of the
// genotype record, drawn with replacement among the subjects the set used, in draw order), and
// the replicate records of a drawn sample.
void draw_bootstrap_subjects(const genotype_data& source, const estimate_set& source_set, std::vector<int>& drawn);
int bootstrap_sample_of(const std::vector<int>& drawn, const genotype_data& source, genotype_data& replicate,
                        const estimate_set& source_set, estimate_set& replicate_set);

// The figures of one frequency sample shown in the extra output.
struct frequency_sample {
  double noLD_likelihood = 0.0;  // of the last fit of the sample
  double likelihood = 0.0;       // of the last fit of the sample
  double LRC = 0.0;              // of the kept fit
};

// The bootstrap of the haplotype frequencies: per possible haplotype of the analysed set, the mean
// over the samples and its standard error, and the order by decreasing mean.
struct frequency_bootstrap {
  int samples = 0;
  std::vector<double> mean;
  std::vector<double> standard_error;
  std::vector<int> order;
  int nonzero_count = 0;                // means >= 0.00005
  std::vector<frequency_sample> sample; // one per sample when asked for
};

// Each sample analysed as the data were: the EM from the settings' start, then `restarts` random
// restarts keeping the largest LRC against the no-LD model.
frequency_bootstrap bootstrap_frequencies(const genotype_data& data, const estimate_set& set,
                                          const em_settings& settings, int samples, int restarts, bool keep_samples);

// The figures of one association sample shown in the extra output.
struct association_sample {
  double null_likelihood = 0.0;
  double likelihood = 0.0;
  double LRC = 0.0;
  double parameter[MAX_MODEL_PARAMETERS] = {};
  double statistic = 0.0;   // one-degree chi-square statistic of the sample
  double p_value = 0.0;
};

// The bootstrap of an association fit: the frequencies, the model's parameters (average and standard
// error, in the order of the model's keep_parameters) and the distribution of the test statistic.
struct association_bootstrap {
  frequency_bootstrap frequencies;
  double average[MAX_MODEL_PARAMETERS] = {};
  double error[MAX_MODEL_PARAMETERS] = {};
  double statistic_mean = 0.0;
  double statistic_error = 0.0;
  double lower = 0.0;        // mean - SE, at least 0 (not a number with one sample)
  double upper = 0.0;        // mean + SE
  double p_mean = 0.0;       // p-values of the three statistics
  double p_lower = 0.0;
  double p_upper = 0.0;
  double type_II_error = 0.0;  // share of samples whose p-value reaches the significance level
  std::vector<association_sample> sample;
};

// The set holds the fitted mode (model, target) of the analysed data; the samples apply the models
// to copies of its class bytes, and the set is left as it was.
association_bootstrap bootstrap_association(const trait_model& model, const genotype_data& data, estimate_set& set,
                                            const em_settings& settings, int samples, int restarts,
                                            double significance_level, bool keep_samples);

// ---- Replicate records, shared by the bootstrap and the permutation tests ----

// Copies the header of a genotype record (counts and locus table) and gives the copy an empty
// subject list of `subjects` entries ("Subject array"). The copied subjects keep pointing at the
// genotype rows of the source.
void copy_genotype_header(const genotype_data& source, genotype_data& copy, int subjects);

// Builds the replicate records of a bootstrap: the genotype header with room for the
// set's effective_subject_count drawn subjects, and the set with its own packed genotype table (room
// for the source's genotype_count entries) and order array.
void make_bootstrap_replicate(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                              estimate_set& replicate_set);

// Standard error from the sum S and sum of squares Q of B values: sqrt(V / (B - 1)) with
// V = Q - S S / B, negative V taken as 0. A single sample has no spread to measure: B = 1 gives
// a quiet NaN (printed as nan), never a number.
double bootstrap_standard_error(double sum, double square_sum, int samples);
