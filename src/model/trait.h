// Modes of inheritance: the class of every candidate diplotype and the degrees of freedom.
#pragma once

#include "haplotype/select.h"

// Applies the mode (0 none, 1 dominant, 2 recessive, 3 genotype, 4 over dominant). Returns the
// degrees of freedom.
int trait_inheritance_model(estimate_set& set, int mode);
int no_association_model(estimate_set& set);
int dominant_model(estimate_set& set);
int recessive_model(estimate_set& set);
int genotype_model(estimate_set& set);
int over_dominant_model(estimate_set& set);
