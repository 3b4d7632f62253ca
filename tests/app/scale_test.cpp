// Whole runs at the edges of scale: a trait whose values share a large common part, and problems
// whose tables cannot be held.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& line, const std::string& start) { return line.compare(0, start.size(), start) == 0; }

// What a QTL report says about the trait, split into the lines that must not move at all when the
// values are shifted (statistics, p-values, likelihoods, standard deviations, class counts) and
// the numbers that must move by the shift (means and their limits), with the shift taken off.
struct trait_report {
  std::vector<std::string> fixed;
  std::vector<long double> shifted;
  std::vector<long double> sd_limits;
};

trait_report read_trait_report(const std::string& out, long double offset) {
  trait_report report;
  bool in_trait = false;
  for (const std::string& line : lines_of(out)) {
    if (starts_with(line, "=== Simultaneous inference of haplotypes and QTL")) in_trait = true;
    if (!in_trait) continue;
    if (line.find("Statistic for chi-square") != std::string::npos || line.find("p_value =") != std::string::npos ||
        starts_with(line, "Final log10 Likelihood") || starts_with(line, "log10 likelihood assuming no association") ||
        starts_with(line, "Likelihood Ratio Criteria") || starts_with(line, "Initial log10 likelihood") ||
        line.find("expected number") != std::string::npos) {
      report.fixed.push_back(line);
    }
    const std::size_t equals = line.find(" = ");
    if (line.find("QTL mean value") != std::string::npos && equals != std::string::npos) {
      // "= m" or "= m  95% CI: a - b"
      const char* p = line.c_str() + equals + 3;
      char* end = nullptr;
      report.shifted.push_back(std::strtold(p, &end) - offset);
      const char* ci = std::strstr(end, "CI:");
      if (ci != nullptr) {
        report.shifted.push_back(std::strtold(ci + 3, &end) - offset);
        report.shifted.push_back(std::strtold(std::strstr(end, "-") + 1, &end) - offset);
      }
    }
    if (line.find("QTL standard deviation") != std::string::npos && equals != std::string::npos) {
      char* end = nullptr;
      const std::string value = line.substr(equals + 3, 7);
      report.fixed.push_back("sd " + value);
      const char* ci = std::strstr(line.c_str(), "CI:");
      if (ci != nullptr) {
        report.sd_limits.push_back(std::strtold(ci + 3, &end));
        report.sd_limits.push_back(std::strtold(std::strstr(end, "-") + 1, &end));
      }
    }
  }
  return report;
}
}  // namespace

// The trait of tests/data/qtl_shifted_trait (standard deviation 0.98, four subjects without a
// value, multiples of 1/16 so that every shift below is held exactly) recorded with a common
// offset: as measured, in kelvin, below zero, and with 1e9 and 1e12 added. The statistics,
// p-values, likelihoods and standard deviations must read the same to the report's precision,
// and the means and their limits move by the offset (to the spacing of doubles near 1e12).
TEST(TraitOffset, ReportsDoNotDependOnWhereTheZeroIs) {
  const std::string folder = std::string(HAPLOTRAIT_TEST_DATA) + "/qtl_shifted_trait";
  std::vector<std::string> values = lines_of(read_file(folder + "/qtl.txt"));
  ASSERT_EQ(values.size(), 48u);
  const std::string genotype = write_temp_file(read_file(folder + "/genotype.txt"));
  const std::string options = write_temp_file(read_file(folder + "/options.txt"));
  // The file holds the values with 1e12 added; the runs add these offsets to the values as measured.
  const long double offsets[] = {0.0L, 273.15L, -40.0L, 1e9L, 1e12L};
  trait_report reference;
  for (const long double offset : offsets) {
    SCOPED_TRACE(testing::Message() << "offset " << static_cast<double>(offset));
    std::string text;
    for (const std::string& value : values) {
      if (value.empty()) {
        text += "\n";
        continue;
      }
      const long double measured = std::strtold(value.c_str(), nullptr) - 1e12L;  // exact
      char shifted[64];
      std::snprintf(shifted, sizeof shifted, "%.17g\n", static_cast<double>(measured + offset));
      text += shifted;
    }
    const std::string qtl = write_temp_file(text);
    const run_result run = run_haplotrait("-f " + options + " -g " + genotype + " -Q " + qtl);
    std::remove(qtl.c_str());
    ASSERT_EQ(run.status, 0) << run.out;
    const trait_report report = read_trait_report(run.out, offset);
    if (offset == 0.0L) {
      reference = report;
      // Two modes: statistics, p-values and likelihoods, three means with limits (genotype mode).
      ASSERT_GE(reference.fixed.size(), 2u * 7);
      ASSERT_EQ(reference.shifted.size(), 3u * (2 + 3));
      continue;
    }
    EXPECT_EQ(report.fixed, reference.fixed);
    ASSERT_EQ(report.shifted.size(), reference.shifted.size());
    // Doubles near 1e12 lie 1.2e-4 apart, and the limits are bisected to 1e-5 below that.
    for (std::size_t i = 0; i < report.shifted.size(); i++) {
      EXPECT_NEAR(static_cast<double>(report.shifted[i]), static_cast<double>(reference.shifted[i]), 3e-4) << i;
    }
    ASSERT_EQ(report.sd_limits.size(), reference.sd_limits.size());
    for (std::size_t i = 0; i < report.sd_limits.size(); i++) {
      EXPECT_NEAR(static_cast<double>(report.sd_limits[i]), static_cast<double>(reference.sd_limits[i]), 1.5e-4) << i;
    }
  }
  std::remove(genotype.c_str());
  std::remove(options.c_str());
}

