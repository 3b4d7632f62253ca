#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/handler.h"
#include "app/run.h"
#include "core/option.h"
#include "test_support.h"

namespace {

struct parsed {
  command_line line;
  option_data option;
};

parsed parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "haplotrait");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  parsed p;
  init_option(p.option);
  parse_command_line(static_cast<int>(arguments.size()), argv.data(), p.line, p.option);
  return p;
}

}  // namespace

TEST(CommandLine, SwitchesAndValues) {
  parsed p = parse({"-f", "opt.txt", "-g", "geno.txt", "-p", "pheno.txt", "-d", "x", "-v"});
  EXPECT_EQ(p.line.option_file_name, "opt.txt");
  EXPECT_EQ(p.line.genotype_file_name, "geno.txt");
  EXPECT_EQ(p.line.trait_file_name, "pheno.txt");
  EXPECT_EQ(p.line.d_value, "x");
  EXPECT_EQ(p.option.penetrance_analysis, 1);
  EXPECT_EQ(p.option.QTL_analysis, 0);
  EXPECT_EQ(p.option.extra_message, 1);
  EXPECT_EQ(p.option.d_flag, 1);
  EXPECT_EQ(p.line.help, 0);
  EXPECT_EQ(p.line.seed_given, 0);

  // -p and -Q share one buffer: both analyses read the file named last.
  p = parse({"-p", "a.txt", "-Q", "b.txt"});
  EXPECT_EQ(p.line.trait_file_name, "b.txt");
  EXPECT_EQ(p.option.penetrance_analysis, 1);
  EXPECT_EQ(p.option.QTL_analysis, 1);

  // A repeated switch overwrites its value.
  p = parse({"-g", "one", "-g", "two"});
  EXPECT_EQ(p.line.genotype_file_name, "two");

  // -o takes the next argument whatever it looks like, and the last -o counts.
  p = parse({"-o", "-g", "-o", "out/run"});
  EXPECT_EQ(p.line.table_prefix, "out/run");
  EXPECT_EQ(p.line.genotype_file_name, "");

  // -c names the covariate file and turns the regression on, leaving the trait analyses alone.
  p = parse({"-c", "cov.txt", "-g", "geno.txt"});
  EXPECT_EQ(p.line.covariate_file_name, "cov.txt");
  EXPECT_EQ(p.option.regression, 1);
  EXPECT_EQ(p.option.penetrance_analysis, 0);
  EXPECT_EQ(p.option.QTL_analysis, 0);
  p = parse({"-g", "geno.txt", "-c"});
  EXPECT_EQ(p.line.covariate_file_name, "");
  EXPECT_EQ(p.option.regression, 0);
}

TEST(CommandLine, ValueSwitchAsLastArgumentStoresNothing) {
  struct last_case {
    const char* sw;
  } cases[] = {{"-f"}, {"-g"}, {"-p"}, {"-Q"}, {"-d"}, {"-s"}, {"-o"}};
  for (const last_case& c : cases) {
    SCOPED_TRACE(c.sw);
    parsed p = parse({"-v", c.sw});
    EXPECT_EQ(p.line.option_file_name, "");
    EXPECT_EQ(p.line.genotype_file_name, "");
    EXPECT_EQ(p.line.trait_file_name, "");
    EXPECT_EQ(p.option.penetrance_analysis, 0);
    EXPECT_EQ(p.option.QTL_analysis, 0);
    EXPECT_EQ(p.option.d_flag, 0);
    EXPECT_EQ(p.line.seed_given, 0);
    EXPECT_EQ(p.line.table_prefix, "");
    EXPECT_EQ(p.option.extra_message, 1);
  }
}

TEST(CommandLine, OnlyExactTwoCharacterSwitchesCount) {
  // A value switch takes the next argument whatever it looks like.
  parsed p = parse({"-f", "-g", "geno.txt"});
  EXPECT_EQ(p.line.option_file_name, "-g");
  EXPECT_EQ(p.line.genotype_file_name, "");

  // Unknown arguments are skipped and the one after them is examined as usual.
  p = parse({"-x", "-G", "extra.txt", "-fopt.txt", "--f", "-V", "-", "", "-g", "geno.txt"});
  EXPECT_EQ(p.line.option_file_name, "");
  EXPECT_EQ(p.line.genotype_file_name, "geno.txt");
  EXPECT_EQ(p.option.extra_message, 0);

  // Without -v the command line leaves extra_message off.
  p = parse({"-d", "-v"});
  EXPECT_EQ(p.line.d_value, "-v");
  EXPECT_EQ(p.option.d_flag, 1);
  EXPECT_EQ(p.option.extra_message, 0);
}

