// The inference problem (estimate_set) and the choice of its loci.
//
// Haplotype code: a haplotype over the L selected loci is a 32-bit word, the first selected
// locus in bit L-1 and the last in bit 0; bit 0 = allele 0 (major), 1 = allele 1 (minor).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/genotype.h"
#include "core/option.h"

constexpr int MAX_LOCI = 32;                // loci of one haplotype code
constexpr double NONZERO_FREQUENCY = 0.00005; // haplotypes below this are not reported

// Parameters of the quantitative-trait model.
struct QTL_parameter {
  double origin = 0;                 // the class means are held as deviations from it
  double mean[3] = {0, 0, 0};        // mean trait value of diplotype class k, less origin
  double sigma = 0;                  // standard deviation common to all classes
  double class_sigma[3] = {0, 0, 0}; // standard deviation within class k (reported only)
};

// One haplotype pair of the combination table: codes while it is built, then indices into
// the possible haplotype array.
struct haplotype_pair {
  std::uint32_t first;
  std::uint32_t second;
};

// The 4-byte class entry of one candidate diplotype.
struct diplotype_class_entry {
  std::uint8_t first_is_target;  // first haplotype matches the target
  std::uint8_t second_is_target; // second haplotype matches the target
  std::uint8_t single_target;    // exactly one matches (set by the over-dominant model)
  std::uint8_t diplotype_class;  // class 0, 1 or 2 under the mode applied last
};

// One distinct pair of multi-locus genotype and phenotype code, with its compatible diplotypes.
struct packed_genotype {
  std::uint32_t low_alleles = 0;         // smaller allele code per locus (0 where missing)
  std::uint32_t high_alleles = 0;        // larger allele code per locus (0 where missing)
  std::uint32_t missing_mask = 0;        // one or both alleles missing
  std::uint32_t double_missing_mask = 0; // both alleles missing
  int phenotype = 0;                     // phenotype code of its subjects
  double subject_count = 0;              // subjects with exactly this genotype and phenotype
  int diplotype_count = 0;               // compatible diplotypes
  haplotype_pair* diplotypes = nullptr;  // first of its pairs in a combination table
  diplotype_class_entry* classes = nullptr; // first of its class entries
  // The distinct haplotype indices of its pairs in ascending order, or null when not built (the
  // EM then scans every possible haplotype, unless `layout` says how they lie). Points into
  // `genotype_haplotype` of the set that enumerated the pairs, like `diplotypes`.
  const int* member_haplotypes = nullptr;
  int member_count = 0;                  // entries of member_haplotypes
  std::uint8_t layout = 0;               // pair_layout of the pairs, set with the indices
};

// What all_haplotype found out about the pairs of one packed genotype, so that an EM step can
// visit its distinct haplotypes in ascending index order without a list.
enum pair_layout : std::uint8_t {
  PAIRS_UNKNOWN = 0,   // see member_haplotypes
  // Every haplotype is in one pair only; the first haplotypes ascend, the second ones descend
  // and lie above them: the phases of one fully typed genotype, as enumerated. In ascending
  // order the haplotypes are the firsts in pair order, then the seconds in reverse pair order.
  PAIRS_PHASES = 1,
  PAIRS_HOMOZYGOUS = 2, // a single pair (h, h)
};

