// The same subjects read from the text layout, a VCF, a BCF and a PLINK fileset give the same
// report, apart from the table of loci that only inputs naming their sites print; loci chosen by
// region or by site name give the report of the same loci chosen by number. The inputs are in
// tests/data/reader_equivalence, made by tests/tools/make_equivalence_fixtures.sh (bcftools and
// plink1.9 wrote the VCF's BCF and PLINK copies).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
const std::string fixture_dir = HAPLOTRAIT_TEST_DATA "/reader_equivalence";

// The report without the section "Loci of the genotype file" (heading, column line and rows);
// fails the test when the section is not there exactly once.
std::string without_locus_table(const std::string& report) {
  const std::string heading = "\nLoci of the genotype file\n";
  const std::size_t start = report.find(heading);
  EXPECT_NE(start, std::string::npos) << report;
  if (start == std::string::npos) return report;
  EXPECT_EQ(report.find(heading, start + 1), std::string::npos);
  const std::size_t end = report.find("\n\n", start + heading.size());
  EXPECT_NE(end, std::string::npos);
  return report.substr(0, start) + report.substr(end + 1);
}

// The report after the option echo, for runs whose option files differ.
std::string after_echo(const std::string& report) {
  const std::string close = "\n==========\n";
  const std::size_t open = report.find(close);
  const std::size_t end = open == std::string::npos ? open : report.find(close, open + close.size());
  EXPECT_NE(end, std::string::npos) << report;
  return end == std::string::npos ? report : report.substr(end + close.size());
}

run_result run(const std::string& options, const std::string& genotype, const std::string& trait = "") {
  const std::string option_file = write_temp_file(options);
  run_result r = run_haplotrait("-s 7 -f '" + option_file + "' -g " + genotype + " " + trait, fixture_dir);
  std::remove(option_file.c_str());
  return r;
}

const std::vector<std::string> site_naming_inputs = {"genotype.vcf", "genotype.bcf", "genotype.bed", "genotype"};

struct equivalence_case {
  const char* what;
  const char* options;
  const char* trait;                 // the trait file switch of every run
  const char* text;                  // the text layout
  std::vector<std::string> inputs;   // compared with it
};
}  // namespace

TEST(ReaderEquivalence, EveryFormatGivesTheTextLayoutsReport) {
  const std::vector<equivalence_case> cases = {
      {"LD, haplotypes, diplotypes and case-control from a with_ID file",
       "pairwiseLD\nhaplotype\ndiplotype_output\ntarget_haplotype=G-T-A-T-C-A\n"
       "mode_of_inheritance=dominant,genotype\nphenotype_format = with_ID\n",
       "-p phenotype.txt", "genotype.txt", site_naming_inputs},
      {"QTL from a with_ID file, normal scores", "target_haplotype=G-*-A-T-*-*\nQTL = with_ID\nconvert_Normal_distribution\n",
       "-Q qtl.txt", "genotype.txt", site_naming_inputs},
      // The text layout's status column and the .fam's PLINK codes of the same statuses, in the
      // haplotype inference (which packs subjects by genotype and phenotype) and the association.
      {"case-control from the genotype file's own phenotypes", "haplotype\ntarget_haplotype=G-T-A-T-C-A\n", "",
       "status.txt", {"status.bed", "status"}},
  };
  for (const equivalence_case& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result text = run(c.options, c.text, c.trait);
    ASSERT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_EQ(text.out.find("Loci of the genotype file"), std::string::npos);
    EXPECT_NE(text.out.find("Simultaneous inference"), std::string::npos);
    for (const std::string& input : c.inputs) {
      SCOPED_TRACE(input);
      const run_result other = run(c.options, input, c.trait);
      EXPECT_EQ(other.status, 0) << other.err;
      EXPECT_EQ(other.err, "");
      EXPECT_EQ(without_locus_table(other.out), text.out);
    }
  }
}

// PLINK reads a phenotype column holding a number other than 1, 2, 0 and -9 as a quantitative
// trait, -9 missing (plink1.9 loads 74 of the 83 values of quantitative.fam: the fixture keeps its
// log line). Without -p or -Q the trait analysis the option file asks for uses it, as -Q would.
TEST(ReaderEquivalence, QuantitativeFamColumnIsTheTraitOfTheQtlAnalysis) {
  const struct {
    const char* what;
    const char* options;
  } cases[] = {
      {"QTL keyword", "haplotype\ntarget_haplotype=G-T-A-T-C-A\nQTL = with_ID\n"},
      {"target alone, which would ask for the case-control analysis",
       "target_haplotype=G-T-A-T-C-A\nmode_of_inheritance=recessive\nphenotype_format = with_ID\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result text = run(c.options, "genotype.txt", "-Q qtl.txt");
    ASSERT_EQ(text.status, 0) << text.out;
    const run_result fam = run(c.options, "quantitative.bed");
    EXPECT_EQ(fam.status, 0);
    EXPECT_EQ(fam.err,
              "haplotrait: the phenotype column of the .fam file is quantitative: the QTL analysis uses it "
              "(74 of 83 subjects have a value)\n");
    EXPECT_EQ(without_locus_table(fam.out), text.out);
    EXPECT_EQ(fam.out.find("Simultaneous inference of haplotypes and penetrances"), std::string::npos);
  }
  // Without a trait analysis the column changes nothing, and a trait file given with -p wins.
  const run_result plain = run("pairwiseLD\n", "quantitative.bed");
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.out, run("pairwiseLD\n", "genotype.bed").out);
  const run_result given = run("target_haplotype=G-T-A-T-C-A\nphenotype_format = with_ID\n", "quantitative.bed",
                               "-p phenotype.txt");
  EXPECT_EQ(given.err, "");
  EXPECT_EQ(given.out, run("target_haplotype=G-T-A-T-C-A\nphenotype_format = with_ID\n", "genotype.bed",
                           "-p phenotype.txt").out);
}