TEST(CommandLine, OverlongValueKeepsItsFirst4095Characters) {
  std::string name(5000, 'a');
  name[4094] = 'b';
  name[4095] = 'c';
  parsed p = parse({"-g", name, "-p", name, "-f", std::string(4095, 'x')});
  EXPECT_EQ(p.line.genotype_file_name, name.substr(0, 4095));
  EXPECT_EQ(p.line.genotype_file_name.back(), 'b');
  EXPECT_EQ(p.line.trait_file_name.size(), 4095U);
  EXPECT_EQ(p.line.option_file_name, std::string(4095, 'x'));
}

TEST(CommandLine, HelpSwitch) {
  parsed p = parse({"-g", "geno.txt", "-h"});
  EXPECT_EQ(p.line.help, 1);
  // As the value of another switch it is just a value.
  p = parse({"-f", "-h"});
  EXPECT_EQ(p.line.help, 0);
  EXPECT_EQ(p.line.option_file_name, "-h");
}

TEST(CommandLine, RandomSeed) {
  struct seed_case {
    const char* text;
    unsigned int seed;  // 0: the value is refused
  } cases[] = {
      {"1", 1U},          {"12345", 12345U}, {"4294967295", 4294967295U}, {"007", 7U},
      {"0", 0U},          {"", 0U},          {"+5", 0U},                   {"-5", 0U},
      {"12a", 0U},        {" 5", 0U},        {"4294967296", 0U},           {"99999999999999999999999", 0U},
      {"1.5", 0U},        {"0x10", 0U},
  };
  for (const seed_case& c : cases) {
    SCOPED_TRACE(c.text);
    parsed p = parse({"-s", c.text});
    EXPECT_EQ(p.line.seed_given, 1);
    EXPECT_EQ(p.line.seed_text, c.text);
    reset_error();
    int result = 0;
    std::string out = capture_stdout([&] { result = check_random_seed(p.line, p.option); });
    EXPECT_EQ(p.option.random_seed, c.seed);
    if (c.seed != 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out, "");
      EXPECT_EQ(error_flag, 0);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(out, std::string("\n*** Random seed, ") + c.text + ", must be a whole number from 1 to 4294967295.\n");
      EXPECT_EQ(error_flag, 1);
    }
    reset_error();
  }
  // Without -s the clock seeds the run.
  parsed p = parse({"-g", "geno.txt"});
  EXPECT_EQ(check_random_seed(p.line, p.option), 0);
  EXPECT_EQ(p.option.random_seed, 0U);
}

// Whole-program paths that end before any input file other than the option file is read.
TEST(Program, HelpPrintsUsageAndReadsNothing) {
  run_result r = run_haplotrait("-f /nonexistent/options.txt -g /nonexistent/geno.txt -h");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Usage: haplotrait ", 0), 0U);
  EXPECT_NE(r.out.find("-s SEED"), std::string::npos);
  EXPECT_NE(r.out.find("\nExample: "), std::string::npos);
}

TEST(Program, OptionFileThatIsADirectoryIsAnOpenError) {
  run_result r = run_haplotrait("-f . -g geno.txt", "/tmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n*** Option file open error.\n");
  EXPECT_EQ(r.err,
            "haplotrait: cannot open option file '.': Is a directory\n"
            "*** Fatal error has occur. Execution terminated.\n");
}

// Pending report text reaches standard output before the process ends, even with a large
// output buffer and many lines.
TEST(Program, LongEchoIsFlushedBeforeTheFatalBanner) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "# comment line " + std::to_string(i) + "\n";
  text += "bootstrap = 0\n";
  std::string path = write_temp_file(text);
  run_result r = run_haplotrait("-f '" + path + "'");
  std::remove(path.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "*** Fatal error has occur. Execution terminated.\n");
  std::string tail = "bootstrap = 0\n\n*** Number of samples for bootstrap is an erroneous value.\n==========\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(r.out.size(), std::string("Option data echo\n==========\n").size() + text.size() +
                              std::string("\n*** Number of samples for bootstrap is an erroneous value.\n==========\n").size());
}