// One inference problem. Tables that have not been built are empty.
// A copy of a set (null hypothesis, bootstrap replicate) gets its own packed genotype table
// whose entries still point at the diplotype lists (and, for a replicate, the class entries)
// of the set it was copied from.
struct estimate_set {
  int genotype_count = 0;           // packed genotypes in `genotype`
  int association_df = 0;           // degrees of freedom of the association test in force
  double inverse_subjects = 0;      // 1/N, N = subjects used for inference
  double inverse_phenotyped = 0;    // 1/(N - used subjects whose phenotype code is negative)
  double penetrance[3] = {0, 0, 0}; // P(phenotype 1 | class k)
  double non_penetrance[3] = {0, 0, 0};
  QTL_parameter qtl;
  double class_count[3][2] = {{0, 0}, {0, 0}, {0, 0}}; // expected subjects by class and phenotype
  int model = 0;                    // 0 no association, 1 dominant, 2 recessive, 3 genotype, 4 over dominant
  std::uint32_t target_pattern = 0; // allele bits of the target at its constrained loci
  std::uint32_t target_mask = 0;    // constrained loci of the target (0 = every haplotype matches)
  int locus_count = 0;              // L
  long long ld_df = 0;              // degrees of freedom of the LRC test (2^32 - 33 for 32 loci)
  int diplotype_total = 0;          // entries of `combination`
  int max_diplotypes = 0;           // largest diplotype count of one packed genotype
  int haplotype_count = 0;          // possible haplotypes
  int nonzero_count = 0;            // haplotypes with estimated frequency >= 0.00005
  // The pairs are those of candidate haplotypes only (progressive EM), not every compatible pair.
  bool trimmed_pairs = false;
  // Who the packing used: per subject of the genotype record it was packed from, the index of its
  // packed genotype (-1 = left out), the subjects used, those of them without a known phenotype,
  // and the subjects left out for missing data (with their number of missing loci), in file order.
  std::vector<int> subject_entry;
  int effective_subject_count = 0;
  int phenotype_unknown_count = 0;
  struct excluded_subject {
    int subject;
    int missing_loci;
  };
  std::vector<excluded_subject> excluded;
  std::vector<int> locus;                   // "Loci selection table": genotype-file index of each selected locus
  std::vector<double> allele_frequency;     // "Allele frequency for selected loci": allele-0 frequency
  std::vector<packed_genotype> genotype;    // "Packed genotype structure table"
  std::vector<haplotype_pair> combination;  // "Haplotype combination table"
  std::vector<diplotype_class_entry> diplotype_class; // "Diplotype class array for possible haplotype"
  // "Haplotype list of each genotype": member_haplotypes of the packed genotypes that need one
  std::vector<int> genotype_haplotype;
  std::vector<std::uint32_t> haplotype;     // "Possible haplotype array", ascending codes
  std::vector<int> order;                   // "Array for sort frequency": by decreasing frequency
  std::vector<double> frequency;            // estimated frequency of each possible haplotype
};

std::unique_ptr<estimate_set> alloc_estimate_set();
void free_estimate_set(std::unique_ptr<estimate_set>& set);
// Copies every field of an estimate set except its own tables: the scalars and model fields, the
// loci, the possible haplotypes and the allele frequencies. The combination table, the class array
// and the haplotype lists stay empty in the copy: a copy's packed genotypes reach those of the
// source through their pointers. The packed genotype table, order and frequency stay empty too.
void copy_estimate_set_fields(const estimate_set& source, estimate_set& copy);
// Copies the penetrances, non-penetrances and class counts between records that hold them: an
// estimate set, or a block that keeps them aside while an EM or a restart overwrites the set's.
template <class From, class To>
void copy_penetrance_fields(const From& from, To& to) {
  for (int k = 0; k < 3; k++) {
    to.penetrance[k] = from.penetrance[k];
    to.non_penetrance[k] = from.non_penetrance[k];
    to.class_count[k][0] = from.class_count[k][0];
    to.class_count[k][1] = from.class_count[k][1];
  }
}

std::unique_ptr<estimate_set> select_loci(const genotype_data& data, const option_data& option);
// Turns the site names of the select_loci list into locus numbers of the genotype record: a name
// is the ID of one site, or else CHR:POS of one site (for sites written without an ID). A name
// that is unknown, that names two sites, or that is given for a text-layout input (which names
// no site) is an error naming it and the file; all are reported before the checkpoint.
// Returns 0, or 1 when an interactive run failed.
int resolve_locus_names(const genotype_data& data, option_data& option, const std::string& file_name);
// Genotype-file indices of the loci passing the SNP rejection criterion (strictly), in file order.
std::vector<int> filter_loci(const genotype_data& data, const option_data& option, int* count);
// The window of `window_size` filtered loci from position `start` of the filtered list.
std::unique_ptr<estimate_set> select_window(int start, const std::vector<int>& filtered, const genotype_data& data,
                                            int window_size);
// The frequency criterion of the common haplotypes: the option's value, or 5/N of the solved set
// when the option file gave none.
double haplotype_frequency_criterion(const estimate_set& set, const option_data& option);
// Cuts a solved set to its common haplotypes, those of frequency >= criterion (at most 32).
int save_non_zero_haplotype_set(estimate_set& set, double criterion);
// Haplotypes with frequency >= 0.00005 among the first `count` of `order` (by decreasing frequency).
int count_nonzero_haplotype(int count, const std::vector<double>& frequency, const std::vector<int>& order);
// Allele-0 frequency of each selected locus summed over the first `count` haplotypes of `order`.
int estimated_allele_frequency(const estimate_set& set, int count, const std::vector<int>& order,
                               const std::vector<double>& frequency, std::vector<double>& allele_frequency);