// 26 loci heterozygous in every subject: 2^25 pairs (268 MB) and 2^26 possible haplotypes, whose
// code and three frequency arrays take 1.9 GB more. Under a budget that cannot hold them the run
// stops before enumerating anything, naming the table and its size; HAPLOTRAIT_MEMORY_LIMIT plays
// the part of a small machine or a container's limit.
TEST(MemoryBudget, ProblemBeyondTheBudgetStopsAtOnceNamingTheTable) {
  std::string rows;
  for (int s = 0; s < 3; s++) {
    rows += "H" + std::to_string(s) + " 1";
    for (int j = 0; j < 26; j++) rows += " A/G";
    rows += "\n";
  }
  const std::string genotype = write_temp_file(rows);
  const std::string options = write_temp_file("haplotype\n");
  struct budget_case {
    const char* limit;
    std::string message;  // up to the budget, which the machine may make smaller still
  };
  const budget_case cases[] = {
      {"100M",
       "*** Haplotype combination table was not allocated: 33554432 haplotype pairs compatible with the genotypes "
       "need 268435456 bytes, more than the "},
      {"1G",
       "*** Possible haplotype array was not allocated: at least 67108864 possible haplotypes need 1879048192 bytes "
       "besides the 268435456 bytes of the haplotype combination table, more than the "},
  };
  for (const budget_case& c : cases) {
    SCOPED_TRACE(c.limit);
    setenv("HAPLOTRAIT_MEMORY_LIMIT", c.limit, 1);
    const run_result run = run_haplotrait("-f " + options + " -g " + genotype);
    unsetenv("HAPLOTRAIT_MEMORY_LIMIT");
    EXPECT_EQ(run.status, 1);
    const std::size_t at = run.out.find("=== Haplotype inference ===");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::vector<std::string> lines = lines_of(run.out.substr(at));
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_TRUE(starts_with(last, c.message)) << last;
    EXPECT_NE(last.find(" bytes of memory available."), std::string::npos) << last;
    EXPECT_EQ(run.out.find("Number of possible haplotypes"), std::string::npos);
  }
  std::remove(genotype.c_str());
  std::remove(options.c_str());
}

// 300 distinct genotypes over 24 loci, heterozygous at the first 14 and homozygous elsewhere in a
// pattern of their own: 300 x 2^13 pairs (20 MB) whose haplotypes are never shared, 300 x 2^14 of
// them. The table and the widest genotype's haplotypes fit a budget of 200 MB, but the EM over
// 4.9 million haplotypes (their codes, frequency arrays and order) does not: the run says so
// before enumerating, naming the pairs and the haplotypes it estimated and the remedy.
TEST(MemoryBudget, EMWorkingSetBeyondTheBudgetStopsBeforeEnumerating) {
  std::string rows;
  for (int s = 0; s < 300; s++) {
    rows += "H" + std::to_string(s) + " 1";
    for (int j = 0; j < 14; j++) rows += " A/G";
    for (int j = 0; j < 10; j++) rows += (s >> j) & 1 ? " G/G" : " A/A";
    rows += "\n";
  }
  const std::string genotype = write_temp_file(rows);
  const std::string options = write_temp_file("haplotype\n");
  setenv("HAPLOTRAIT_MEMORY_LIMIT", "200M", 1);
  const run_result run = run_haplotrait("-f " + options + " -g " + genotype);
  unsetenv("HAPLOTRAIT_MEMORY_LIMIT");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  EXPECT_TRUE(starts_with(last, "*** Haplotype EM tables was not allocated: the EM over 2457600 haplotype pairs and "
                                "about 4915200 possible haplotypes would hold an estimated "))
      << last;
  EXPECT_NE(last.find("bytes, more than the "), std::string::npos) << last;
  EXPECT_NE(last.find("HAPLOTRAIT_MEMORY_LIMIT"), std::string::npos) << last;
  EXPECT_NE(last.find("progressive_EM"), std::string::npos) << last;
  EXPECT_EQ(run.out.find("Number of possible haplotypes"), std::string::npos);
  std::remove(genotype.c_str());
  std::remove(options.c_str());
}
