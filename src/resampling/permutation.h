// Permutation tests of both association models.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "core/option.h"
#include "model/trait_model.h"

// The permutation p-value of an observed LRC: the share of `samples` shuffles of the phenotypes
// (or trait values) among the used subjects whose statistic reaches the observed one, each shuffle
// fitted as the data were (the set's mode and target, `restarts` random restarts).
double permutation_test(const trait_model& model, const genotype_data& data, const estimate_set& set,
                        const em_settings& settings, int samples, int restarts, double observed_LRC);

// ---- The shuffled problem, built once per test and refilled for every shuffle ----
//
// A shuffle changes the phenotype codes only, never a genotype, so the shuffled problem has the
// genotypes of the analysed one: the same diplotype lists in the same order and the same possible
// haplotypes. Its packed genotypes are therefore formed by merging the subjects by (source genotype,
// shuffled phenotype code) in file order, exactly as packing the shuffled subjects would, and point
// at the diplotype lists of the analysed set; only the class bytes, which the modes rewrite, are
// the shuffled set's own.
struct permutation_problem {
  genotype_data permuted;                 // the subjects used, in file order, with shuffled phenotypes
  std::unique_ptr<estimate_set> set;      // the shuffled problem
  bool moves_trait_value = false;         // QTL: the value moves with its presence mark
  std::vector<int> phenotype_pool;        // "Phenotype array for permutation": code of each subject
  std::vector<double> value_pool;         // its trait value (QTL)
  std::vector<double> keys;               // "Array to randomize phenotype"
  std::vector<int> index;                 // "Index array for phenotype"
  std::vector<int> source_entry;          // analysed packed genotype of each permuted subject
  std::vector<int> genotype_id;           // per analysed entry: id of its genotype (phenotype aside)
  std::vector<int> representative;        // per genotype id: the first analysed entry with it
  std::vector<int> code_id;               // per pool entry: id of its phenotype code
  std::vector<int> codes;                 // the distinct phenotype codes
  std::vector<int> entry_of_key;          // (genotype id, code id) -> shuffled entry, -1 = none yet
  std::vector<int> key_of_entry;
  std::vector<int> entry_count;           // subjects of each shuffled entry
  std::vector<std::uint8_t> is_target;    // per possible haplotype: it matches the target
};

// Copies the used subjects and the phenotype pool, and sets up the shuffled set from the analysed
// one (every field copied, the possible haplotypes included).
void prepare_permutation(const genotype_data& data, const estimate_set& set, bool moves_trait_value,
                         permutation_problem& problem);
// Draws one key per subject and hands the pool out in the order of decreasing keys.
void shuffle_phenotypes(permutation_problem& problem);
// Packs the shuffled subjects into the shuffled set: its packed genotypes (in order of first
// occurrence), their counts and the subjects' packed_index, the class entries with their target
// flags, and the counts of the record.
void rebuild_permuted_set(permutation_problem& problem, const estimate_set& source);