// Site names and regions choose the loci that numbers choose; the analyses after the option echo
// are the same.
TEST(ReaderEquivalence, LociChosenByNameOrRegionGiveTheReportOfTheirNumbers) {
  const std::string analyses = "haplotype\npairwiseLD\ntarget_haplotype=*-C-*-G-T\nmode_of_inheritance=dominant\n"
                               "phenotype_format = with_ID\n";
  const run_result by_number = run(analyses + "select_loci = 2,4,5\n", "genotype.vcf", "-p phenotype.txt");
  ASSERT_EQ(by_number.status, 0) << by_number.out;
  for (const char* list : {"rs2,rs4,rs5", "rs5, rs2 ,4", "1:2000,rs4,1:5000,rs2"}) {
    for (const std::string& input : site_naming_inputs) {
      SCOPED_TRACE(std::string(list) + " from " + input);
      const run_result by_name = run(analyses + "select_loci = " + list + "\n", input, "-p phenotype.txt");
      EXPECT_EQ(by_name.status, 0) << by_name.out;
      EXPECT_EQ(after_echo(by_name.out), after_echo(by_number.out));
    }
  }

  // Region 1:2000-4000 keeps rs2, rs3 and rs4 as loci 1 to 3: the report of a text file of those
  // three SNPs, with or without a further choice by name.
  const struct {
    const char* region_options;
    const char* text_options;
  } regions[] = {
      {"region = 1:2000-4000\nhaplotype\npairwiseLD\n", "haplotype\npairwiseLD\n"},
      {"region = 1:2000-4000\nhaplotype\nselect_loci = 1:4000,rs3\n", "haplotype\nselect_loci = 2,3\n"},
  };
  for (const auto& r : regions) {
    const run_result text = run(r.text_options, "genotype_rs2_rs4.txt");
    ASSERT_EQ(text.status, 0) << text.out;
    for (const std::string& input : site_naming_inputs) {
      SCOPED_TRACE(std::string(r.region_options) + input);
      const run_result region = run(r.region_options, input);
      EXPECT_EQ(region.status, 0) << region.out;
      EXPECT_EQ(after_echo(without_locus_table(region.out)), after_echo(text.out));
    }
  }
}

