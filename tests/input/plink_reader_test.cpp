#include "input/plink_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/option.h"
#include "input/genotype.h"
#include "input/reader_fixture.h"
#include "input/vcf_reader.h"
#include "test_support.h"

namespace {
variant_table read_ok(const std::string& path, const genomic_region& region = {}) {
  variant_table table;
  const read_status status = read_plink(path, region, table);
  EXPECT_TRUE(status.ok) << path << ": " << status.message;
  return table;
}

// A fileset written from bytes and lines in a fresh temporary prefix.
std::string write_fileset(const std::string& fam, const std::string& bim, const std::vector<unsigned char>& bed) {
  const std::string prefix = write_temp_file("", ".prefix");
  std::ofstream(prefix + ".fam", std::ios::binary) << fam;
  std::ofstream(prefix + ".bim", std::ios::binary) << bim;
  std::ofstream out(prefix + ".bed", std::ios::binary);
  out.write(reinterpret_cast<const char*>(bed.data()), static_cast<std::streamsize>(bed.size()));
  return prefix;
}

void remove_fileset(const std::string& prefix) {
  for (const char* extension : {"", ".fam", ".bim", ".bed"}) std::remove((prefix + extension).c_str());
}
}  // namespace

// plink1.9 --recode A (with --keep-allele-order) prints, per sample, the count of allele 1 at each
// variant (NA when missing) and the .fam phenotype: the reader's codes must be those counts.
TEST(PlinkReader, ReadsAsPlinkRecodesIt) {
  const std::vector<std::string> raw = read_lines(reader_data("expected_recode.raw"));
  ASSERT_GT(raw.size(), 1u);
  const std::vector<std::string> header = split_words(raw[0]);
  ASSERT_EQ(header.size(), 6u + 11u);
  const variant_table table = read_ok(reader_data("example"));
  ASSERT_EQ(table.sample.size(), raw.size() - 1);
  ASSERT_EQ(table.site.size(), 11u);
  for (std::size_t k = 0; k < table.site.size(); k++) {
    // Column names are ID_COUNTEDALLELE; the counted allele is allele 1 = allele[1].
    const std::string& name = header[6 + k];
    const std::size_t underscore = name.rfind('_');
    EXPECT_EQ(name.substr(0, underscore), table.site[k].id);
    const std::string counted = name.substr(underscore + 1);
    EXPECT_EQ(counted == "0" ? "" : counted, table.site[k].allele[1]) << name;
  }
  for (std::size_t s = 0; s + 1 < raw.size(); s++) {
    const std::vector<std::string> words = split_words(raw[s + 1]);
    ASSERT_EQ(words.size(), header.size());
    EXPECT_EQ(table.sample[s], words[1]);
    EXPECT_EQ(table.fam_phenotype[s], words[5]);
    for (std::size_t k = 0; k < table.site.size(); k++) {
      const std::string& dose = words[6 + k];
      const int expected = dose == "NA" ? variant_missing : std::stoi(dose);
      EXPECT_EQ(table.code[k * table.sample.size() + s], expected) << words[1] << " " << header[6 + k];
    }
  }
  // plink wrote case 2 / control 1 from the example's status column (1 affected, 0 not).
  EXPECT_EQ(table.fam_phenotype[0], "2");  // EX0001 status 1
  EXPECT_EQ(table.fam_phenotype[1], "1");  // EX0002 status 0
}

// The fileset plink made from the VCF holds the same subjects: the same table, whole and by region.
TEST(PlinkReader, SameTableAsTheVcfItWasMadeFrom) {
  const char* regions[] = {"", "20:2000-4000", "20:3501-4000", "22", "22:1500", "20:6000-7000", "X"};
  for (const char* text : regions) {
    genomic_region region;
    std::string message;
    if (text[0] != '\0') {
      ASSERT_TRUE(parse_region(text, region, message)) << message;
    }
    variant_table from_vcf;
    ASSERT_TRUE(read_vcf(reader_data("example.bcf"), region, from_vcf).ok);
    for (const char* path : {"example", "example.bed"}) {
      const variant_table table = read_ok(reader_data(path), region);
      expect_same_genotypes(table, from_vcf, std::string(path) + " region '" + text + "'");
      EXPECT_EQ(table.skipped_sites, 0);
    }
  }
}

