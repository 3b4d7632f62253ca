// Non-parametric bootstrap of haplotype frequencies and of the association parameters.
#pragma once

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"

int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                       estimate_set& replicate_set);
int bootstrap_for_haplotype(genotype_data& data, estimate_set& set, option_data& option);
int bootstrap_with_penetrance(genotype_data& data, estimate_set& set, option_data& option);
int bootstrap_with_QTL(genotype_data& data, estimate_set& set, option_data& option);

// ---- Replicate records, shared by the bootstrap and the permutation tests ----

// Copies the header of a genotype record (counts and locus table) and gives the copy an empty
// subject list of `subjects` entries ("Subject array"). The copied subjects keep pointing at the
// genotype rows of the source.
void copy_genotype_header(const genotype_data& source, genotype_data& copy, int subjects);

// Builds the replicate records of a bootstrap: the genotype header with room for the
// effective_subject_count drawn subjects, and the set with its own packed genotype table (room
// for the source's genotype_count entries) and order array.
void make_bootstrap_replicate(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                              estimate_set& replicate_set);

// Standard error from the sum S and sum of squares Q of B values: sqrt(V / (B - 1)) with
// V = Q - S S / B, negative V taken as 0. A single sample has no spread to measure: B = 1 gives
// a quiet NaN (printed as nan), never a number.
double bootstrap_standard_error(double sum, double square_sum, int samples);
