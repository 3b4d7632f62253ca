// Shared helpers of the benchmarks: a genotype simulator with fixed seeds, wall-clock timing,
// peak memory, and redirection of the report output.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  double missing_allele_rate = 0.0; // probability that one allele is missing, each allele on its own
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
// Bytes of the whole genotype record: the genotype table and the subject and locus records.
std::size_t genotype_data_bytes(const genotype_data& data);

// Wall-clock seconds since an arbitrary origin.
double wall_seconds();
// Processor seconds used by this process so far. On a machine shared with other work the wall
// time also counts the time the process waited for a processor; this does not.
double cpu_seconds();
// Processor seconds used by the calling thread so far.
double thread_cpu_seconds();

// Peak resident memory of this process so far, in MiB (getrusage ru_maxrss).
double peak_memory_mib();

// Sends standard output to a file (for example /dev/null) until restore_stdout is called, so
// that printing is timed but not shown.
void redirect_stdout(const std::string& path);
void restore_stdout();

// Writes the cohort as the program's input files in `directory` (which must exist):
// genotype.txt (layout "original": name, phenotype code, one "a/b" genotype per locus, "*" for a
// missing allele), phenotype.txt and qtl.txt (layout "no_ID", one value per subject; qtl.txt
// with the trait values to six decimals).
void write_cohort_files(const genotype_data& data, const std::string& directory);

// FNV-1a digest of a file's bytes as 16 hex digits ("-" when it cannot be read): a report written
// by a scenario can be compared between builds without keeping it.
std::string file_digest(const std::string& path);

// The work count of a scenario: `full`, or a tenth of it (at least 1) when the benchmark was
// started with --quick (short runs for valgrind --tool=callgrind instruction counts).
int scaled_count(int full);

// Prints one result line: "name: value unit".
void report_figure(const char* name, double value, const char* unit);

// The figures of one scenario, printed as one row of the benchmark table.
struct bench_row {
  std::string name;
  double wall = 0;         // seconds of the timed work
  double cpu = 0;          // processor seconds of the same work
  double main_cpu = 0;     // the part of them spent by the thread that started the work (with
                           // -t 1 all of it; with more threads the critical path on free cores)
  double em_seconds = 0;   // processor seconds of the EM alone, 0 when the scenario has none
  double em_pairs = 0;     // diplotype pairs processed by that EM (iterations x pairs)
  double peak_mib = 0;     // peak resident memory of the scenario's process
  double start_mib = 0;    // resident memory before the scenario built its data
  double data_mib = 0;     // genotype data plus diplotype table
  std::string note;        // one line of detail, printed under the table
};

// Runs each named scenario in a process of its own (so that every peak memory is that scenario's
// alone) and prints the table of their rows. A scenario function fills its row. With names given
// on the command line only those scenarios run; "list" prints the names; "--quick" (first) runs
// every scenario with a tenth of its work (see scaled_count).
struct bench_scenario {
  const char* name;
  void (*run)(bench_row& row);
};
int run_bench_table(const char* title, const bench_scenario* scenarios, int count, int argc, char** argv);
