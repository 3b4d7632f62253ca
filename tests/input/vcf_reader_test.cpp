/*
 * Tests read_vcf and parse_region against tables built from bcftools output, never from the reader
 * itself. Each fixture format goes through read_ok and is compared with expect_same_genotypes, and
 * every region case runs on every file, so indexed and scanned reads must agree. Hand-written
 * records are wrapped in a fixed three-sample header, written to a temporary file and read back.
 * Refused inputs are checked by words that must appear in the status message and by an emptied
 * table.
 */
#include "input/vcf_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/reader_fixture.h"
#include "test_support.h"

namespace {
// The same calls: plain VCF, BGZF VCF (.tbi), BCF (.csi), and without index an uncompressed BCF
// and a plain gzip VCF.
const char* const example_files[] = {"example.vcf", "example.vcf.gz", "example.bcf", "example_uncompressed.bcf",
                                     "example_gzip.vcf.gz"};

// An empty genomic_region means no restriction. A failed read counts as a test failure that shows
// the reader's message, but the table is still returned, so the comparison that follows reports
// its own differences.
variant_table read_ok(const std::string& path, const genomic_region& region = {}) {
  variant_table table;
  const read_status status = read_vcf(path, region, table);
  EXPECT_TRUE(status.ok) << path << ": " << status.message;
  return table;
}

// A text the parser refuses fails the test with its message, and the region is returned anyway.
genomic_region region_of(const std::string& text) {
  genomic_region region;
  std::string message;
  EXPECT_TRUE(parse_region(text, region, message)) << message;
  return region;
}

// The header declares GT and samples S1 to S3, so every body row below needs nine fixed columns
// plus three calls. A row with fewer calls is refused.
const std::string vcf_header =
    "##fileformat=VCFv4.2\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\n";
}  // namespace

// The plain VCF, its bgzipped copy and the BCF made from it by bcftools hold the same calls;
// each must read as bcftools query prints them.
TEST(VcfReader, PlainBgzipAndBcfReadAsBcftoolsQueryPrintsThem) {
  // The counts are asserted first so that a changed fixture fails here and not as a long run of
  // mismatches.
  const variant_table expected = expected_from_bcftools("expected_samples.txt", "expected_sites_gt.txt");
  ASSERT_EQ(expected.sample.size(), 40u);
  ASSERT_EQ(expected.site.size(), 11u);
  ASSERT_EQ(expected.half_missing_calls, 1);  // EX0029 G/* in the example
  // One line per skipped site, in file order, because skipped_examples is compared by index.
  const std::vector<std::string> skipped = read_lines(reader_data("expected_skipped.txt"));
  for (const char* file : example_files) {
    const variant_table table = read_ok(reader_data(file));
    expect_same_genotypes(table, expected, file);
    // The loop is also bounded by table.site.size(). The ASSERT inside expect_same_genotypes only
    // leaves that helper, so without this bound a short table would be indexed past its end.
    for (std::size_t k = 0; k < expected.site.size() && k < table.site.size(); k++)
      EXPECT_EQ(table.site[k].first_allele, expected.site[k].first_allele) << file << " site " << k;
    EXPECT_EQ(table.half_missing_calls, expected.half_missing_calls) << file;
    // VCF input carries no phenotypes.
    EXPECT_TRUE(table.fam_phenotype.empty()) << file;
    // Skipped sites by ID, or CHR:POS where the ID is ".".
    ASSERT_EQ(table.skipped_sites, static_cast<int>(skipped.size())) << file;
    // This ASSERT ends the test before the loop below could read past skipped_examples.
    ASSERT_EQ(table.skipped_examples.size(), skipped.size()) << file;
    for (std::size_t i = 0; i < skipped.size(); i++) {
      const std::vector<std::string> words = split_words(skipped[i]);
      EXPECT_EQ(table.skipped_examples[i], words[0] == "." ? words[1] : words[0]) << file;
    }
  }
}

