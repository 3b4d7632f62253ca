// Enumeration of the haplotype pairs compatible with each packed genotype.
#pragma once

#include <cstdint>

#include "haplotype/select.h"

// Builds the pairs of every packed genotype into set.combination. A problem whose pairs or
// possible haplotypes cannot be held stops the run at once with the message naming the table and
// its size, before anything is enumerated.
estimate_set& combination(estimate_set& set);
// What the tables of a problem will hold, counted from the packed genotypes before anything is
// enumerated.
struct problem_size {
  double pairs = 0.0;                // compatible pairs of every packed genotype
  double least_haplotypes = 1.0;     // possible haplotypes at the least: the widest genotype's span
  double estimated_haplotypes = 1.0; // the spans summed, at most 2^L: shared haplotypes count again
  double listed_members = 0.0;       // entries of the distinct-haplotype lists of genotypes with missing alleles
};
problem_size estimate_problem_size(const estimate_set& set);
// Stops the run at once, with the message naming the table, the estimate and the memory
// available (the free memory, the control group's limit or HAPLOTRAIT_MEMORY_LIMIT), when the
// tables of a problem of this size cannot be held: more pairs than an int counts, a combination
// table and possible haplotype array beyond the memory available, or an EM whose estimated
// working set is. The first two count the haplotypes at their least, so that they are never
// wrong; the working set counts them as estimated.
void check_problem_size(const problem_size& size);
// Number of haplotype pairs compatible with a packed genotype, over every completion of its
// missing alleles, from its bit words alone (exact below 2^53).
double compatible_pair_count(const packed_genotype& genotype);
// Number of distinct haplotypes its pairs hold at the least: 2 to the number of its loci that are
// heterozygous in some completion.
double haplotype_span(const packed_genotype& genotype);
// Next completion of the missing alleles of one genotype; 0 when none is left.
int set_genotype(packed_genotype& genotype, int locus_count, const std::uint32_t* locus_bit,
                 int* odometer, int odometer_length, std::uint32_t* completed_low,
                 std::uint32_t* heterozygous_mask);
int all_haplotype(estimate_set& set);
int set_diplotype_class(estimate_set& set);