// Without an option file nothing is analysed, so -o neither checks its folder nor writes a file.
TEST(Program, RunWithoutOptionFileWritesNoTables) {
  const std::string folder = ::testing::TempDir() + "no_option_tables";
  run_result r = run_haplotrait("-o '" + folder + "/missing/run' -g geno.txt", "/tmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "\n*** Option file open error.\n");
}

namespace {
// Runs the binary through the shell, so that the case can redirect or close standard output, and
// returns the exit status (-1 when it did not exit) and standard error.
run_result run_in_shell(const std::string& command) {
  const std::string err = write_temp_file("", ".stderr");
  const int raw = std::system((command + " 2>'" + err + "'").c_str());
  run_result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
  std::FILE* file = std::fopen(err.c_str(), "r");
  for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;) result.err.push_back(static_cast<char>(c));
  if (file != nullptr) std::fclose(file);
  std::remove(err.c_str());
  return result;
}

// The bundled example: a few hundred lines of report.
const std::string example_run = "cd '" HAPLOTRAIT_TEST_DATA "/../../examples' && '" HAPLOTRAIT_BINARY
                                "' -s 1 -f example_options.txt -g example_genotype.txt -p example_phenotype.txt";
}  // namespace

// A report that cannot be written is a failed run, whatever the reason, never status 0.
TEST(Program, ReportThatCannotBeWrittenEndsTheRunWithStatusOne) {
  struct write_case {
    const char* name;
    std::string command;
    const char* reason;
  };
  const std::vector<write_case> cases = {
      {"full disk", example_run + " >/dev/full", "No space left on device"},
      {"closed standard output", example_run + " >&-", "Bad file descriptor"},
      // Job runners often ignore SIGPIPE; the write error must still end the run.
      {"closed pipe, SIGPIPE ignored", "trap '' PIPE; " + example_run + " | head -n 1 >/dev/null", "Broken pipe"},
  };
  for (const write_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command =
        c.name == std::string("closed pipe, SIGPIPE ignored")
            ? "bash -c \"" + c.command + "; exit \\${PIPESTATUS[0]}\""
            : c.command;
    const run_result r = run_in_shell(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("haplotrait: the report could not be written to standard output: ") + c.reason),
              std::string::npos)
        << r.err;
  }
}

// A stopped run says so, ends with 128 + the signal, and keeps the sections written before the
// stop: the genotype summary is flushed before the long permutation test starts.
TEST(Program, StoppedRunKeepsTheSectionsWrittenSoFar) {
  const std::string options = write_temp_file("haplotype\ntarget_haplotype=G-T-A-T-C-A-T-C\npermutation = 1000000\n");
  const std::string report = write_temp_file("", ".out");
  // On several threads too: the workers stop with the process.
  for (const std::string threads : {"", " -t 2"}) {
    SCOPED_TRACE(threads);
    const run_result r =
        run_in_shell("cd '" HAPLOTRAIT_TEST_DATA "/../../examples' && timeout --preserve-status -k 10 -s TERM 6 '"
                     HAPLOTRAIT_BINARY "' -s 5" + threads + " -f '" + options +
                     "' -g example_genotype.txt -p example_phenotype.txt >'" + report + "'");
    EXPECT_EQ(r.status, 128 + 15);
    EXPECT_NE(r.err.find("haplotrait: stopped by SIGTERM"), std::string::npos) << r.err;
    std::string out;
    std::FILE* file = std::fopen(report.c_str(), "r");
    for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
    if (file != nullptr) std::fclose(file);
    EXPECT_NE(out.find("\n=== Haplotype inference ===\n"), std::string::npos) << out.substr(0, 400);
  }
  std::remove(report.c_str());
  std::remove(options.c_str());
}

