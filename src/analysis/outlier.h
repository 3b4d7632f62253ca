// Subjects whose log10 likelihood lies outside Tukey's fences.
#pragma once

#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "model/trait_model.h"

// One log10 probability per packed genotype (frequency-only or penetrance model).
using genotype_likelihood_function = double (*)(const estimate_set& set, const std::vector<double>& frequency,
                                                std::vector<double>& likelihood);
// One log10 probability per subject of the genotype file (QTL model).
using subject_likelihood_function = double (*)(const estimate_set& set, const genotype_data& data,
                                               const std::vector<double>& frequency,
                                               std::vector<double>& likelihood);

int Outlier_by_genotype_set(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                            genotype_likelihood_function likelihood);
int Outlier_by_subject(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                       subject_likelihood_function likelihood);
// The outliers of a fitted association model: by packed genotype (case-control) or by subject (QTL).
int report_outliers(const trait_model& model, const estimate_set& set, const genotype_data& data);
