// The genotype file in memory, read in two layouts, with per-locus allele coding.
//
// Genotype byte: low 4 bits = code of the first allele, high 4 bits = code of the second;
// 0 = allele_name[0], 1 = allele_name[1], 2 = missing. After the genotype summary the smaller
// code is in the low half and code 0 is the major allele.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/large_block.h"
#include "core/option.h"

struct locus_data {
  std::string allele_name[2];        // names of allele codes 0 and 1
  int allele_count = 0;              // distinct allele names seen
  int allele_total[2] = {0, 0};      // copies of allele code 0 and 1
  int missing_allele_total = 0;      // copies of the missing allele "*"
  double major_allele_frequency = 0; // frequency of allele code 0
  int genotype_total[3] = {0, 0, 0}; // subjects with 0/0, 0/1, 1/1
  double HWE_statistic = 0;
  double HWE_p_value = 0;
  double PIC = 0;
  double heterozygosity = 0;
  double heterozygosity_variance = 0;
  // Where the locus lies, for inputs that name their sites (VCF, BCF, PLINK): chromosome,
  // position (1-based) and ID ("." or empty without one).
  std::string chrom;
  long long position = 0;
  std::string id;
};

struct subject_data {
  std::uint8_t* genotype = nullptr; // locus_count bytes in the genotype block
  int phenotype = -1;               // 1 affected, 0 unaffected, -1 unknown; QTL: 1 value present, -1 none
  double QTL_value = 0;             // trait value used by the analysis
  double QTL_raw_value = 0;         // trait value as read
  double QTL_normal_score = 0;      // normal score of the trait value
  std::string name;                 // as the file gives it (the text layouts keep 10 characters)
  int missing_locus_count = 0;      // loci with at least one missing allele
  int missing_allele_count = 0;     // missing alleles over all loci
};

struct genotype_data {
  int locus_count = 0;
  int subject_count = 0;
  std::vector<locus_data> locus;
  std::vector<subject_data> subject;
  large_vector<std::uint8_t> genotype_block; // row i starts at byte i * locus_count
  bool names_sites = false;      // the input names its sites (VCF, BCF, PLINK): the report lists them
  int skipped_sites = 0;         // sites left out (multi-allelic, symbolic, structural)
  std::vector<std::string> skipped_examples;
  long long half_missing_calls = 0; // calls with one allele missing, read as missing
  // A PLINK .fam phenotype column holding a number other than 1, 2, 0 and -9 is a quantitative
  // trait (PLINK's rule): its value per subject, and whether the subject has one (-9 and words
  // that are not decimal numbers are missing; 0 is a value). Empty otherwise.
  bool fam_quantitative = false;
  std::vector<double> fam_value;
  std::vector<char> fam_value_present;
};

// Reads the file, computes the genotype summary (printed by report/genotype_report.h) and returns
// the record; nullptr when reading failed in an interactive run (a batch run has ended by then).
genotype_data* get_genotype(const std::string& file_name, const option_data& option);
// The two layouts, read in two passes over a file that can be positioned back to its start.
// Return 0, or 1 when an interactive run failed.
int get_genotype_original(std::FILE* file, genotype_data& data, const option_data& option);
int get_genotype_prefile(std::FILE* file, genotype_data& data, const option_data& option);
// Codes one allele of one subject at one locus; names[] holds the locus's names in order of first
// appearance (room for 16). Returns 0 coded, 1 name beyond the second, 2 sixteenth name, 3 name
// not registered, 4 name longer than MAX_ALLELE_NAME characters (not registered; the caller
// reports it with the subject's number).
int set_allele_code(int locus, int position, const char* allele, int* name_count,
                    std::string* names, std::uint8_t* genotype, locus_data& locus_entry);
// Cuts the line at the first "#" or, failing that, the first carriage return; 1 = skip the line.
int check_comment(char* line);
// Releases the record; accepts nullptr.
void free_genotype(genotype_data* data);
