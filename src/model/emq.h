// EM of haplotype frequencies jointly with a normal quantitative-trait model.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"
#include "haplotype/em.h"

// Returns the final log10 likelihood. When the used subjects' trait values are all equal (or fewer
// than two subjects carry one) the trait cannot tell the classes apart: see QTL_trait_is_constant.
double EM_iteration_with_QTL(estimate_set& set, const em_settings& settings, const genotype_data& data,
                             std::vector<double>& old_frequency, std::vector<double>& new_frequency,
                             std::vector<double>& work, em_run* run = nullptr);
// Sets the starting means and sigma from the used subjects that carry a value, and the origin the
// means are held from (qtl.origin: 0 unless the values lie far from zero). Returns 1 when the
// trait is constant over the used subjects (sigma is then set to 0), else 0.
int init_QTL_parameter(estimate_set& set, const genotype_data& data);
double Total_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                 const std::vector<double>& frequency);
double Subject_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                   const std::vector<double>& frequency, std::vector<double>& likelihood);
int Pop_frequency_with_QTL(estimate_set& set, const genotype_data& data, const std::vector<double>& current,
                           std::vector<double>& next, std::vector<double>& work);
double normal_distribution(double x, double mean, double sigma);
double diplotype_probability_with_QTL(int count, const haplotype_pair* pairs, const diplotype_class_entry* classes,
                                      double value, const estimate_set& set, const std::vector<double>& frequency,
                                      double* probability);
double noLD_likelihood_with_QTL(const estimate_set& set, const genotype_data& data,
                                const std::vector<double>& frequency);

// 1 when the subjects the set uses (subject_entry >= 0) that carry a trait value (phenotype >= 0) show
// fewer than two distinct values, else 0. Such a trait has no spread (sigma 0), the normal density
// is undefined, and the trait says nothing about the classes. The EM then treats the trait as a
// point mass that every class shares: each subject's trait contributes the factor 1, so the
// frequencies are those of the frequency-only EM, the means are the common value, sigma and the
// class standard deviations are 0, and the alternative and null likelihoods are equal (LRC 0).
// The association driver should tell the user rather than test such a trait.
int QTL_trait_is_constant(const estimate_set& set, const genotype_data& data);
