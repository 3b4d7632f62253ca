// The table files of -o: their layout (header once, a field per column, NA for what a row does not
// fill) and their safety (final names only after commit; nothing left by a run that fails or is
// stopped by a signal).
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/stop.h"
#include "report/table_sink.h"

namespace {
namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("table_sink_" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

int files_in(const fs::path& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    n++;
  }
  return n;
}

TEST(TableSink, RowsFollowTheHeaderAndTakeTheirNamesAtCommit) {
  const fs::path folder = fresh_folder("commit");
  const std::string prefix = (folder / "run").string();
  {
    table_sink tables(prefix, ld_colour::Dprime);
    // Columns in any order, one missing (NA), a tab and a line end inside a text value.
    tables.row(table_kind::alleles, {cell("minor_frequency", 0.25), cell("locus", 1), cell("major_allele", "A\tB"),
                                     cell("minor_allele", "C\nD"), cell("major_frequency", 0.75)});
    tables.row(table_kind::alleles, {cell("locus", 2), cell("major_frequency", std::nan(""))});
    EXPECT_FALSE(fs::exists(prefix + ".alleles.tsv")) << "a table has its final name before the run ended";
    EXPECT_EQ(tables.commit(), "");
  }
  const std::string text = read_file(prefix + ".alleles.tsv");
  EXPECT_EQ(text,
            "locus\tmajor_allele\tmajor_count\tmajor_frequency\tminor_allele\tminor_count\tminor_frequency\tmissing\t"
            "total\tchrom\tpos\tid\n"
            "1\tA B\tNA\t0.75\tC D\tNA\t0.25\tNA\tNA\tNA\tNA\tNA\n"
            "2\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n");
  EXPECT_EQ(files_in(folder), 1) << "temporary files or tables nobody asked for";
}

// Full precision: the text reads back to the same double.
TEST(TableSink, NumbersReadBackExactly) {
  for (double value : {0.1, 1.0 / 3.0, 2.3735e-03, -0.15859999999999999, 1e-300, 12.0823, 0.0, -0.0}) {
    const std::string text = table_number(value);
    EXPECT_EQ(std::stod(text), value) << text;
  }
  EXPECT_EQ(table_number(std::nan("")), "NA");
}

TEST(TableSink, AnUncommittedRunLeavesNothing) {
  const fs::path folder = fresh_folder("discard");
  {
    table_sink tables((folder / "run").string(), ld_colour::r2);
    tables.row(table_kind::ld, {cell("locus1", 1), cell("locus2", 2), cell("Dprime", 1.0), cell("r2", 0.5)});
    tables.row(table_kind::hwe, {cell("locus", 1)});
  }
  EXPECT_EQ(files_in(folder), 0);
}

// A run that ends through exit() (a fatal error) or is stopped by a signal never reaches the
// destructor; its temporary files must go all the same. Each case runs in a child process with
// the program's stop handlers.
TEST(TableSink, AFatalErrorOrASignalLeavesNothing) {
  for (int how : {0, SIGTERM, SIGINT}) {
    const fs::path folder = fresh_folder("ended_" + std::to_string(how));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      install_stop_handlers();
      auto* tables = new table_sink((folder / "run").string(), ld_colour::Dprime);
      tables->row(table_kind::alleles, {cell("locus", 1)});
      tables->row(table_kind::windows, {cell("trait", "binary"), cell("mode", "dominant"), cell("window", 1),
                                        cell("p_value", 0.5)});
      if (how == 0) std::exit(1);
      std::raise(how);
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (how == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + how) << "the stop handler must end the run";
    }
    EXPECT_EQ(files_in(folder), 0) << "ended by " << how;
  }
}

TEST(TableSink, APrefixInAMissingFolderIsRefusedWithItsPath) {
  const fs::path folder = fresh_folder("missing");
  const std::string prefix = (folder / "no_such" / "run").string();
  const std::string problem = check_table_prefix(prefix);
  EXPECT_NE(problem.find(prefix), std::string::npos) << problem;
  EXPECT_EQ(check_table_prefix((folder / "run").string()), "");
  EXPECT_EQ(files_in(folder), 0) << "the check left its probe behind";
}
}  // namespace
