// The preparation every haplotype analysis starts with: the subjects packed over the selected loci,
// the trait checked, the compatible pairs enumerated, and the counts reported.
#pragma once

#include "core/option.h"
#include "haplotype/select.h"
#include "input/genotype.h"
#include "model/trait_model.h"

// Packs the subjects (leaving out those with at least `threshold` missing loci), prints the counts
// when report is set, checks the model's trait (model null: the frequency-only inference, which
// also leaves out the count of subjects without a phenotype), enumerates the pairs and the possible
// haplotypes and prints their number. Returns false when no subject is left.
bool prepare_problem(const genotype_data& data, estimate_set& set, int threshold, bool report, const trait_model* model);
// The same for the frequency-only inference, whose pairs are those of the candidate haplotypes
// found batch by batch when the options ask for the progressive EM (with its batches reported).
bool prepare_inference_problem(const genotype_data& data, estimate_set& set, const option_data& option, bool report);
