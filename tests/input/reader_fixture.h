// Expected variant tables of the reader tests, built from what bcftools and plink wrote when the
// fixtures were made (tests/tools/make_reader_fixtures.sh), never from the readers' own output.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/variant_table.h"

inline std::string reader_data(const std::string& name) {
  return std::string(HAPLOTRAIT_TEST_DATA) + "/readers/" + name;
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "fixture " << path << " is missing";
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> split_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// One bcftools GT string as the readers' code: copies of allele 1, any "." is missing.
inline std::uint8_t code_of_gt(const std::string& gt) {
  if (gt.find('.') != std::string::npos) return variant_missing;
  int sum = 0;
  for (char c : gt)
    if (c >= '0' && c <= '9') sum += c - '0';
  return static_cast<std::uint8_t>(sum);
}

// The table bcftools describes: samples from `bcftools query -l`, sites and calls from
// `bcftools query -f '%CHROM\t%POS\t%ID\t%REF\t%ALT[\t%GT]\n'`. first_allele is the first
// written allele of the first complete call; half_missing_calls counts calls with one ".".
inline variant_table expected_from_bcftools(const std::string& samples_file, const std::string& gt_file) {
  variant_table table;
  table.sample = read_lines(reader_data(samples_file));
  for (const std::string& line : read_lines(reader_data(gt_file))) {
    const std::vector<std::string> words = split_words(line);
    EXPECT_EQ(words.size(), 5 + table.sample.size()) << line;
    if (words.size() != 5 + table.sample.size()) continue;
    variant_site site;
    site.chrom = words[0];
    site.pos = std::stoll(words[1]);
    site.id = words[2];
    site.allele[0] = words[3];
    site.allele[1] = words[4] == "." ? "" : words[4];
    for (std::size_t s = 0; s < table.sample.size(); s++) {
      const std::string& gt = words[5 + s];
      const std::uint8_t code = code_of_gt(gt);
      table.code.push_back(code);
      if (code == variant_missing && gt != "." && gt != "./." && gt != ".|.") table.half_missing_calls++;
      if (code != variant_missing && site.first_allele < 0) site.first_allele = gt[0] - '0';
    }
    table.site.push_back(site);
  }
  return table;
}

// Compares what every reader must agree on: samples, sites and calls.
inline void expect_same_genotypes(const variant_table& actual, const variant_table& expected, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(actual.sample, expected.sample);
  ASSERT_EQ(actual.site.size(), expected.site.size());
  for (std::size_t k = 0; k < expected.site.size(); k++) {
    const variant_site& a = actual.site[k];
    const variant_site& e = expected.site[k];
    EXPECT_EQ(a.chrom, e.chrom) << "site " << k;
    EXPECT_EQ(a.pos, e.pos) << "site " << k;
    EXPECT_EQ(a.id, e.id) << "site " << k;
    EXPECT_EQ(a.allele[0], e.allele[0]) << "site " << k;
    EXPECT_EQ(a.allele[1], e.allele[1]) << "site " << k;
  }
  ASSERT_EQ(actual.code.size(), expected.code.size());
  std::size_t differences = 0;
  for (std::size_t i = 0; i < expected.code.size(); i++) {
    if (actual.code[i] != expected.code[i] && differences++ < 5)
      ADD_FAILURE() << "site " << i / expected.sample.size() << " sample "
                    << expected.sample[i % expected.sample.size()] << ": code " << int(actual.code[i])
                    << ", expected " << int(expected.code[i]);
  }
  EXPECT_EQ(differences, 0u);
}

// The sites of `table` on chrom with from <= POS <= to, with their calls.
inline variant_table restrict_to(const variant_table& table, const std::string& chrom, long long from, long long to) {
  variant_table part;
  part.sample = table.sample;
  const std::size_t n = table.sample.size();
  for (std::size_t k = 0; k < table.site.size(); k++) {
    const variant_site& site = table.site[k];
    if (site.chrom != chrom || site.pos < from || site.pos > to) continue;
    part.site.push_back(table.site[k]);
    part.code.insert(part.code.end(), table.code.begin() + k * n, table.code.begin() + (k + 1) * n);
  }
  return part;
}
