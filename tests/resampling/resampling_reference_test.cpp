// The bootstrap and permutation output of both association models, byte for byte, against the
// independent reference tests/tools/resampling_reference.py. Each expected file was written by
//   python3 tests/tools/resampling_reference.py tests/resampling/data/cohort.txt ARGUMENTS
// with the ARGUMENTS of its case below (the "flags" column), run from the repository root.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "analysis/resampling_runs.h"
#include "numeric/random.h"
#include "resampling/bootstrap.h"
#include "resampling/permutation.h"
#include "resampling/resampling_fixture.h"
#include "test_support.h"

using namespace resampling_test;

namespace {
// The resampling data directory, reached from HAPLOTRAIT_TEST_DATA by going up one level.
const std::string kData = std::string(HAPLOTRAIT_TEST_DATA) + "/../resampling/data/";

// Reads in binary mode so that line endings are compared byte for byte; a file that cannot be
// opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cohort file: "name code value genotypes..." per subject; the trait decides which of the
// code and the value the analysis reads. Allele names A (code 0) and G (code 1) at every locus.
std::unique_ptr<genotype_data> read_cohort(const std::string& path, bool qtl) {
  std::ifstream in(path);
  std::string line;
  struct row {
    std::string name;
    int code;
    std::string value;
    std::vector<std::string> genotypes;
  };
  std::vector<row> rows;
  while (std::getline(in, line)) {
    // Text after '#' is dropped; a line without a name, an integer code and a value is skipped, so
    // blank and comment lines fall out.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    row r;
    if (!(words >> r.name >> r.code >> r.value)) continue;
    std::string token;
    while (words >> token) r.genotypes.push_back(token);
    rows.push_back(r);
  }
  auto data = std::make_unique<genotype_data>();
  const int N = static_cast<int>(rows.size());
  // The locus count comes from the first row, and each row is then read for that many genotypes.
  const int L = static_cast<int>(rows[0].genotypes.size());
  data->locus_count = L;
  data->subject_count = N;
  data->locus.resize(L);
  data->subject.resize(N);
  data->genotype_block.assign(static_cast<std::size_t>(N) * L, 0);
  for (int i = 0; i < N; i++) {
    subject_data& s = data->subject[i];
    s.genotype = data->genotype_block.data() + static_cast<std::size_t>(i) * L;
    s.name = rows[i].name;
    if (qtl) {
      // A "*" value marks a missing trait: phenotype -1 and value 0; any other value gives
      // phenotype 1. Case-control runs take the code as it stands.
      const bool has_value = rows[i].value != "*";
      s.phenotype = has_value ? 1 : -1;
      s.QTL_value = s.QTL_raw_value = has_value ? std::stod(rows[i].value) : 0.0;
    } else {
      s.phenotype = rows[i].code;
    }
    for (int j = 0; j < L; j++) {
      const std::string& t = rows[i].genotypes[j];
      // Characters 0 and 2 of a token are the two alleles, and the middle one is not read; for
      // example, "0/1" packs to 0x10, and "*" becomes 2, the missing code simulate also uses.
      const unsigned lo = t[0] == '*' ? 2u : static_cast<unsigned>(t[0] - '0');
      const unsigned hi = t[2] == '*' ? 2u : static_cast<unsigned>(t[2] - '0');
      s.genotype[j] = static_cast<std::uint8_t>(lo | (hi << 4));
      // Only alleles 0 and 1 are counted; missing ones are not tallied here.
      for (unsigned a : {lo, hi}) {
        if (a < 2) data->locus[j].allele_total[a]++;
      }
    }
  }
  for (locus_data& locus : data->locus) {
    locus.allele_name[0] = "A";
    locus.allele_name[1] = "G";
    locus.allele_count = 2;
    // The frequency of allele 0 among non-missing alleles; for example, 30 A and 10 G give 0.75.
    locus.major_allele_frequency =
        static_cast<double>(locus.allele_total[0]) / (locus.allele_total[0] + locus.allele_total[1]);
  }
  return data;
}

// The fields repeat the flags string as values; the test reads only the fields, and the string
// serves the trace and the regeneration of the file.
struct reference_case {
  const char* expected;  // file under tests/resampling/data
  const char* flags;     // arguments of the reference script after the cohort file
  bool qtl;
  int mode;
  unsigned long seed;
  int initialize;
  int restarts;
  int reject_missing;
  double significance;
  int bootstrap;
  int permutation;
  int extra;
};

const reference_case kCases[] = {
    {"bootstrap_penetrance_dominant.out",
     "--trait penetrance --mode 1 --seed 5 --bootstrap 6 --restarts 1 --reject-missing 2 --extra", false, 1, 5, 0, 1,
     2, 0.05, 6, 0, 1},
    {"bootstrap_penetrance_genotype.out", "--trait penetrance --mode 3 --seed 9 --bootstrap 5 --initialize 1", false,
     3, 9, 1, 0, 0, 0.05, 5, 0, 0},
    {"bootstrap_penetrance_single.out", "--trait penetrance --mode 2 --seed 3 --bootstrap 1 --significance 0.5",
     false, 2, 3, 0, 0, 0, 0.5, 1, 0, 0},
    {"bootstrap_QTL_dominant.out", "--trait QTL --mode 1 --seed 12 --bootstrap 5 --restarts 1 --extra", true, 1, 12, 0,
     1, 0, 0.05, 5, 0, 1},
    {"bootstrap_QTL_genotype.out", "--trait QTL --mode 3 --seed 14 --bootstrap 4 --initialize 2 --reject-missing 1",
     true, 3, 14, 2, 0, 1, 0.05, 4, 0, 0},
    {"permutation_penetrance_dominant.out", "--trait penetrance --mode 1 --seed 21 --permutation 12 --restarts 1",
     false, 1, 21, 0, 1, 0, 0.05, 0, 12, 0},
    {"permutation_penetrance_over_dominant.out",
     "--trait penetrance --mode 4 --seed 22 --permutation 10 --initialize 2 --reject-missing 2", false, 4, 22, 2, 0, 2,
     0.05, 0, 10, 0},
    {"permutation_QTL_recessive.out", "--trait QTL --mode 2 --seed 23 --permutation 10 --initialize 1", true, 2, 23, 1,
     0, 0, 0.05, 0, 10, 0},
    {"permutation_penetrance_over_dominant_restarts.out",
     "--trait penetrance --mode 4 --seed 25 --permutation 12 --restarts 1", false, 4, 25, 0, 1, 0, 0.05, 0, 12, 0},
    {"permutation_QTL_over_dominant.out",
     "--trait QTL --mode 4 --seed 24 --permutation 12 --restarts 1 --reject-missing 1", true, 4, 24, 0, 1, 1, 0.05, 0,
     12, 0},
};
}  // namespace

