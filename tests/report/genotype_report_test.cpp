// The genotype summary goes to the sink it is given, and nowhere else.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "input/genotype.h"
#include "report/genotype_report.h"
#include "report/sink.h"
#include "test_support.h"

namespace {
class recording_sink final : public report_sink {
 public:
  void text(std::string_view piece) override { recorded.append(piece); }
  std::string recorded;
};
}  // namespace

// The README's worked example. Locus 1 checked by hand: G 17 and C 15 of 32 copies; PIC
// 1 - (p^2 + q^2) - 2 p^2 q^2 = 0.3740; heterozygosity 32 (1 - p^2 - q^2) / 31 = 0.5141;
// genotypes 5, 7, 4 give the HWE statistic 16 (3.5^2 - 20)^2 / (8.5^2 7.5^2) = 0.2365.
TEST(GenotypeReport, WorkedExampleSummaryGoesToTheSink) {
  option_data option;
  genotype_data* data = nullptr;
  const std::string read_output = capture_stdout(
      [&] { data = get_genotype(std::string(HAPLOTRAIT_TEST_DATA) + "/readme_example/genotype.txt", option); });
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(read_output, "");  // reading and computing print nothing

  recording_sink sink;
  const std::string printed = capture_stdout([&] { print_genotype_summary(sink, *data, option); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(sink.recorded,
            "\nMissing data in genotype file\n"
            "  subject No  subject name  number of loci  number of alleles\n"
            "           8           S08               1                  2\n"
            "Number of subjects which have missing data is 1\n"
            "\nNumber of subjects = 16, number of loci = 2 in genotype file\n\n"
            "Alleles for each locus\n"
            "               Major allele          Minor allele        Missing\n"
            "  locus    name count frequency  name count frequency  name count   total\n"
            "      1       G    17    0.5312     C    15    0.4688     *     0      32\n"
            "      2       A    17    0.5667     T    13    0.4333     *     2      32\n"
            "Polymorphism parameters for each locus\n"
            "  locus         PIC  heterozygosity  variance  statistics for HWE    p-value\n"
            "      1      0.3740          0.5141  6.22e-04              0.2365   6.27e-01\n"
            "      2      0.3705          0.5080  1.14e-03              0.0372   8.47e-01\n"
            "Genotype counts for each locus\n"
            "  locus    genotype count    genotype count    genotype count  total\n"
            "      1         G/G     5         G/C     7         C/C     4     16\n"
            "      2         A/A     5         A/T     7         T/T     3     15\n");
  free_genotype(data);
}

// Names longer than the text layouts allow (as other layouts will give them) are printed whole.
TEST(GenotypeReport, LongNamesArePrintedWhole) {
  genotype_data data;
  data.locus_count = 1;
  data.subject_count = 1;
  data.locus.resize(1);
  data.subject.resize(1);
  data.genotype_block = {0x20};
  data.subject[0].genotype = data.genotype_block.data();
  data.subject[0].name = "NA12878_sample";
  data.subject[0].missing_locus_count = 1;
  data.subject[0].missing_allele_count = 1;
  locus_data& locus = data.locus[0];
  locus.allele_name[0] = "ACGT";
  locus.allele_name[1] = "A";
  locus.allele_count = 2;
  locus.allele_total[0] = 1;
  locus.missing_allele_total = 1;
  locus.major_allele_frequency = 1.0;
  option_data option;
  option.extra_message = 1;
  recording_sink sink;
  print_genotype_summary(sink, data, option);
  const std::string& out = sink.recorded;
  EXPECT_NE(out.find("           1    NA12878_sample               1                  1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1    ACGT     1    1.0000     A     0    0.0000     *     1       2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("      1   ACGT/ACGT     0      ACGT/A     0         A/A     0      0\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("  NA12878_sample   ACGT/*\n"), std::string::npos) << out;
}