// .bed bit order worked out by hand: the 2-bit values 0..3 of one byte are samples 1..4 from the
// low bits up, 00 = two copies of allele 1, 01 = missing, 10 = heterozygous, 11 = two copies of
// allele 2; the rest of the last byte is padding.
TEST(PlinkReader, BitOrderBlankLinesAndCrLf) {
  const std::string fam = "F1 I1 0 0 1 2\r\nF1 I2 0 0 2 1\r\n\r\nF2 I3 0 0 0 -9\r\nF2 I4 0 0 1 0\r\nF3 I5 0 0 1 3.25\r\n";
  const std::string bim = "1\trs1\t0\t100\tA\tG\n  \n1\trs2\t0.5\t200\tTT\tT\n1\tmono\t0\t300\t0\tC\n";
  // rs1: I1..I5 = hom A1, missing, het, hom A2, het -> 0b11100100, then 0b10.
  // rs2: I1..I5 = hom A2, hom A2, het, missing, hom A1 -> 0b01101111, then 0b00.
  // mono: all hom A2 except I4 missing -> 0b01111111, 0b11.
  const std::string prefix = write_fileset(fam, bim, {0x6c, 0x1b, 0x01, 0xe4, 0x02, 0x6f, 0x00, 0x7f, 0x03});
  const variant_table table = read_ok(prefix + ".bed");
  remove_fileset(prefix);
  EXPECT_EQ(table.sample, (std::vector<std::string>{"I1", "I2", "I3", "I4", "I5"}));
  EXPECT_EQ(table.fam_phenotype, (std::vector<std::string>{"2", "1", "-9", "0", "3.25"}));
  ASSERT_EQ(table.site.size(), 3u);
  EXPECT_EQ(table.site[0].allele[0], "G");
  EXPECT_EQ(table.site[0].allele[1], "A");
  EXPECT_EQ(table.site[1].allele[0], "T");
  EXPECT_EQ(table.site[1].allele[1], "TT");
  EXPECT_EQ(table.site[2].allele[0], "C");
  EXPECT_EQ(table.site[2].allele[1], "");
  EXPECT_EQ(table.site[1].pos, 200);
  const std::vector<int> expected = {2, 3, 1, 0, 1, /**/ 0, 0, 1, 3, 2, /**/ 0, 0, 0, 3, 0};
  EXPECT_EQ(std::vector<int>(table.code.begin(), table.code.end()), expected);
  // First allele met: hom A1 (allele[1]) at rs1; hom A2 at rs2 and mono.
  EXPECT_EQ(table.site[0].first_allele, 1);
  EXPECT_EQ(table.site[1].first_allele, 0);
  EXPECT_EQ(table.site[2].first_allele, 0);
}

TEST(PlinkReader, BadFilesetsAreRefusedNamingFileAndLine) {
  struct bad_case {
    const char* prefix;
    std::vector<std::string> words;
  };
  const bad_case cases[] = {
      {"bad_magic", {"bad_magic.bed", "magic number"}},
      {"wrong_size.bed", {"wrong_size.bed", "holds", "bytes", "11 variants", "40 samples"}},
      {"individual_major", {"individual_major.bed", "individual-major", "--make-bed"}},
      {"malformed_bim", {"malformed_bim.bim", "line 3", "5 columns"}},
      {"malformed_fam", {"malformed_fam.fam", "line 4", "7 columns"}},
      {"bad_position", {"bad_position.bim", "line 2", "'12kb'"}},
      {"no_such_prefix", {"no_such_prefix.fam", "cannot be opened"}},
  };
  for (const bad_case& c : cases) {
    variant_table table;
    table.sample.push_back("left over");
    const read_status status = read_plink(reader_data(c.prefix), {}, table);
    EXPECT_FALSE(status.ok) << c.prefix;
    for (const std::string& word : c.words)
      EXPECT_NE(status.message.find(word), std::string::npos) << c.prefix << ": " << status.message;
    EXPECT_TRUE(table.sample.empty() && table.site.empty() && table.fam_phenotype.empty()) << c.prefix;
  }
}