// What cannot be chosen stops the run with status 1 and a message naming what was asked.
TEST(ReaderEquivalence, LociThatCannotBeChosenAreNamed) {
  std::string vcf =
      "##fileformat=VCFv4.2\n##contig=<ID=20>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\tS4\n"
      "20\t100\trsA\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\t0/0\t0/1\n"
      "20\t200\t.\tC\tT\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t0/1\n"
      "20\t300\trsDup\tG\tA\t.\tPASS\t.\tGT\t0/1\t0/0\t0/1\t1/1\n"
      "20\t400\trsDup\tT\tC\t.\tPASS\t.\tGT\t1/1\t0/1\t0/0\t0/1\n";
  // 33 more sites, for a region holding more loci than a haplotype holds.
  for (int k = 0; k < 33; k++)
    vcf += "20\t" + std::to_string(1000 + k) + "\tsnp" + std::to_string(k) + "\tA\tG\t.\tPASS\t.\tGT\t" +
           (k % 2 ? "0/1\t1/1\t0/0\t0/1\n" : "0/0\t0/1\t1/1\t0/1\n");
  const std::string vcf_path = write_temp_file(vcf, ".vcf");
  const std::string text_path = fixture_dir + "/genotype.txt";

  const struct {
    const char* what;
    std::string options;
    std::string genotype;
    std::vector<std::string> errors;  // every "*** " line expected in the report
  } cases[] = {
      {"CHR:POS of a site without an ID, and names mixed with numbers", "haplotype\nselect_loci = 20:200,rsA,4\n",
       vcf_path, {}},
      {"unknown ID and unknown CHR:POS", "haplotype\nselect_loci = rsA,rs404,20:250\n", vcf_path,
       {"Locus rs404 is selected by option, but no site of genotype file " + vcf_path + " has this ID or CHR:POS.",
        "Locus 20:250 is selected by option, but no site of genotype file " + vcf_path + " has this ID or CHR:POS."}},
      {"unknown within a region", "region = 20:100-200\nhaplotype\nselect_loci = rsDup\n", vcf_path,
       {"Locus rsDup is selected by option, but no site of genotype file " + vcf_path +
        " in region 20:100-200 has this ID or CHR:POS."}},
      {"an ID held by two sites", "haplotype\nselect_loci = rsDup\n", vcf_path,
       {"Locus rsDup is selected by option, but it names 2 sites of genotype file " + vcf_path +
        " (loci 3, 4); select them by number."}},
      {"a name for a text layout", "haplotype\nselect_loci = 1,rs2\n", text_path,
       {"Locus rs2 is selected by name, but genotype file " + text_path +
        " names no site (text layout); select its loci by number."}},
      {"a region holding more loci than a haplotype", "region = 20:300-2000\nhaplotype\n", vcf_path,
       {"The number of selected loci exceeds program capability of 32.",
        "35 loci of region 20:300-2000 are selected for the haplotype analysis, which takes at most 32; "
        "narrow the region or list the loci with select_loci."}},
      {"a region holding no site", "region = 20:500-900\nhaplotype\n", vcf_path,
       {"Region 20:500-900 holds no biallelic site of genotype file " + vcf_path + "."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string option_file = write_temp_file(c.options);
    const run_result r = run_haplotrait("-f '" + option_file + "' -g '" + c.genotype + "'");
    std::remove(option_file.c_str());
    std::vector<std::string> errors;
    for (std::size_t at = r.out.find("\n*** "); at != std::string::npos; at = r.out.find("\n*** ", at + 1))
      errors.push_back(r.out.substr(at + 5, r.out.find('\n', at + 1) - at - 5));
    EXPECT_EQ(errors, c.errors) << r.out;
    EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1) << r.out;
    if (c.errors.empty()) {
      EXPECT_NE(r.out.find("  Loci number : 1 2 4\n"), std::string::npos) << r.out;
    }
  }
  std::remove(vcf_path.c_str());
}

// with_ID trait files name VCF and PLINK samples by their whole IDs; names that match no sample
// are counted in one warning, and the report is otherwise that of the file without them.
TEST(ReaderEquivalence, WithIdFilesMatchWholeSampleIds) {
  const std::string options = "target_haplotype=G-T-A-T-C-A\nphenotype_format = with_ID\n";
  for (const std::string& input : site_naming_inputs) {
    SCOPED_TRACE(input);
    const run_result extra = run(options, input, "-p phenotype_extra_ids.txt");
    ASSERT_EQ(extra.status, 0) << extra.out;
    const std::string warning = "$$$ 3 IDs of the phenotype file match no sample of the genotype file "
                                "(NOSUCH1, NOSUCH2, NOSUCH3); their lines are skipped.\n";
    const std::size_t at = extra.out.find(warning);
    ASSERT_NE(at, std::string::npos) << extra.out;
    EXPECT_EQ(extra.out.substr(0, at) + extra.out.substr(at + warning.size()),
              run(options, input, "-p phenotype.txt").out);
  }
  // The text layout lists each one, as it always has.
  const run_result text = run(options, "genotype.txt", "-p phenotype_extra_ids.txt");
  EXPECT_NE(text.out.find("  Subject ID NOSUCH3 having no phenotype data in phenotype file is not found in genotype "
                          "file.\n"),
            std::string::npos);

  // Two samples whose IDs share their first ten characters keep their own statuses and values.
  const std::string vcf_path = write_temp_file(
      "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tSAMPLE_LONG_1\tSAMPLE_LONG_2\tS3\n"
      "20\t100\trsA\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\t0/0\n",
      ".vcf");
  const std::string trait_path = write_temp_file("SAMPLE_LONG_2 0\nSAMPLE_LONG_1 1\n");
  const std::string option_path = write_temp_file("target_haplotype=G\nphenotype_format = with_ID\ncheck_ID\n");
  for (const char* trait : {"-p", "-Q"}) {
    SCOPED_TRACE(trait);
    const run_result r =
        run_haplotrait("-f '" + option_path + "' -g '" + vcf_path + "' " + trait + " '" + trait_path + "'");
    EXPECT_EQ(r.out.find("is too long"), std::string::npos) << r.out;
    const bool binary = std::string(trait) == "-p";
    EXPECT_NE(r.out.find(binary ? "  Subject ID SAMPLE_LONG_1 has phenotype value 1.\n"
                                : "  Subject ID SAMPLE_LONG_1 has phenotype value 1.000000.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(binary ? "  Subject ID SAMPLE_LONG_2 has phenotype value 0.\n"
                                : "  Subject ID SAMPLE_LONG_2 has phenotype value 0.000000.\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  Subject ID S3 has no phenotype.\n"), std::string::npos);
  }
  for (const std::string& path : {vcf_path, trait_path, option_path}) std::remove(path.c_str());
}
