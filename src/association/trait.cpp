// Placeholder definitions; replaced by the module's implementation.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "association/trait.h"

// Every function here ignores its arguments, leaves the estimate set untouched and returns 0, so a
// caller reading an inheritance model from the set gets whatever was there before.
int trait_inheritance_model(estimate_set& set, int mode, int print) { return 0; }

int no_association_model(estimate_set& set) { return 0; }

int dominant_model(estimate_set& set) { return 0; }

int recessive_model(estimate_set& set) { return 0; }

int genotype_model(estimate_set& set) { return 0; }

int over_dominant_model(estimate_set& set) { return 0; }

int print_inheritance_model(int mode) { return 0; }