TEST(PlinkReader, HandMadeFaultsAreRefused) {
  const std::string good_bim = "1\trs1\t0\t100\tA\tG\n";
  const std::vector<unsigned char> one_byte_row = {0x6c, 0x1b, 0x01, 0x00};
  struct bad_case {
    const char* what;
    std::string fam, bim;
    std::vector<unsigned char> bed;
    std::vector<std::string> words;
  };
  const bad_case cases[] = {
      {"repeated IID", "F1 I1 0 0 1 2\nF2 I1 0 0 1 2\n", good_bim, one_byte_row,
       {".fam", "line 2", "'I1'", "line 1"}},
      {"control character", "F1 I\x01 0 0 1 2\n", good_bim, one_byte_row, {".fam", "line 1", "control character"}},
      {"NUL byte", std::string("F1 I1 0 0 1 2\nF1 I") + '\0' + "2 0 0 1 2\n", good_bim,
       one_byte_row, {".fam", "line 2", "NUL"}},
      {"no sample", "\n\n", good_bim, one_byte_row, {".fam", "no sample"}},
      {"negative position", "F1 I1 0 0 1 2\n", "1\trs1\t0\t-100\tA\tG\n", one_byte_row,
       {".bim", "line 1", "negative position"}},
      {"too many columns", "F1 I1 0 0 1 2\n", "1\trs1\t0\t100\tA\tG\tx\n", one_byte_row, {".bim", "line 1", "7 columns"}},
      {"header cut", "F1 I1 0 0 1 2\n", good_bim, {0x6c, 0x1b}, {".bed", "header"}},
      {"unknown mode", "F1 I1 0 0 1 2\n", good_bim, {0x6c, 0x1b, 0x02, 0x00}, {".bed", "mode byte 2"}},
      {"extra byte", "F1 I1 0 0 1 2\n", good_bim, {0x6c, 0x1b, 0x01, 0x00, 0x00}, {".bed", "holds 5 bytes", "make 4"}},
  };
  for (const bad_case& c : cases) {
    const std::string prefix = write_fileset(c.fam, c.bim, c.bed);
    variant_table table;
    const read_status status = read_plink(prefix, {}, table);
    remove_fileset(prefix);
    EXPECT_FALSE(status.ok) << c.what;
    for (const std::string& word : c.words)
      EXPECT_NE(status.message.find(word), std::string::npos) << c.what << ": " << status.message;
  }
}

// IDs are kept as bytes: UTF-8 names pass, and a symbolic allele skips the site and its row.
TEST(PlinkReader, Utf8NamesKeptAndSymbolicSitesSkipped) {
  const std::string fam = "F1 Jos\xc3\xa9 0 0 1 2\nF1 \xe5\xb1\xb1\xe7\x94\xb0 0 0 2 1\n";
  const std::string bim = "1\tsv1\t0\t100\t<DEL>\tA\n1\trs2\t0\t200\tC\tT\n";
  // sv1: hom A1 both (0b0000); rs2: het, hom A2 (0b1110).
  const std::string prefix = write_fileset(fam, bim, {0x6c, 0x1b, 0x01, 0x00, 0x0e});
  const variant_table table = read_ok(prefix);
  remove_fileset(prefix);
  EXPECT_EQ(table.sample, (std::vector<std::string>{"Jos\xc3\xa9", "\xe5\xb1\xb1\xe7\x94\xb0"}));
  ASSERT_EQ(table.site.size(), 1u);
  EXPECT_EQ(table.site[0].id, "rs2");
  EXPECT_EQ(std::vector<int>(table.code.begin(), table.code.end()), (std::vector<int>{1, 0}));
  EXPECT_EQ(table.skipped_sites, 1);
  EXPECT_EQ(table.skipped_examples, (std::vector<std::string>{"sv1"}));
}