// The plain VCF, the uncompressed BCF and the gzip VCF have no index and are scanned; the
// bgzipped VCF (.tbi) and the BCF (.csi) are queried through their indexes. All must keep the same sites, by POS: the deletion at 20:3500
// (AT>A) overlaps 20:3501 and an index query returns it, but it does not start in the region.
TEST(VcfReader, RegionKeepsTheSameSitesWithAndWithoutIndex) {
  // No index may sit beside example.vcf, so that file is always scanned rather than queried.
  ASSERT_FALSE(std::fopen(reader_data("example.vcf.tbi").c_str(), "r"));
  ASSERT_FALSE(std::fopen(reader_data("example.vcf.csi").c_str(), "r"));
  const variant_table all = expected_from_bcftools("expected_samples.txt", "expected_sites_gt.txt");
  const variant_table bcftools_region = expected_from_bcftools("expected_samples.txt", "expected_region_gt.txt");
  ASSERT_EQ(bcftools_region.site.size(), 4u);  // rs2, rs3, indel1, rs4; rs_multi skipped
  struct region_case {
    const char* text;
    variant_table expected;
    int skipped;
  };
  // skipped counts only skipped sites inside the region. For "22", to = 1LL << 40
  // (1,099,511,627,776) covers the whole chromosome.
  const region_case cases[] = {
      {"20:2000-4000", bcftools_region, 1},
      {"20:2,000-4,000", bcftools_region, 1},
      {"20:3501-4000", restrict_to(all, "20", 3501, 4000), 0},
      {"22", restrict_to(all, "22", 1, 1LL << 40), 1},
      {"22:1500", restrict_to(all, "22", 1500, 1500), 0},
      {"22:3000-999999999", restrict_to(all, "22", 3000, 999999999), 0},
      {"20:6000-7000", restrict_to(all, "20", 6000, 7000), 0},  // between sites: no site
      {"X:1-1000000", restrict_to(all, "X", 1, 1000000), 0},    // chromosome not in the file
  };
  // Case 2 must keep exactly one site, proving the deletion at 3500 is dropped. Case 6 must be
  // empty, so that an empty match there tests the gap and not a broken fixture.
  ASSERT_EQ(cases[2].expected.site.size(), 1u);
  ASSERT_EQ(cases[6].expected.site.size(), 0u);
  for (const region_case& c : cases) {
    for (const char* file : example_files) {
      const variant_table table = read_ok(reader_data(file), region_of(c.text));
      expect_same_genotypes(table, c.expected, std::string(file) + " " + c.text);
      EXPECT_EQ(table.skipped_sites, c.skipped) << file << " " << c.text;
    }
  }
}

TEST(VcfReader, DamagedAndMalformedFilesAreRefusedNamingTheFault) {
  struct bad_case {
    const char* file;
    std::vector<std::string> words;  // all must appear in the message
  };
  const bad_case cases[] = {
      {"truncated_mid.vcf.gz", {"truncated_mid.vcf.gz", "end-of-file marker", "cut short"}},
      {"truncated_eof.vcf.gz", {"truncated_eof.vcf.gz", "end-of-file marker"}},
      {"truncated_mid.bcf", {"truncated_mid.bcf", "end-of-file marker"}},
      {"truncated_eof.bcf", {"truncated_eof.bcf", "end-of-file marker"}},
      {"corrupt_record.vcf.gz", {"corrupt_record.vcf.gz", "record 1 (after the header)", "damaged"}},
      {"corrupt_header.vcf.gz", {"corrupt_header.vcf.gz", "header", "damaged"}},
      {"corrupt_header.bcf", {"corrupt_header.bcf", "header", "damaged"}},
      {"no_gt.vcf", {"no_gt.vcf", "line 7, record 2", "20:200 (rsB)", "no GT"}},
      {"haploid.vcf", {"haploid.vcf", "line 7, record 2", "20:200 (rsB)", "sample S2", "haploid"}},
      {"duplicate_samples.vcf", {"duplicate_samples.vcf", "'S1'", "twice", "samples 1 and 3"}},
      {"no_such_file.vcf", {"no_such_file.vcf", "cannot be opened"}},
  };
  for (const bad_case& c : cases) {
    variant_table table;
    // A stale entry is planted so the test can see that a refused read clears the table instead of
    // leaving it as it was.
    table.sample.push_back("left over");
    const read_status status = read_vcf(reader_data(c.file), {}, table);
    EXPECT_FALSE(status.ok) << c.file;
    for (const std::string& word : c.words)
      EXPECT_NE(status.message.find(word), std::string::npos) << c.file << ": " << status.message;
    EXPECT_TRUE(table.sample.empty() && table.site.empty() && table.code.empty()) << c.file;
  }
}

