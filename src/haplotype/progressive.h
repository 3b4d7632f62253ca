// Progressive EM: the candidate haplotypes of a problem over many loci, found by adding the loci a
// few at a time and keeping only the haplotypes that the EM over the loci so far finds frequent.
//
// The full enumeration holds every pair compatible with every genotype, 2^(h-1) for h
// heterozygous loci, which many loci make too large to hold. Here the loci are added in batches
// in their order: the first batch is enumerated in full; each later batch extends only the pairs
// whose two haplotypes the EM over the loci before kept, by every phase of the new loci. After
// each EM, the haplotypes below the trim frequency are dropped, except the two haplotypes of
// each genotype's most probable pair, so that every genotype keeps a compatible pair. The result
// is an approximation: a haplotype whose part over the first loci was dropped never comes back,
// however frequent it would be over all of them.
#pragma once

#include <vector>

#include "core/option.h"
#include "haplotype/select.h"

struct progressive_settings {
  double trim = 1e-6; // haplotypes below this frequency are dropped after each batch
  int batch = 4;      // loci added at a time
};

// What one batch did, for the report.
struct progressive_stage {
  int locus_count = 0;        // loci covered after the batch
  int genotype_count = 0;     // distinct genotypes over them
  long long pair_count = 0;   // pairs the EM of the batch ran on
  int haplotype_count = 0;    // haplotypes those pairs hold
  int kept_count = 0;         // haplotypes kept for the next batch
  double likelihood = 0.0;    // log10 likelihood the EM of the batch reached
};

// Builds the pairs of the set's packed genotypes (packed by setup_EM over all its loci) from the
// candidates found progressively, in place of combination and all_haplotype: set.combination,
// the possible haplotypes and the lists of each genotype hold the pairs of the candidates only,
// and set.trimmed_pairs is set. The EMs of the batches iterate as `settings` says but stop once the
// log10 likelihood changes by 1e-3 or less, each from the estimate of the batch before extended
// by the allele frequencies of the new loci. Every batch's
// table is checked against the memory available before it is built. Returns the batches' records.
std::vector<progressive_stage> progressive_candidates(estimate_set& set, const em_settings& settings,
                                                      const progressive_settings& progressive);