// Without -s a run with random elements draws its seed and shows it: runs started together must
// not draw the same numbers, and the shown seed must repeat the report.
TEST(Program, DrawnSeedIsShownAndRepeatsTheRun) {
  const std::string genotype = write_temp_file(
      "S1 1 A/C G/T C/C\nS2 0 A/A G/G C/T\nS3 1 C/C T/T C/C\nS4 0 A/C G/T T/T\nS5 1 A/C G/G C/T\n"
      "S6 0 A/A T/T C/C\n");
  const std::string random_options = write_temp_file("haplotype\nmaximum_LRC_search = 4\n");
  const std::string plain_options = write_temp_file("haplotype\n");
  const std::string files = " -g '" + genotype + "'";

  auto seed_of = [](const std::string& err) -> std::string {
    const std::string head = "haplotrait: random seed ";
    EXPECT_EQ(err.rfind(head, 0), 0U) << err;
    const std::size_t end = err.find(' ', head.size());
    const std::string seed = err.substr(head.size(), end - head.size());
    EXPECT_EQ(err, head + seed + " (repeat the run with -s " + seed + ")\n");
    return seed;
  };
  const run_result first = run_haplotrait("-f '" + random_options + "'" + files);
  const run_result second = run_haplotrait("-f '" + random_options + "'" + files);
  EXPECT_EQ(first.status, 0);
  const std::string seed = seed_of(first.err);
  EXPECT_NE(seed, seed_of(second.err));
  const unsigned long long value = std::stoull(seed);
  EXPECT_GE(value, 1ULL);
  EXPECT_LE(value, 4294967295ULL);

  const run_result repeated = run_haplotrait("-f '" + random_options + "'" + files + " -s " + seed);
  EXPECT_EQ(repeated.status, 0);
  EXPECT_EQ(repeated.err, "");
  EXPECT_EQ(repeated.out, first.out);

  // A run that draws no random number has no seed to show.
  const run_result plain = run_haplotrait("-f '" + plain_options + "'" + files);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  for (const std::string& path : {genotype, random_options, plain_options}) std::remove(path.c_str());
}

// The LD table of an input that names its sites carries the SNPs behind the locus numbers.
TEST(Program, LDTableOfAVCFNamesTheSNPs) {
  const std::string prefix = ::testing::TempDir() + "vcf_region_tables";
  const run_result r = run_haplotrait("-f options.txt -g genotype.vcf -o '" + prefix + "'",
                                      HAPLOTRAIT_TEST_DATA "/vcf_region");
  ASSERT_EQ(r.status, 0) << r.err;
  std::FILE* file = std::fopen((prefix + ".ld.tsv").c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "locus1\tlocus2\tD\tDprime\tr2\tQ\tLRC\tdistance\tentropy\tid1\tid2\tchrom1\tpos1\tchrom2\tpos2");
  EXPECT_NE(text.find("\trs2\trs3\t1\t2000\t1\t3000\n"), std::string::npos) << text;
  for (const char* table : {".ld.tsv", ".alleles.tsv", ".hwe.tsv", ".ld.svg"}) std::remove((prefix + table).c_str());
}

namespace {
std::string read_whole_file(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// The fields of a table column, one per row.
std::vector<std::string> column_of(const std::string& table, const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < table.size()) {
    const std::size_t end = table.find('\n', start);
    const std::string line = table.substr(start, end - start);
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    rows.push_back(fields);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<std::string> values;
  if (rows.empty()) return values;
  const auto found = std::find(rows[0].begin(), rows[0].end(), name);
  if (found == rows[0].end()) return values;
  const std::size_t c = static_cast<std::size_t>(found - rows[0].begin());
  for (std::size_t r = 1; r < rows.size(); r++) values.push_back(c < rows[r].size() ? rows[r][c] : "<missing>");
  return values;
}
}  // namespace

// The window table says where each window lies: its loci by their numbers in the genotype file
// (a locus left out by the frequency filter is skipped, not counted), and for a VCF the
// chromosome, the positions of the first and last SNP and their IDs. A window that slides across
// the border of two chromosomes names both. The allele table names the SNP of each locus.
TEST(Program, WindowTableOfAVCFSaysWhereEachWindowLies) {
  // Two chromosomes; 2:55 is monomorphic (filtered out of the windows), 2:50 has no ID.
  const std::string vcf = write_temp_file(
      "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\tS2\tS3\tS4\tS5\tS6\tS7\tS8\n"
      "1\t100\ta1\tA\tG\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t0/0\t0/1\t0/0\t1/1\t0/1\n"
      "1\t200\ta2\tC\tT\t.\tPASS\t.\tGT\t0/1\t0/0\t1/1\t0/0\t0/1\t0/1\t0/1\t0/0\n"
      "2\t50\t.\tG\tA\t.\tPASS\t.\tGT\t0/0\t0/1\t0/1\t1/1\t0/0\t0/0\t0/1\t1/1\n"
      "2\t55\tmono\tT\tC\t.\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\t0/0\t0/0\t0/0\t0/0\n"
      "2\t60\tb2\tA\tC\t.\tPASS\t.\tGT\t0/1\t0/1\t0/0\t1/1\t0/0\t0/1\t0/0\t0/1\n",
      ".vcf");
  const std::string phenotype = write_temp_file("1\n0\n1\n0\n1\n0\n1\n0\n");
  const std::string options = write_temp_file("window = 2\n");
  const std::string prefix = ::testing::TempDir() + "vcf_window_tables";
  const run_result r = run_haplotrait("-s 1 -f '" + options + "' -g '" + vcf + "' -p '" + phenotype + "' -o '" +
                                      prefix + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string windows = read_whole_file(prefix + ".windows.tsv");
  EXPECT_EQ(windows.substr(0, windows.find('\n')),
            "trait\tmode\twindow\tstatistic\tp_value\tpenetrance0\tpenetrance1\tpenetrance2\tmean0\tmean1\tmean2\t"
            "sigma\tgroup\tloci\tchrom\tstart_pos\tend_pos\tfirst_id\tlast_id");
  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"window", {"1", "2", "3"}},
      {"loci", {"1,2", "2,3", "3,5"}},
      {"chrom", {"1", "1,2", "2"}},
      {"start_pos", {"100", "200", "50"}},
      {"end_pos", {"200", "50", "60"}},
      {"first_id", {"a1", "a2", "."}},
      {"last_id", {"a2", ".", "b2"}},
  };
  for (const auto& [name, values] : expected) EXPECT_EQ(column_of(windows, name), values) << name << "\n" << windows;