// Calls and sites written by hand, one behaviour per row.
TEST(VcfReader, CallsAndSiteKindsAsWritten) {
  // codes holds one entry per kept site and sample, site by site. 0 to 2 count copies of allele 1,
  // and 3 marks a missing call in these rows. first_allele is -1 when no complete call exists.
  struct call_case {
    const char* what;
    std::string body;                 // data lines
    bool ok;
    std::vector<int> codes;           // per kept site and sample, when ok
    int first_allele;                 // of the first kept site
    int skipped;
    std::string message_word;         // when refused
  };
  // "no ALT allele" and "site without ALT kept" differ only in the third call. "0" is one allele
  // and is refused as haploid, while "0|0" is accepted.
  const call_case cases[] = {
      {"phased read as unphased, first allele as written", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t1|0\t0|1\t1|1\n", true,
       {1, 1, 2}, 1, 0, ""},
      {"missing forms", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t./.\t.\t.|.\n", true, {3, 3, 3}, -1, 0, ""},
      {"half-missing calls are missing", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t0/.\t./1\t0/0\n", true, {3, 3, 0}, 0, 0, ""},
      {"indel alleles of any length", "20\t1\ta\tACGTACGT\tA\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n", true, {0, 1, 2}, 0, 0, ""},
      {"no ALT allele", "20\t1\ta\tA\t.\t.\t.\t.\tGT\t0/0\t./.\t0\n", false, {}, 0, 0, "haploid"},
      {"site without ALT kept", "20\t1\ta\tA\t.\t.\t.\t.\tGT\t0/0\t./.\t0|0\n", true, {0, 3, 0}, 0, 0, ""},
      {"multi-allelic, breakend and gVCF sites skipped",
       "20\t1\ta\tA\tC,G\t.\t.\t.\tGT\t0/2\t0/1\t0/0\n"
       "20\t2\tb\tG\tG]17:198982]\t.\t.\t.\tGT\t0/1\t0/1\t0/0\n"
       "20\t3\tc\tT\t<NON_REF>\t.\t.\t.\tGT\t0/0\t0/0\t0/0\n"
       "20\t4\td\tA\tT\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
       true, {0, 1, 2}, 0, 3, ""},
      {"skipped sites need no GT", "20\t1\ta\tA\t<DEL>\t.\t.\t.\tDP\t1\t2\t3\n", true, {}, -1, 1, ""},
      {"allele beyond the site's", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t0/2\t0/0\t0/0\n", false, {}, 0, 0, "allele 2"},
      {"allele on a site without ALT", "20\t1\ta\tA\t.\t.\t.\t.\tGT\t0/1\t0/0\t0/0\n", false, {}, 0, 0, "allele 1"},
      {"triploid call", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t0/0/1\t0/0\t0/0\n", false, {}, 0, 0, "3 alleles"},
      {"undeclared contig still read", "chrUn_x\t7\ta\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n", true, {0, 1, 2}, 0, 0, ""},
      {"too few sample columns", "20\t1\ta\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n", false, {}, 0, 0, "record 1"},
  };
  for (const call_case& c : cases) {
    // Each row gets its own temporary file. It is removed before the ASSERT below, so a failing
    // case leaves no file behind.
    const std::string path = write_temp_file(vcf_header + c.body, ".vcf");
    variant_table table;
    const read_status status = read_vcf(path, {}, table);
    std::remove(path.c_str());
    ASSERT_EQ(status.ok, c.ok) << c.what << ": " << status.message;
    // For a refused row only the message word is checked. The codes and counts of that row are
    // unused.
    if (!c.ok) {
      EXPECT_NE(status.message.find(c.message_word), std::string::npos) << c.what << ": " << status.message;
      continue;
    }
    EXPECT_EQ(table.sample, (std::vector<std::string>{"S1", "S2", "S3"})) << c.what;
    EXPECT_EQ(std::vector<int>(table.code.begin(), table.code.end()), c.codes) << c.what;
    // Checked only when a site was kept. The row with only a skipped site has no first site to
    // compare.
    if (!table.site.empty()) {
      EXPECT_EQ(table.site[0].first_allele, c.first_allele) << c.what;
    }
    EXPECT_EQ(table.skipped_sites, c.skipped) << c.what;
  }
}

TEST(VcfReader, FileWithoutSamplesIsRefused) {
  // The header ends after INFO, with no FORMAT or sample columns, so the file has a site but no
  // samples.
  const std::string path = write_temp_file(
      "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n20\t1\ta\tA\tG\t.\t.\t.\n", ".vcf");
  variant_table table;
  const read_status status = read_vcf(path, {}, table);
  std::remove(path.c_str());
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.message.find("no sample"), std::string::npos) << status.message;
}

// The 1000 Genomes panel shipped with shapeit4 (a few SNPs, every sample), cut by bcftools.
TEST(VcfReader, RealPanelReadsAsBcftoolsQueryPrintsIt) {
  const variant_table expected = expected_from_bcftools("shapeit4_head_samples.txt", "shapeit4_head_gt.txt");
  // Lower bounds only, so the test does not depend on the exact size of the panel cut.
  ASSERT_GT(expected.sample.size(), 100u);
  ASSERT_GE(expected.site.size(), 3u);
  const variant_table table = read_ok(reader_data("shapeit4_head.vcf.gz"));
  expect_same_genotypes(table, expected, "shapeit4_head.vcf.gz");
  EXPECT_EQ(table.skipped_sites, 0);
}

TEST(VariantRegion, ParsesTheUsualFormsAndRefusesTheRest) {
  struct region_case {
    const char* text;
    bool ok;
    const char* chrom;
    long long from, to;
  };
  // A bare chromosome gives from = 1 and to = 0, and the region test above shows this keeps the
  // whole chromosome. In "HLA:A:5-9" the positions follow the last colon, so the name keeps its
  // inner colon. Zero or reversed bounds, a missing end, a non-number, an overflowing number and a
  // space before the colon are all refused.
  const region_case cases[] = {
      {"20", true, "20", 1, 0},
      {"chr20:150", true, "chr20", 150, 150},
      {"20:1-2000", true, "20", 1, 2000},
      {"20:1,000,000-2,000,000", true, "20", 1000000, 2000000},
      {"HLA:A:5-9", true, "HLA:A", 5, 9},
      {"", false, "", 0, 0},
      {"20:", false, "", 0, 0},
      {":1-5", false, "", 0, 0},
      {"20:0-5", false, "", 0, 0},
      {"20:9-5", false, "", 0, 0},
      {"20:5-", false, "", 0, 0},
      {"20:x-5", false, "", 0, 0},
      {"20:1-99999999999999999999", false, "", 0, 0},
      {"20 :1-5", false, "", 0, 0},
  };
  for (const region_case& c : cases) {
    genomic_region region;
    std::string message;
    EXPECT_EQ(parse_region(c.text, region, message), c.ok) << c.text;
    if (!c.ok) {
      // Every refusal must quote the whole input text in single quotes.
      EXPECT_NE(message.find(std::string("'") + c.text + "'"), std::string::npos) << message;
      continue;
    }
    EXPECT_EQ(region.chrom, c.chrom) << c.text;
    EXPECT_EQ(region.from, c.from) << c.text;
    EXPECT_EQ(region.to, c.to) << c.text;
  }
}
