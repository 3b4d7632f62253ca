/*
 * Exercises the text genotype readers, the shared line helpers and get_genotype's handling of
 * errors and files. read_raw runs one layout reader directly on a temporary file without the
 * summary, so the packed genotype bytes and allele tables are checked as the reader leaves them.
 * Other tests go through read_genotype_text or get_genotype to see messages, checkpoints and file
 * closing. Each genotype byte packs two allele codes: the low half holds the first allele as
 * written, the high half the second. The last test reads a PLINK fileset and compares it with a
 * recode of the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/genotype.h"
#include "input/input_fixture.h"
#include "input/text.h"

namespace {
class GenotypeTest : public InputTest {
 protected:
  // Runs one reader on the open file without the summary, so the bytes are as written.
  int read_raw(const std::string& text, genotype_data& data, option_data& option, std::string* out = nullptr) {
    const std::string path = write_temp_file(text);
    input_file file = open_input_file(path);
    int result = 0;
    std::string printed = capture_stdout([&] {
      // genotype_format 1 selects the prefile reader; any other value selects the original layout.
      result = option.genotype_format == 1 ? get_genotype_prefile(file.get(), data, option)
                                           : get_genotype_original(file.get(), data, option);
    });
    // The file is closed before its path is removed.
    file.reset();
    std::remove(path.c_str());
    if (out != nullptr) *out = printed;
    return result;
  }
};
}  // namespace

TEST_F(GenotypeTest, OriginalLayoutCodesPairsInOrderOfAppearance) {
  option_data option;
  genotype_data data;
  // A sits in column one of S1, so it gets code 0 and C gets code 1.
  ASSERT_EQ(read_raw("S1 1 A/C\nS2 0 C/A\nS3 2 A\nS4 -9 A/A\nS5 1 A/\nS6 1 /A\nS7 1 *\n", data, option), 0);
  EXPECT_EQ(error_flag, 0);
  ASSERT_EQ(data.subject_count, 7);
  ASSERT_EQ(data.locus_count, 1);
  const locus_data& locus = data.locus[0];
  EXPECT_EQ(locus.allele_name[0], "A");
  EXPECT_EQ(locus.allele_name[1], "C");
  EXPECT_EQ(locus.allele_count, 2);
  // A totals 8: one each from S1, S2, S5 and S6, plus two each from S3 (a lone allele reads as
  // homozygous) and S4. The four missing halves are one each from S5 and S6 and two from S7's '*'.
  EXPECT_EQ(locus.allele_total[0], 8);
  EXPECT_EQ(locus.allele_total[1], 2);
  EXPECT_EQ(locus.missing_allele_total, 4);
  // Low half: first allele as written; high half: second; 2 = missing.
  const std::uint8_t expected[7] = {0x10, 0x01, 0x00, 0x00, 0x20, 0x02, 0x22};
  // Only 0 and 1 are kept as phenotypes; 2 and -9 both become -1.
  const int phenotype[7] = {1, 0, -1, -1, 1, 1, 1};
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(data.subject[i].genotype[0], expected[i]) << "subject " << i + 1;
    EXPECT_EQ(data.subject[i].phenotype, phenotype[i]) << "subject " << i + 1;
    // Each subject's genotype row points into one shared block. With a single locus, subject i
    // starts at byte i.
    EXPECT_EQ(data.subject[i].genotype, data.genotype_block.data() + i);
  }
}

TEST_F(GenotypeTest, PrefileLayoutIgnoresFourColumnsAndTreatsZeroAsMissing) {
  option_data option;
  option.genotype_format = 1;
  genotype_data data;
  // After the name, four columns are skipped, then comes the phenotype, then alleles in pairs of
  // columns.
  ASSERT_EQ(read_raw("P1 x y z w 1 1 2 0 0\nP2 a b c d 0 2 2 G *\n", data, option), 0);
  ASSERT_EQ(data.subject_count, 2);
  ASSERT_EQ(data.locus_count, 2);
  EXPECT_EQ(data.locus[0].allele_name[0], "1");
  EXPECT_EQ(data.locus[0].allele_name[1], "2");
  EXPECT_EQ(data.subject[0].genotype[0], 0x10);
  EXPECT_EQ(data.subject[0].genotype[1], 0x22);  // "0 0" is a missing genotype
  EXPECT_EQ(data.subject[1].genotype[0], 0x11);
  // G is the first real allele met at the second locus, so it takes code 0. P1's '0 0' counts two
  // missing alleles and the '*' a third.
  EXPECT_EQ(data.subject[1].genotype[1], 0x20);
  EXPECT_EQ(data.locus[1].missing_allele_total, 3);
  EXPECT_EQ(data.subject[0].phenotype, 1);
  EXPECT_EQ(data.subject[1].phenotype, 0);
}

TEST_F(GenotypeTest, CommentsBlankLinesAndLineEnds) {
  option_data option;
  // With the switch on, a written 1 reads as 0 and a 0 as 1. A non-number such as x still gives
  // -1.
  option.switch_penetrance = 1;
  genotype_data data;
  // A comment line, an empty line and a blank line between subjects; a trailing comment;
  // CR-LF line ends; tabs as separators; no line feed after the last line.
  const std::string text =
      "# header comment\r\n"
      "S1\t1\tA/C   B\r\n"
      "\r\n"
      "   \t  \n"
      "S2 0 C/C B/D # note\n"
      "S3 x A/A D/D";
  ASSERT_EQ(read_raw(text, data, option), 0);
  EXPECT_EQ(error_flag, 0);
  ASSERT_EQ(data.subject_count, 3);
  ASSERT_EQ(data.locus_count, 2);
  EXPECT_EQ(data.subject[0].name, "S1");
  EXPECT_EQ(data.subject[1].name, "S2");
  EXPECT_EQ(data.subject[2].name, "S3");
  EXPECT_EQ(data.subject[0].phenotype, 0);  // switched meanings
  EXPECT_EQ(data.subject[1].phenotype, 1);
  EXPECT_EQ(data.subject[2].phenotype, -1);
  EXPECT_EQ(data.locus[1].allele_name[0], "B");
  EXPECT_EQ(data.locus[1].allele_name[1], "D");
  EXPECT_EQ(data.subject[2].genotype[1], 0x11);  // the last column of the unterminated line
}

TEST_F(GenotypeTest, SubjectNameLimit) {
  option_data option;
  genotype_data data;
  std::string out;
  // A long name is cut to ten characters with a $$$ warning and error_flag stays 0. So it is a
  // warning, not a refusal, and both subjects end up named alike.
  ASSERT_EQ(read_raw("ABCDEFGHIJ 1 A/A\nABCDEFGHIJK 1 A/A\n", data, option, &out), 0);
  EXPECT_EQ(data.subject[0].name, "ABCDEFGHIJ");
  EXPECT_EQ(data.subject[1].name, "ABCDEFGHIJ");
  EXPECT_EQ(out, "$$$ Subject name, ABCDEFGHIJK, is too long. First 10 characters are used.\n");
  EXPECT_EQ(error_flag, 0);
}

TEST_F(GenotypeTest, SetAlleleCodeResults) {
  locus_data locus;
  std::string names[16];
  int count = 0;
  std::uint8_t byte = 0;
  std::string out = capture_stdout([&] {
    // The first argument is the locus index, printed one higher (4 appears as locus 5). The second
    // picks the half: 0 writes the low four bits, 1 the high four.
    EXPECT_EQ(set_allele_code(4, 0, "T", &count, names, &byte, locus), 0);
    EXPECT_EQ(set_allele_code(4, 1, "G", &count, names, &byte, locus), 0);
    EXPECT_EQ(byte, 0x10);
    EXPECT_EQ(set_allele_code(4, 1, "*", &count, names, &byte, locus), 0);
    EXPECT_EQ(byte, 0x20);  // the low half is kept
    EXPECT_EQ(set_allele_code(4, 0, "g", &count, names, &byte, locus), 1);  // case-sensitive: a third name
    // A name over three characters returns 4 and prints nothing, as the captured output holds only
    // the third-allele message.
    EXPECT_EQ(set_allele_code(4, 0, "TTTT", &count, names, &byte, locus), 4);
    EXPECT_EQ(byte, 0x22);
  });
  EXPECT_EQ(out, "\n*** Number of allele, 3, at locus 5 is more than 2\n");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(locus.allele_count, 3);
  EXPECT_EQ(locus.allele_name[0], "T");
  EXPECT_EQ(locus.allele_name[1], "G");
  EXPECT_EQ(locus.allele_total[0], 1);
  EXPECT_EQ(locus.allele_total[1], 1);
  // Only the '*' counted as missing; the third name and the rejected long name added nothing to
  // the first two totals.
  EXPECT_EQ(locus.missing_allele_total, 1);

  // Names 4 to 15 are "more than 2", the sixteenth "too many", later ones are not registered.
  out = capture_stdout([&] {
    // Each of these twelve new names returns 1, bringing the count from 3 to 15.
    for (int n = 4; n <= 15; n++) {
      EXPECT_EQ(set_allele_code(4, 0, std::to_string(n).c_str(), &count, names, &byte, locus), 1);
    }
    // The sixteenth distinct name takes code 15, the largest a four-bit half can hold, and returns
    // 2.
    EXPECT_EQ(set_allele_code(4, 0, "16", &count, names, &byte, locus), 2);
    EXPECT_EQ(byte & 0x0F, 15);
    // A seventeenth name has no code left: it returns 3, writes 2 into the half and is not
    // registered. The count stays 16 and no message names it.
    EXPECT_EQ(set_allele_code(4, 0, "17", &count, names, &byte, locus), 3);
    EXPECT_EQ(byte & 0x0F, 2);
    // A name already registered returns 0 silently, even past the limit.
    EXPECT_EQ(set_allele_code(4, 0, "16", &count, names, &byte, locus), 0);
  });
  EXPECT_NE(out.find("\n*** Number of allele, 15, at locus 5 is more than 2\n"), std::string::npos);
  EXPECT_NE(out.find("\n*** Number of allele, 16, at locus 5 is too many to process\n"), std::string::npos);
  EXPECT_EQ(out.find("17"), std::string::npos);
  EXPECT_EQ(count, 16);
}

TEST(CheckComment, CutsAndSkips) {
  struct case_t {
    const char* line;
    int skip;
    const char* kept;
  } cases[] = {
      {"# comment", 1, ""},
      {"", 1, ""},
      {" \t ", 1, " \t "},
      {"S1 1 A/C # note", 0, "S1 1 A/C "},
      {"S1 1 A/C\r", 0, "S1 1 A/C"},
      {"  \t# indented comment", 1, "  \t"},
      {"\r", 1, ""},
      {"S1 1 A/C\rB/B", 0, "S1 1 A/C"},
  };
  for (const auto& c : cases) {
    // A writable copy that includes the terminator, since check_comment cuts the line in place.
    std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
    EXPECT_EQ(check_comment(line.data()), c.skip) << c.line;
    EXPECT_STREQ(line.data(), c.kept) << c.line;
  }
}

TEST(ReadInputLine, PiecesOfALimitedRead) {
  // The explicit length keeps the embedded NUL and the unterminated last line in the file.
  const std::string path = write_temp_file(std::string("abc\nabcdefg\nabcdefgh\nx\0y\nlast", 29));
  std::FILE* file = std::fopen(path.c_str(), "r");
  // A limit of 8 gives 7 characters plus the terminator. So "abcdefg\n" comes back as seven
  // characters flagged overlong, then the line feed alone as a complete piece.
  std::vector<char> buffer(8);
  std::size_t length = 0;
  struct piece {
    line_status status;
    const char* text;
  } expected[] = {
      {line_status::complete, "abc\n"},
      {line_status::overlong, "abcdefg"},  // 7 bytes = limit - 1 without a line feed
      {line_status::complete, "\n"},
      {line_status::overlong, "abcdefg"},
      {line_status::complete, "h\n"},
      {line_status::nul_byte, "x"},
      {line_status::complete, "last"},
      {line_status::end_of_file, ""},
  };
  // After a NUL, the rest of that line is consumed, since the next piece is "last". "last" has no
  // line feed yet counts as complete, and only the following call reports end_of_file with an
  // empty buffer.
  for (const auto& e : expected) {
    EXPECT_EQ(read_input_line(file, buffer, 8, length), e.status) << e.text;
    EXPECT_STREQ(buffer.data(), e.text);
  }
  std::fclose(file);
  std::remove(path.c_str());
}

// Files that must be refused: every message of a pass is listed before the checkpoint.
TEST_F(GenotypeTest, RefusedFiles) {
  // The whole stdout is compared, so every error of a pass must be printed before the refusal.
  // Column counts are compared with subject 1, so S3 passes while S2 and S4 are reported. At locus
  // 1, S3's AAAA gets no second message after S2's. Format 7 is handled by no reader.
  struct case_t {
    const char* label;
    std::string text;
    int format;
    std::string message;
  } cases[] = {
      {"column counts", "S1 1 A/A C/C\nS2 1 A/A\nS3 1 A/A C/C\nS4 1 A/A C/C T/T\n", 0,
       "\n*** Number of genotype data for subject No. 2 is differrent from the number of subject No. 1\n"
       "\n*** Number of genotype data for subject No. 4 is differrent from the number of subject No. 1\n"},
      {"third and fourth allele", "S1 1 A/C C/C\nS2 1 A/G C/C\nS3 1 T/A C/G\n", 0,
       "\n*** Number of allele, 3, at locus 1 is more than 2\n"
       "\n*** Number of allele, 4, at locus 1 is more than 2\n"},
      {"NUL byte", std::string("S1 1 A/A\nS2 1 A/\0A\n", 19), 0,
       "\n*** Line 2 of genotype file contains a NUL byte; it is not a text file.\n"},
      {"no data lines", "# only a comment\n\n", 0, "\n*** Genotype file has no subject data.\n"},
      {"empty file", "", 0, "\n*** Genotype file has no subject data.\n"},
      {"no locus column", "S1 1\nS2 0\n", 0,
       "\n*** Number of columns of subject No. 1, 2, is too small: at least 3 are needed for one locus.\n"},
      {"name only", "S1\n", 0,
       "\n*** Number of columns of subject No. 1, 1, is too small: at least 3 are needed for one locus.\n"},
      {"prefile without alleles", "S1 a b c d\n", 1,
       "\n*** Number of columns of subject No. 1, 5, is too small: at least 8 are needed for one locus.\n"},
      {"prefile unpaired column", "S1 a b c d 1 A C G\nS2 a b c d 1 A C G\n", 1,
       "\n*** Number of allele columns of subject No. 1, 3, is odd: each locus needs two columns in prefile "
       "format.\n"},
      {"long allele name", "S1 1 A/C CC/GG\nS2 1 A/AAAA CC/CC\nS3 1 AAAA/C CCCC/GG\n", 0,
       "\n*** Allele name, AAAA, of subject No. 2 at locus 1 is longer than 3 characters.\n"
       "\n*** Allele name, CCCC, of subject No. 3 at locus 2 is longer than 3 characters.\n"},
      {"unknown layout", "S1 1 A/A\n", 7, "\n*** Genotype file format cannot not be processed.\n"},
  };
  // Interactive mode makes the checkpoint return failure instead of ending the process, so all
  // cases run in one test.
  make_interactive();
  for (const auto& c : cases) {
    // Clears the flag the previous case left set.
    reset_error();
    option_data option;
    option.genotype_format = c.format;
    read_result result = read_genotype_text(c.text, option);
    // A refused file yields no record and the fatal banner on stderr.
    EXPECT_EQ(result.data, nullptr) << c.label;
    EXPECT_EQ(result.out, c.message) << c.label;
    EXPECT_NE(result.err.find("*** Fatal error has occur.\n"), std::string::npos) << c.label;
  }
}

// A line has one column per SNP, so its length has no limit: 20000 SNPs make lines of about
// 80000 characters, beyond any fixed read buffer, and the line that once filled the largest
// buffer exactly is read as well.
TEST_F(GenotypeTest, LinesOfAnyLengthAreRead) {
  option_data option;
  // An 8-character line, 40949 trailing blanks and the line feed make 40958 bytes. The line still
  // has only the three columns of S1, or the column counts would differ.
  const std::string line = "S2 1 A/A" + std::string(40949, ' ') + "\n";
  read_result result = read_genotype_text("S1 1 A/A\n" + line, option);
  ASSERT_NE(result.data, nullptr);
  EXPECT_EQ(result.data->subject_count, 2);

  constexpr int LOCI = 20000;
  std::string text;
  const char* genotypes[3] = {"A/A", "A/C", "C/C"};
  for (int s = 0; s < 3; s++) {
    text += "S" + std::to_string(s + 1) + " 1";
    // (s + l) % 3 shifts the genotype by subject, so each locus sees A/A, A/C and C/C once. For
    // example, the last locus, 19999, gives 19999 % 3 = 1, so S1 gets A/C.
    for (int l = 0; l < LOCI; l++) text += std::string(" ") + genotypes[(s + l) % 3];
    text += "\n";
  }
  result = read_genotype_text(text, option);
  ASSERT_NE(result.data, nullptr);
  EXPECT_EQ(result.data->subject_count, 3);
  EXPECT_EQ(result.data->locus_count, LOCI);
  // Every locus holds one of each genotype: three A and three C alleles.
  EXPECT_EQ(result.data->locus[LOCI - 1].allele_total[0], 3);
  EXPECT_EQ(result.data->locus[LOCI - 1].allele_total[1], 3);
}

TEST_F(GenotypeTest, MissingOrUnreadableFileName) {
  make_interactive();
  option_data option;
  // The count taken before both failures must be unchanged afterwards, so a failed open leaves no
  // descriptor behind.
  const int descriptors = open_descriptor_count();
  testing::internal::CaptureStderr();
  std::string out = capture_stdout([&] { EXPECT_EQ(get_genotype("", option), nullptr); });
  EXPECT_EQ(out, "\n*** Genotype file is not specified.\n");
  // Without this, the flag set by the first failure would carry into the second call.
  reset_error();
  out = capture_stdout([&] { EXPECT_EQ(get_genotype("/nonexistent/dir/genotype.dat", option), nullptr); });
  EXPECT_EQ(out, "\n*** Genotype file open error.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "haplotrait: no genotype file given (-g GENOTYPE_FILE)\n"
            "*** Fatal error has occur.\n"
            "haplotrait: cannot open genotype file '/nonexistent/dir/genotype.dat': No such file or directory\n"
            "*** Fatal error has occur.\n");
  EXPECT_EQ(open_descriptor_count(), descriptors);
}

TEST_F(GenotypeTest, BatchRunEndsAtTheCheckpoint) {
  option_data option;
  // G is a third allele at the only locus, so the file is refused. In a batch run the checkpoint
  // ends the process with status 1 and the termination banner on stderr.
  const std::string path = write_temp_file("S1 1 A/C\nS2 1 G/G\n");
  EXPECT_EXIT(
      {
        set_interactive_run(false);
        get_genotype(path, option);
      },
      testing::ExitedWithCode(1), "\\*\\*\\* Fatal error has occur. Execution terminated.\n");
  std::remove(path.c_str());
}

// Whatever way the reader returns, it has closed the file: after a whole read, after a refusal
// in the first pass and after one in the second.
TEST_F(GenotypeTest, ReaderClosesItsFileOnEveryPath) {
  make_interactive();
  // The second text differs in column count from subject 1; in the third, G and T make a third and
  // fourth allele.
  for (const char* text : {"S1 1 A/C\n", "S1 1 A/C\nS2 1 A/C C/C\n", "S1 1 A/C\nS2 1 G/T\n"}) {
    reset_error();
    option_data option;
    const std::string path = write_temp_file(text);
    const int descriptors = open_descriptor_count();
    testing::internal::CaptureStderr();
    // Refused reads return null, and that null goes straight to free_genotype.
    capture_stdout([&] { free_genotype(get_genotype(path, option)); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(open_descriptor_count(), descriptors) << text;
    std::remove(path.c_str());
  }
  free_genotype(nullptr);
}

// A PLINK fileset decoded straight from its packed rows into the genotype record holds what
// plink1.9 --recode A wrote for it (tests/data/readers/expected_recode.raw, the copies of allele 1
// per sample and site): the more frequent allele is code 0 (ties to the allele met first, a
// heterozygote counting as allele 1 first), the allele totals and genotype counts are plink's.
TEST_F(GenotypeTest, PlinkFilesetReadsAsPlinkRecodesIt) {
  const std::string dir = std::string(HAPLOTRAIT_TEST_DATA) + "/readers/";
  std::vector<std::vector<std::string>> bim;
  {
    std::FILE* file = std::fopen((dir + "example.bim").c_str(), "r");
    ASSERT_NE(file, nullptr);
    // %63s keeps each word inside its 64-byte buffer. Reading stops at the first line without six
    // words.
    char chrom[64], id[64], cm[64], pos[64], a1[64], a2[64];
    while (std::fscanf(file, "%63s %63s %63s %63s %63s %63s", chrom, id, cm, pos, a1, a2) == 6)
      bim.push_back({id, a1, a2});
    std::fclose(file);
  }
  std::vector<std::vector<std::string>> raw;  // per sample: the words of its line
  {
    std::FILE* file = std::fopen((dir + "expected_recode.raw").c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string line;
    // Words are gathered only when a line feed arrives, so a final line without one is dropped.
    for (int c; (c = std::fgetc(file)) != EOF;) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      std::vector<std::string> words;
      for (std::size_t at = 0; at < line.size();) {
        // find gives npos on the last word, and min turns that into the line's end. Two spaces in
        // a row would yield an empty word.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
      }
      raw.push_back(words);
      line.clear();
    }
    std::fclose(file);
  }
  raw.erase(raw.begin());  // the heading
  option_data option;
  // Starts from the defaults a run would have, not from a bare record.
  init_option(option);
  genotype_data* data = nullptr;
  capture_stdout([&] { data = get_genotype(dir + "example.bed", option); });
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->subject_count, static_cast<int>(raw.size()));
  ASSERT_EQ(data->locus_count, static_cast<int>(bim.size()));
  for (int k = 0; k < data->locus_count; k++) {
    SCOPED_TRACE(bim[k][0]);
    const locus_data& locus = data->locus[k];
    // Copies of allele 1 and allele 2, genotype classes, and the allele met first.
    int copies[2] = {0, 0};
    int classes[3] = {0, 0, 0};  // by copies of allele 1
    int first = -1;              // 1 allele 1, 2 allele 2
    for (const std::vector<std::string>& words : raw) {
      // The first six words of a recode line come before the dosages, so site k's dosage is word 6
      // + k.
      const std::string& dosage = words[6 + k];
      if (dosage == "NA") continue;
      const int d = std::stoi(dosage);
      copies[0] += d;
      copies[1] += 2 - d;
      classes[d]++;
      // Records only the first sample that is not NA: any copy of allele 1, heterozygotes
      // included, marks allele 1 as met first.
      if (first < 0) first = d > 0 ? 1 : 2;
    }
    // Ties go to the allele met first. For example, 4 copies each with the first sample at dosage
    // 1 makes allele 1 the major one.
    const bool allele1_major = copies[0] > copies[1] || (copies[0] == copies[1] && first == 1);
    const std::string major = allele1_major ? bim[k][1] : bim[k][2];
    const std::string minor = allele1_major ? bim[k][2] : bim[k][1];
    const int major_copies = allele1_major ? copies[0] : copies[1];
    const int minor_copies = allele1_major ? copies[1] : copies[0];
    // If the minor allele never occurs, the locus has only one allele name.
    if (minor_copies == 0) {
      EXPECT_EQ(locus.allele_count, 1);
    } else {
      EXPECT_EQ(locus.allele_count, 2);
      EXPECT_EQ(locus.allele_name[1], minor);
    }
    EXPECT_EQ(locus.allele_name[0], major);
    EXPECT_EQ(locus.allele_total[0], major_copies);
    EXPECT_EQ(locus.allele_total[1], minor_copies);
    // genotype_total[0] counts major homozygotes: dosage 2 when allele 1 is major, dosage 0
    // otherwise.
    EXPECT_EQ(locus.genotype_total[0], allele1_major ? classes[2] : classes[0]);
    EXPECT_EQ(locus.genotype_total[1], classes[1]);
    EXPECT_EQ(locus.genotype_total[2], allele1_major ? classes[0] : classes[2]);
    for (int i = 0; i < data->subject_count; i++) {
      const std::string& dosage = raw[i][6 + k];
      const int major_count = dosage == "NA" ? -1 : (allele1_major ? std::stoi(dosage) : 2 - std::stoi(dosage));
      // Two major copies give 0x00, a heterozygote 0x10 with the major allele in the low half, no
      // major copy 0x11, and NA 0x22.
      const std::uint8_t expected = major_count < 0    ? 0x22
                                    : major_count == 2 ? 0x00
                                    : major_count == 1 ? 0x10
                                                       : 0x11;
      EXPECT_EQ(data->subject[i].genotype[k], expected) << raw[i][1];
    }
  }
  free_genotype(data);
}
