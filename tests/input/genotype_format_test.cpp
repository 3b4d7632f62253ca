/*
 * Checks that detect_genotype_format decides a file's kind and compression from its bytes, not its
 * name. A table of fixture files is run through the detector, comparing kind, compression, the
 * path handed to the reader and a fragment of the message. A second test copies real files to
 * temporary files under misleading suffixes. A third feeds tiny files written on the spot. The two
 * helpers read a whole file as bytes and locate the example genotype file kept beside the tests.
 */
#include "input/genotype_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/reader_fixture.h"
#include "test_support.h"

namespace {
// Binary mode keeps compressed bytes and line ends unchanged in the copy. The result is the file's
// full contents, or empty if nothing can be read.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two levels up from the test data directory lies the examples folder, so this path depends on the
// layout of the source tree.
std::string example_genotype() { return std::string(HAPLOTRAIT_TEST_DATA) + "/../../examples/example_genotype.txt"; }
}  // namespace

TEST(GenotypeFormat, FixtureFilesAreToldApartByContent) {
  using kind = genotype_file_kind;
  using compression = genotype_compression;
  // reader_path is where the reader is sent: for a .bed, or for its bare prefix, that is the
  // prefix without extension. message_word is a fragment the detector's message must contain when
  // it is not empty.
  struct format_case {
    std::string path;
    kind expected;
    compression packed;
    std::string reader_path;  // "" = the path itself
    std::string message_word;
  };
  const format_case cases[] = {
      {reader_data("example.vcf"), kind::vcf, compression::none, "", ""},
      {reader_data("example.vcf.gz"), kind::vcf, compression::bgzf, "", ""},
      {reader_data("example.bcf"), kind::bcf, compression::bgzf, "", ""},
      // bcftools -Ou writes BGZF blocks stored without compression.
      {reader_data("example_uncompressed.bcf"), kind::bcf, compression::bgzf, "", ""},
      {reader_data("example_gzip.vcf.gz"), kind::vcf, compression::gzip, "", ""},
      {reader_data("example.bed"), kind::plink_bed, compression::none, reader_data("example"), ""},
      {reader_data("example"), kind::plink_bed, compression::none, reader_data("example"), ""},
      {reader_data("individual_major.bed"), kind::refused, compression::none, reader_data("individual_major"),
       "individual-major"},
      {reader_data("individual_major"), kind::refused, compression::none, reader_data("individual_major"),
       "individual-major"},
      {reader_data("bad_magic.bed"), kind::refused, compression::none, reader_data("bad_magic"), "magic number"},
      {reader_data("bad_magic"), kind::refused, compression::none, reader_data("bad_magic"), "magic number"},
      {reader_data("text_layout.txt.gz"), kind::refused, compression::none, "", "compressed"},
      {reader_data("example.vcf.gz.tbi"), kind::refused, compression::none, "", "not genotype data"},
      {reader_data("no_such_file"), kind::not_found, compression::none, "", "does not exist"},
      {reader_data(""), kind::not_found, compression::none, "", "directory"},
      {example_genotype(), kind::text_layout, compression::none, "", ""},
      // Truncated BGZF is still recognised; the reader reports the damage.
      {reader_data("truncated_mid.vcf.gz"), kind::vcf, compression::bgzf, "", ""},
  };
  for (const format_case& c : cases) {
    const genotype_format_result result = detect_genotype_format(c.path);
    EXPECT_EQ(result.kind, c.expected) << c.path << ": " << genotype_file_kind_name(result.kind) << " " << result.message;
    // Compression is only asserted for VCF and BCF rows, since the other rows list none merely to
    // fill the field.
    if (c.expected == kind::vcf || c.expected == kind::bcf) {
      EXPECT_TRUE(result.compression == c.packed) << c.path;
    }
    // An empty reader_path means the input path must come back unchanged, as for the
    // gzip-compressed text layout, which is refused under its own name.
    EXPECT_EQ(result.path, c.reader_path.empty() ? c.path : c.reader_path) << c.path;
    if (!c.message_word.empty()) {
      EXPECT_NE(result.message.find(c.message_word), std::string::npos) << c.path << ": " << result.message;
    }
  }
}

// Names say nothing: a VCF, a BCF or a .bed renamed .txt is still one, and a text layout named
// .vcf is still a text layout. A .bed needs its name only to find the .bim and .fam.
TEST(GenotypeFormat, NamesDoNotDecide) {
  struct rename_case {
    std::string source;
    const char* suffix;
    genotype_file_kind expected;
  };
  const rename_case cases[] = {
      {reader_data("example.vcf"), ".txt", genotype_file_kind::vcf},
      {reader_data("example.vcf.gz"), ".txt", genotype_file_kind::vcf},
      {reader_data("example.bcf"), ".vcf", genotype_file_kind::bcf},
      {example_genotype(), ".vcf", genotype_file_kind::text_layout},
      {example_genotype(), ".bcf.gz", genotype_file_kind::text_layout},
  };
  for (const rename_case& c : cases) {
    // Only the suffix differs from the source, so any change of kind could come only from the
    // name.
    const std::string path = write_temp_file(file_bytes(c.source), c.suffix);
    EXPECT_EQ(detect_genotype_format(path).kind, c.expected) << c.source << " as " << c.suffix;
    std::remove(path.c_str());
  }
  // A .bed under another name: recognised, but its companions cannot be found.
  const std::string bed = write_temp_file(file_bytes(reader_data("example.bed")), ".dat");
  const genotype_format_result result = detect_genotype_format(bed);
  // Removed before the checks so the file is gone whatever they report.
  std::remove(bed.c_str());
  EXPECT_EQ(result.kind, genotype_file_kind::refused);
  EXPECT_NE(result.message.find("PREFIX.bed"), std::string::npos) << result.message;
}

TEST(GenotypeFormat, ShortAndEmptyFilesGoToTheTextReaders) {
  // An empty file, one-byte files and a header cut short are all too short to match a binary
  // signature, so each falls through to the text layout.
  for (const std::string& text : {std::string(), std::string("l"), std::string("\x6c"), std::string("##fileformat=VC")}) {
    const std::string path = write_temp_file(text);
    EXPECT_EQ(detect_genotype_format(path).kind, genotype_file_kind::text_layout) << "'" << text << "'";
    std::remove(path.c_str());
  }
  // This two-byte file is refused although it is short, so length alone does not send a file to
  // the text readers; its bytes still decide.
  const std::string path = write_temp_file("\x6c\x1b");
  EXPECT_EQ(detect_genotype_format(path).kind, genotype_file_kind::refused);
  std::remove(path.c_str());
}