TEST(ResamplingReference, OutputEqualsTheIndependentReference) {
  for (const reference_case& test : kCases) {
    SCOPED_TRACE(std::string(test.expected) + ": " + test.flags);
    auto data = read_cohort(kData + "cohort.txt", test.qtl);
    option_data option = quiet_options();
    option.initialize = test.initialize;
    option.reject_missing = test.reject_missing;
    option.significance_level = test.significance;
    option.extra_message = test.extra;
    auto set = all_loci(*data);
    // The seed is set before the solve, so the resampling run continues the same random stream
    // after the solve's draws, as the reference must.
    set_random_seed(test.seed);
    double LRC = 0;
    capture_stdout([&] { LRC = solve_association(*data, *set, option, test.mode, test.qtl); });
    // Restarts and resampling counts are set only after the solve, so they govern just the
    // resampling run.
    option.maximum_LRC_search = test.restarts;
    option.bootstrap = test.bootstrap;
    option.permutation = test.permutation;
    const std::string out = capture_stdout([&] {
      // Each case sets exactly one of bootstrap and permutation above zero, so one report is
      // produced per case.
      if (test.bootstrap > 0) {
        if (test.qtl) {
          bootstrap_with_QTL(*data, *set, option);
        } else {
          bootstrap_with_penetrance(*data, *set, option);
        }
      }
      if (test.permutation > 0) {
        if (test.qtl) {
          permutation_with_QTL(*data, *set, option, LRC, 1);
        } else {
          permutation_with_penetrance(*data, *set, option, LRC, 1);
        }
      }
    });
    const std::string expected = read_file(kData + test.expected);
    // An unreadable expected file reads as empty, and stopping here reports that instead of a long
    // diff.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(out, expected);
  }
}