// The genotype record is filled in tiles of 256 subjects by 256 sites, from the packed rows of a
// .bed or from the rows of a VCF; a fileset of 1030 subjects (four whole tiles, a part tile and
// two subjects in a last, partly used .bed byte) by 300 sites (a whole and a part tile), and a VCF
// written from its decoded rows, must both give, for every subject and site, the call the plain
// row-by-row decoding gives, in the allele coding the record chose for that site.
TEST(PlinkReader, GenotypeRecordMatchesTheDecodedRowsAcrossTiles) {
  const int N = 1030, M = 300;
  std::string fam, bim;
  for (int i = 0; i < N; i++) fam += "F" + std::to_string(i) + " I" + std::to_string(i) + " 0 0 1 -9\n";
  for (int k = 0; k < M; k++) bim += "1 rs" + std::to_string(k) + " 0 " + std::to_string(1000 + k) + " A G\n";
  const std::size_t row_bytes = (N + 3) / 4;
  std::vector<unsigned char> bed = {0x6c, 0x1b, 0x01};
  unsigned state = 12345;
  for (int k = 0; k < M; k++) {
    for (std::size_t b = 0; b < row_bytes; b++) {
      state = state * 1103515245u + 12345u;
      bed.push_back(static_cast<unsigned char>(state >> 16));
    }
  }
  const std::string prefix = write_fileset(fam, bim, bed);
  const variant_table table = read_ok(prefix);
  std::string vcf = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                    "##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const std::string& sample : table.sample) vcf += "\t" + sample;
  const char* gt[4] = {"0/0", "0/1", "1/1", "./."};
  for (int k = 0; k < M; k++) {
    const variant_site& site = table.site[k];
    vcf += "\n1\t" + std::to_string(site.pos) + "\t" + site.id + "\t" + site.allele[0] + "\t" + site.allele[1] +
           "\t.\t.\t.\tGT";
    for (int i = 0; i < N; i++) vcf += std::string("\t") + gt[table.code[static_cast<std::size_t>(k) * N + i]];
  }
  const std::string vcf_path = write_temp_file(vcf + "\n", ".vcf");
  for (const std::string& path : {prefix + ".bed", vcf_path}) {
    option_data option;
    init_option(option);
    genotype_data* data = nullptr;
    const std::string out = capture_stdout([&] { data = get_genotype(path, option); });
    ASSERT_NE(data, nullptr) << path << out;
    ASSERT_EQ(data->subject_count, N);
    ASSERT_EQ(data->locus_count, M);
    int wrong = 0;
    for (int k = 0; k < M; k++) {
      // Code of allele[0] (G) and allele[1] (A) in the record.
      const int code_ref = data->locus[k].allele_name[0] == table.site[k].allele[0] ? 0 : 1;
      const int code_alt = 1 - code_ref;
      const int low = std::min(code_ref, code_alt), high = std::max(code_ref, code_alt);
      for (int i = 0; i < N; i++) {
        const std::uint8_t call = table.code[static_cast<std::size_t>(k) * N + i];
        const std::uint8_t expected = call == variant_hom_ref   ? static_cast<std::uint8_t>(code_ref | code_ref << 4)
                                      : call == variant_het     ? static_cast<std::uint8_t>(low | high << 4)
                                      : call == variant_hom_alt ? static_cast<std::uint8_t>(code_alt | code_alt << 4)
                                                                : std::uint8_t{0x22};
        wrong += data->subject[i].genotype[k] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << path;
    free_genotype(data);
  }
  std::remove(vcf_path.c_str());
  remove_fileset(prefix);
}
