// Cohorts for the resampling tests: a small simulator with fixed seeds, and the state in which the
// inference and association drivers hand a solved problem to the bootstrap and permutation tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "option_adapters.h"
#include "model/emp.h"
#include "model/emq.h"
#include "model/trait.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "input/genotype.h"
#include "core/option.h"

namespace resampling_test {

// Haplotypes are mosaics of four founders with frequencies 0.48, 0.24, 0.16, 0.12. Founder 0 alone
// carries allele 1 at the first locus, so "allele 1 at locus 1" (the target below) marks it.
// The phenotype and the trait depend on the number of founder-0 copies.
struct cohort {
  int subjects = 200;
  int loci = 3;
  double risk[2] = {0.3, 0.3};  // P(affected) without / with a copy of the target
  double qtl_effect = 0.0;      // trait shift per copy of the target
  double missing_rate = 0.0;    // probability that a genotype is missing (both alleles)
  std::uint64_t seed = 1;
};

inline std::unique_ptr<genotype_data> simulate(const cohort& c) {
  std::mt19937_64 generator(c.seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  const int L = c.loci;
  const int N = c.subjects;
  const std::uint8_t founder[4][8] = {
      {1, 0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 0, 1, 1}, {0, 1, 0, 0, 1, 1, 0, 1}};
  const double weight[4] = {0.48, 0.24, 0.16, 0.12};
  auto pick = [&]() {
    double u = uniform(generator);
    for (int k = 0; k < 3; k++) {
      if ((u -= weight[k]) < 0) return k;
    }
    return 3;
  };
  auto data = std::make_unique<genotype_data>();
  data->locus_count = L;
  data->subject_count = N;
  data->locus.resize(L);
  data->subject.resize(N);
  data->genotype_block.assign(static_cast<std::size_t>(N) * L, 0);
  for (int i = 0; i < N; i++) {
    subject_data& s = data->subject[i];
    s.genotype = data->genotype_block.data() + static_cast<std::size_t>(i) * L;
    s.name = "S" + std::to_string(i + 1);
    int carriers = 0;
    std::uint8_t allele[2][8];
    for (auto& h : allele) {
      int k = pick();
      if (k == 0) carriers++;
      for (int j = 0; j < L; j++) {
        // Rare switches of founder and rare mutations, never at the first locus.
        if (j > 0 && uniform(generator) < 0.03) k = pick();
        h[j] = founder[k][j] ^ (j > 0 && uniform(generator) < 0.01 ? 1 : 0);
      }
    }
    for (int j = 0; j < L; j++) {
      unsigned lo = allele[0][j], hi = allele[1][j];
      if (lo > hi) std::swap(lo, hi);
      if (j > 0 && c.missing_rate > 0 && uniform(generator) < c.missing_rate) lo = hi = 2;
      s.genotype[j] = static_cast<std::uint8_t>(lo | (hi << 4));
    }
    s.phenotype = uniform(generator) < c.risk[carriers > 0 ? 1 : 0] ? 1 : 0;
    s.QTL_value = s.QTL_raw_value = c.qtl_effect * carriers + normal(generator);
  }
  for (int j = 0; j < L; j++) {
    locus_data& locus = data->locus[j];
    locus.allele_name[0] = "A";
    locus.allele_name[1] = "G";
    for (int i = 0; i < N; i++) {
      const std::uint8_t g = data->subject[i].genotype[j];
      for (unsigned a : {g & 0x0fu, static_cast<unsigned>(g >> 4)}) {
        if (a == 2) {
          locus.missing_allele_total++;
        } else {
          locus.allele_total[a]++;
        }
      }
    }
    locus.allele_count = 2;
    locus.major_allele_frequency =
        static_cast<double>(locus.allele_total[0]) / (locus.allele_total[0] + locus.allele_total[1]);
  }
  return data;
}

// Options of a quiet run with the defaults otherwise.
inline option_data quiet_options() {
  option_data option;
  init_option(option);
  option.full_report = 0;
  return option;
}

// Every locus selected, as select_loci would leave the set before packing.
inline std::unique_ptr<estimate_set> all_loci(const genotype_data& data) {
  auto set = std::make_unique<estimate_set>();
  set->locus_count = data.locus_count;
  for (int j = 0; j < data.locus_count; j++) {
    set->locus.push_back(j);
    set->allele_frequency.push_back(data.locus[j].major_allele_frequency);
  }
  return set;
}

// The set as the inference driver leaves it (frequencies, order, estimated allele frequencies).
inline std::unique_ptr<estimate_set> solved_frequencies(genotype_data& data, option_data& option) {
  auto set = all_loci(data);
  const int saved = option.bootstrap;
  option.bootstrap = 0;
  estimate_haplotype(data, *set, option);
  option.bootstrap = saved;
  return set;
}

// The set as an association driver leaves it for a single target (allele 1 at the first locus):
// packed, enumerated, its mode applied, the alternative estimate and parameters of the real data
// in place. Returns the observed LRC (alternative minus no-association log10 likelihood, both EMs
// from the start chosen by the options).
inline double solve_association(genotype_data& data, estimate_set& set, option_data& option, int model, bool qtl) {
  setup_EM(data, set, option.reject_missing);
  combination(set);
  all_haplotype(set);
  const std::uint32_t target = 1U << (set.locus_count - 1);
  set.target_pattern = target;
  set.target_mask = target;
  set_diplotype_class(set);
  set.model = model;
  set.association_df = trait_inheritance_model(set, model);
  std::vector<double> old_step, estimate, null_estimate, work;
  Init_frequency(set, estimate, option.initialize);
  null_estimate = estimate;
  const double L1 = qtl ? EM_iteration_with_QTL(set, option, data, old_step, estimate, work, 0)
                        : EM_iteration_with_penetrance(set, option, old_step, estimate, work, 0);
  const estimate_set parameters = set;  // the alternative estimate's parameters
  no_association_model(set);
  const double L0 = qtl ? EM_iteration_with_QTL(set, option, data, old_step, null_estimate, work, 0)
                        : EM_iteration_with_penetrance(set, option, old_step, null_estimate, work, 0);
  trait_inheritance_model(set, model);
  for (int k = 0; k < 3; k++) {
    set.penetrance[k] = parameters.penetrance[k];
    set.non_penetrance[k] = parameters.non_penetrance[k];
  }
  set.qtl = parameters.qtl;
  set.frequency = estimate;
  set.order.assign(set.haplotype_count, 0);
  return L1 - L0;
}

// The class entries of every packed genotype, in table order.
inline std::vector<std::uint8_t> class_bytes(const estimate_set& set) {
  std::vector<std::uint8_t> bytes;
  for (const packed_genotype& g : set.genotype) {
    for (int i = 0; i < g.diplotype_count; i++) {
      bytes.push_back(g.classes[i].first_is_target);
      bytes.push_back(g.classes[i].second_is_target);
      bytes.push_back(g.classes[i].single_target);
      bytes.push_back(g.classes[i].diplotype_class);
    }
  }
  return bytes;
}

// The lines of a report that follow the first line starting with `heading`, up to a blank line.
inline std::vector<std::string> lines_after(const std::string& report, const std::string& heading) {
  std::istringstream in(report);
  std::string line;
  std::vector<std::string> lines;
  bool inside = false;
  while (std::getline(in, line)) {
    if (inside) {
      if (line.empty()) break;
      lines.push_back(line);
    } else if (line.rfind(heading, 0) == 0) {
      inside = true;
    }
  }
  return lines;
}

// Numbers of one line, whitespace-separated; words that are not numbers are skipped.
inline std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  std::vector<double> values;
  while (in >> word) {
    try {
      std::size_t used = 0;
      const double v = std::stod(word, &used);
      if (used == word.size()) values.push_back(v);
    } catch (...) {
    }
  }
  return values;
}

}  // namespace resampling_test