  const std::string alleles = read_whole_file(prefix + ".alleles.tsv");
  EXPECT_EQ(column_of(alleles, "chrom"), (std::vector<std::string>{"1", "1", "2", "2", "2"}));
  EXPECT_EQ(column_of(alleles, "pos"), (std::vector<std::string>{"100", "200", "50", "55", "60"}));
  EXPECT_EQ(column_of(alleles, "id"), (std::vector<std::string>{"a1", "a2", ".", "mono", "b2"}));
  for (const char* table : {".windows.tsv", ".windows.svg", ".alleles.tsv", ".hwe.tsv"}) {
    std::remove((prefix + table).c_str());
  }
  for (const std::string& path : {vcf, phenotype, options}) std::remove(path.c_str());
}

TEST(CommandLine, ThreadCount) {
  struct thread_case {
    const char* text;
    int threads;  // -1: the value is refused
  } cases[] = {
      {"0", 0}, {"1", 1}, {"3", 3}, {"0016", 16}, {"1024", 1024},
      {"1025", -1}, {"", -1}, {"-1", -1}, {"+2", -1}, {"2.5", -1}, {"two", -1}, {"99999", -1},
  };
  for (const thread_case& c : cases) {
    SCOPED_TRACE(c.text);
    parsed p = parse({"-t", c.text, "-q"});
    EXPECT_EQ(p.line.threads_given, 1);
    EXPECT_EQ(p.line.quiet, 1);
    reset_error();
    int threads = -2;
    int result = 0;
    const std::string out = capture_stdout([&] { result = check_thread_count(p.line, threads); });
    if (c.threads >= 0) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(threads, c.threads);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(out, std::string("\n*** Number of threads, ") + c.text + ", must be a whole number from 0 to 1024.\n");
    }
    reset_error();
  }
  // Without -t one thread, progress on.
  parsed p = parse({"-g", "geno.txt"});
  int threads = -2;
  EXPECT_EQ(check_thread_count(p.line, threads), 0);
  EXPECT_EQ(threads, 1);
  EXPECT_EQ(p.line.quiet, 0);
}

// More than a million shuffles: the run times its first second of them and says on standard
// error how many it runs and about how long they take, before the report shows anything of them.
TEST(Program, VeryLongPermutationTestIsAnnounced) {
  const std::string genotype = write_temp_file(
      "S1 1 A/C G/T C/C\nS2 0 A/A G/G C/T\nS3 1 C/C T/T C/C\nS4 0 A/C G/T T/T\nS5 1 A/C G/G C/T\n"
      "S6 0 A/A T/T C/C\n");
  const std::string options = write_temp_file("target_haplotype=C-*-*\npermutation = 5000000\n");
  const run_result r = run_in_shell("timeout --preserve-status -k 10 -s TERM 12 '" HAPLOTRAIT_BINARY "' -s 3 -t 2 -f '" +
                                    options + "' -g '" + genotype + "' >/dev/null");
  EXPECT_EQ(r.status, 128 + 15);
  const std::string head = "haplotrait: 5000000 permutations to run, about ";
  EXPECT_NE(r.err.find(head), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" at the speed of the first "), std::string::npos) << r.err;
  for (const std::string& path : {genotype, options}) std::remove(path.c_str());
}
