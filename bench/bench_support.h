// Shared helpers of the benchmarks: a genotype simulator with fixed seeds, wall-clock timing,
// peak memory, and redirection of the report output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "input/genotype.h"

// Settings of one simulated cohort. Haplotypes are mosaics of a few founder haplotypes (switching
// founder between neighbouring loci with the recombination probability, and flipping an allele
// with the mutation probability), so neighbouring loci are in LD much as in a real region.
struct simulation_settings {
  int subjects = 1000;
  int loci = 10;
  int founders = 6;             // founder haplotypes
  double recombination = 0.02;  // founder switch between neighbouring loci
  double mutation = 0.01;       // allele flip per locus
  double missing_rate = 0.0;    // probability that a genotype is missing (both alleles)
  double case_risk[2] = {0.3, 0.6}; // P(affected) without / with a copy of founder 0 at the first locus
  double qtl_effect = 0.5;      // trait mean shift per copy of founder 0 at the first locus
  std::uint64_t seed = 20240601;
};

// Simulates the cohort and returns genotype_data as the reader and the genotype summary leave
// it: allele 0 is the major allele, the smaller code is in the low half of each byte, allele
// totals, genotype counts and major_allele_frequency are filled. Phenotype codes 0/1 come from
// the case-control model, QTL_value (and QTL_raw_value) from the trait model.
std::unique_ptr<genotype_data> simulate_genotypes(const simulation_settings& settings);

// Bytes of the genotype table (subjects x loci).
std::size_t genotype_bytes(const genotype_data& data);

// Wall-clock seconds since an arbitrary origin.
double wall_seconds();

// Peak resident memory of this process so far, in MiB (getrusage ru_maxrss).
double peak_memory_mib();

// Sends standard output to a file (for example /dev/null) until restore_stdout is called, so
// that printing is timed but not shown.
void redirect_stdout(const std::string& path);
void restore_stdout();

// Prints one result line: "name: value unit".
void report_figure(const char* name, double value, const char* unit);
