// Hand-built genotype data for the haplotype and LD unit tests.
#pragma once

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input/genotype.h"

// One subject: its phenotype code and one token per locus, "a/b" with a, b in {0, 1, *}
// (already normalised: 0 = major allele, and "1/*" keeps the known allele in the low half).
struct fixture_subject {
  int phenotype;
  std::string genotypes;  // tokens separated by blanks, e.g. "0/1 1/1 */*"
};

// Builds genotype_data as the reader and the summary would leave it: genotype bytes, allele
// names (locus k gets names[k] or "A"/"G"), allele totals and counts, major allele frequency.
inline std::unique_ptr<genotype_data> make_genotypes(const std::vector<fixture_subject>& subjects,
                                                     const std::vector<std::pair<std::string, std::string>>& names = {}) {
  auto data = std::make_unique<genotype_data>();
  const int N = static_cast<int>(subjects.size());
  int L = 0;
  {
    std::istringstream in(subjects.empty() ? std::string() : subjects[0].genotypes);
    std::string token;
    while (in >> token) L++;
  }
  data->locus_count = L;
  data->subject_count = N;
  data->locus.resize(L);
  data->subject.resize(N);
  data->genotype_block.assign(static_cast<std::size_t>(N) * L, 0);
  for (int i = 0; i < N; i++) {
    subject_data& s = data->subject[i];
    s.genotype = data->genotype_block.data() + static_cast<std::size_t>(i) * L;
    s.phenotype = subjects[i].phenotype;
    s.name = "S" + std::to_string(i + 1);
    std::istringstream in(subjects[i].genotypes);
    std::string token;
    for (int j = 0; j < L && in >> token; j++) {
      auto code = [](char c) { return c == '*' ? 2u : static_cast<unsigned>(c - '0'); };
      const unsigned lo = code(token[0]);
      const unsigned hi = code(token[2]);
      s.genotype[j] = static_cast<std::uint8_t>(lo | (hi << 4));
      for (unsigned a : {lo, hi}) {
        if (a == 2) {
          data->locus[j].missing_allele_total++;
        } else {
          data->locus[j].allele_total[a]++;
        }
      }
      if (lo != 2 && hi != 2) data->locus[j].genotype_total[lo + hi]++;
    }
  }
  for (int j = 0; j < L; j++) {
    locus_data& locus = data->locus[j];
    const std::string a = j < static_cast<int>(names.size()) ? names[j].first : "A";
    const std::string b = j < static_cast<int>(names.size()) ? names[j].second : "G";
    locus.allele_name[0] = a;
    locus.allele_name[1] = b;
    locus.allele_count = (locus.allele_total[0] > 0) + (locus.allele_total[1] > 0);
    if (locus.allele_count == 1) locus.allele_name[1] = "   ";
    const int n = locus.allele_total[0] + locus.allele_total[1];
    locus.major_allele_frequency = static_cast<double>(locus.allele_total[0]) / n;
  }
  return data;
}

// `count` copies of one subject row.
inline void add_subjects(std::vector<fixture_subject>& subjects, int count, int phenotype, const std::string& row) {
  for (int i = 0; i < count; i++) subjects.push_back({phenotype, row});
}
