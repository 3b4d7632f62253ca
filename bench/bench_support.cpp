/*
 * Simulates cohorts and runs benchmark scenarios, each in a forked child that sends its figures
 * back through a pipe to be printed as one table row. simulate_genotypes builds founder mosaics,
 * then recodes each locus the way the genotype summary does. write_cohort_files turns that record
 * into input files. redirect_stdout and restore_stdout hide a report while it is timed, and
 * file_digest condenses that report to one value. run_bench_table parses the switches and sets
 * quick_run and the thread count before any fork, so every child inherits both.
 */
#include "bench_support.h"

#include "core/parallel.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Every draw comes from one mt19937_64 seeded by settings.seed, in a fixed order, so the same
// settings give the same cohort; adding or moving a draw changes every value after it.
std::unique_ptr<genotype_data> simulate_genotypes(const simulation_settings& settings) {
  std::mt19937_64 generator(settings.seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> normal(0.0, 1.0);
  const int N = settings.subjects;
  const int L = settings.loci;
  const int F = settings.founders;

  // Founder haplotypes with unequal frequencies, so that some haplotypes are common.
  std::vector<std::vector<std::uint8_t>> founder(F, std::vector<std::uint8_t>(L));
  for (int k = 0; k < F; k++) {
    for (int j = 0; j < L; j++) founder[k][j] = uniform(generator) < 0.35 ? 1 : 0;
  }
  std::vector<double> weight(F);
  double total = 0;
  // Founder k gets weight 1/(k+1). With F=4 the weights 1, 0.5, 0.333 and 0.25 sum to about 2.083,
  // so founder 0 is picked about 48% of the time and founder 3 about 12%.
  for (int k = 0; k < F; k++) total += weight[k] = 1.0 / (k + 1);
  // Subtracts each weight from a point drawn in [0, total) until the point goes below zero; the
  // final return of F-1 covers rounding that leaves the point just above zero.
  auto pick_founder = [&]() {
    double u = uniform(generator) * total;
    for (int k = 0; k < F; k++) {
      if ((u -= weight[k]) < 0) return k;
    }
    return F - 1;
  };

  auto data = std::make_unique<genotype_data>();
  data->locus_count = L;
  data->subject_count = N;
  data->locus.resize(L);
  data->subject.resize(N);
  // Each subject's genotype pointer points into this block, so the block must not be reallocated
  // after the loop below.
  data->genotype_block.assign(static_cast<std::size_t>(N) * L, 0);
  std::vector<std::uint8_t> haplotype[2] = {std::vector<std::uint8_t>(L), std::vector<std::uint8_t>(L)};
  for (int i = 0; i < N; i++) {
    subject_data& subject = data->subject[i];
    subject.genotype = data->genotype_block.data() + static_cast<std::size_t>(i) * L;
    subject.name = "S" + std::to_string(i + 1);
    int carriers = 0;
    for (auto& h : haplotype) {
      int k = pick_founder();
      // carriers counts the haplotypes (0, 1 or 2) whose first locus comes from founder 0, before
      // any switch; both trait models below depend on it.
      if (k == 0) carriers++;
      for (int j = 0; j < L; j++) {
        // The switch is tried only from the second locus on, so locus 0 always comes from the
        // first founder picked.
        if (j > 0 && uniform(generator) < settings.recombination) k = pick_founder();
        h[j] = founder[k][j] ^ (uniform(generator) < settings.mutation ? 1 : 0);
      }
    }
    for (int j = 0; j < L; j++) {
      std::uint8_t a = haplotype[0][j], b = haplotype[1][j];
      // Code 2 marks a missing allele. A whole-genotype miss is drawn first, and the per-allele
      // draws can then blank either allele on its own.
      if (settings.missing_rate > 0 && uniform(generator) < settings.missing_rate) a = b = 2;
      if (settings.missing_allele_rate > 0) {
        if (uniform(generator) < settings.missing_allele_rate) a = 2;
        if (uniform(generator) < settings.missing_allele_rate) b = 2;
      }
      // The first allele goes in the low half of the byte and the second in the high half: a=1,
      // b=0 gives 0x01, and both missing gives 0x22.
      subject.genotype[j] = static_cast<std::uint8_t>(a | (b << 4));
    }
    // A subject with one or two carrier haplotypes is affected with probability case_risk[1],
    // otherwise with case_risk[0].
    subject.phenotype = uniform(generator) < settings.case_risk[carriers > 0 ? 1 : 0] ? 1 : 0;
    // The trait is qtl_effect per carrier haplotype plus standard normal noise, so with the
    // default effect two carriers shift the mean by 1.0.
    subject.QTL_value = subject.QTL_raw_value = settings.qtl_effect * carriers + normal(generator);
  }

  // What the genotype summary does: allele 0 becomes the major allele and each byte holds the
  // smaller code in its low half.
  for (int j = 0; j < L; j++) {
    locus_data& locus = data->locus[j];
    int count[3] = {0, 0, 0};
    for (int i = 0; i < N; i++) {
      const std::uint8_t g = data->subject[i].genotype[j];
      count[g & 0x0f]++;
      count[g >> 4]++;
    }
    // The codes are swapped when allele 1 is more common (for example 300 copies of allele 0
    // against 500 of allele 1); a tie keeps the order. The names swap as well, so each name stays
    // with the same simulated allele.
    const bool swap = count[0] < count[1];
    locus.allele_name[0] = swap ? "G" : "A";
    locus.allele_name[1] = swap ? "A" : "G";
    locus.allele_total[0] = swap ? count[1] : count[0];
    locus.allele_total[1] = swap ? count[0] : count[1];
    locus.missing_allele_total = count[2];
    locus.allele_count = (locus.allele_total[0] > 0) + (locus.allele_total[1] > 0);
    locus.major_allele_frequency =
        static_cast<double>(locus.allele_total[0]) / (locus.allele_total[0] + locus.allele_total[1]);
    for (int i = 0; i < N; i++) {
      std::uint8_t& g = data->subject[i].genotype[j];
      unsigned lo = g & 0x0f, hi = g >> 4;
      if (swap) {
        // Only codes 0 and 1 are exchanged; the missing code 2 is left as it is.
        if (lo < 2) lo ^= 1;
        if (hi < 2) hi ^= 1;
      }
      // The smaller code goes to the low half. A byte holding 2 low and 0 high becomes 0x20, so a
      // missing allele always ends in the high half.
      if (lo > hi) std::swap(lo, hi);
      g = static_cast<std::uint8_t>(lo | (hi << 4));
      // genotype_total is indexed by the number of allele-1 copies (0, 1 or 2); genotypes with a
      // missing allele are not counted.
      if (hi < 2) locus.genotype_total[lo + hi]++;
    }
  }
  return data;
}

std::size_t genotype_bytes(const genotype_data& data) { return data.genotype_block.size(); }

// The sizeof terms count only the fixed part of each record, so heap storage owned by members,
// such as subject names, is left out.
std::size_t genotype_data_bytes(const genotype_data& data) {
  return data.genotype_block.size() + data.subject.size() * sizeof(subject_data) +
         data.locus.size() * sizeof(locus_data);
}

double wall_seconds() {
  using clock = std::chrono::steady_clock;
  // steady_clock is not moved by changes to the system clock, so the difference of two readings is
  // a valid interval.
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double thread_cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double peak_memory_mib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

namespace {
// Descriptor of the real standard output while a redirect is active, and -1 otherwise.
int saved_stdout = -1;
}

void redirect_stdout(const std::string& path) {
  // Flushing first sends text already buffered to the old destination rather than into the file.
  std::fflush(stdout);
  saved_stdout = dup(fileno(stdout));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, fileno(stdout));
  close(fd);
}

void restore_stdout() {
  // Flushing first puts the last buffered report text into the file before the descriptor is
  // switched back.
  std::fflush(stdout);
  dup2(saved_stdout, fileno(stdout));
  close(saved_stdout);
  saved_stdout = -1;
}

void write_cohort_files(const genotype_data& data, const std::string& directory) {
  std::FILE* genotype = std::fopen((directory + "/genotype.txt").c_str(), "w");
  std::FILE* phenotype = std::fopen((directory + "/phenotype.txt").c_str(), "w");
  std::FILE* qtl = std::fopen((directory + "/qtl.txt").c_str(), "w");
  if (genotype == nullptr || phenotype == nullptr || qtl == nullptr) {
    std::fprintf(stderr, "cannot write the cohort files in %s\n", directory.c_str());
    std::exit(1);
  }
  for (const subject_data& subject : data.subject) {
    std::fprintf(genotype, "%s %d", subject.name.c_str(), subject.phenotype);
    for (int j = 0; j < data.locus_count; j++) {
      const unsigned lo = subject.genotype[j] & 0x0f, hi = subject.genotype[j] >> 4;
      // Index 2 selects "*", so a missing allele is written as "*" and a known allele as its locus
      // name.
      const char* name[3] = {data.locus[j].allele_name[0].c_str(), data.locus[j].allele_name[1].c_str(), "*"};
      std::fprintf(genotype, " %s/%s", name[lo], name[hi]);
    }
    std::fprintf(genotype, "\n");
    std::fprintf(phenotype, "%d\n", subject.phenotype);
    std::fprintf(qtl, "%.6f\n", subject.QTL_value);
  }
  std::fclose(genotype);
  std::fclose(phenotype);
  std::fclose(qtl);
}

std::string file_digest(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "-";
  // This is 64-bit FNV-1a: for each byte, XOR it in, then multiply by the FNV prime.
  std::uint64_t hash = 14695981039346656037ULL;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  std::fclose(file);
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

namespace {
bool quick_run = false;
}

// For example, a full count of 200 becomes 20 with --quick, and a full count of 5 becomes 1 rather
// than 0.
int scaled_count(int full) { return quick_run ? std::max(1, full / 10) : full; }

void report_figure(const char* name, double value, const char* unit) {
  std::printf("%-48s %14.3f %s\n", name, value, unit);
  std::fflush(stdout);
}

namespace {
// Resident memory now, in MiB (/proc/self/statm), or 0 when it cannot be read.
double resident_mib() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0.0;
  long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%ld %ld", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0.0;
  // The second field of statm is resident pages, converted to bytes with the page size.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The numeric figures of a row travel from the scenario's process to the table through a pipe.
struct row_figures {
  // The struct holds only doubles and a fixed array, so it can be sent as raw bytes between parent
  // and child, which share one binary. The note is cut to 511 characters.
  double wall, cpu, em_seconds, em_pairs, peak_mib, start_mib, data_mib, main_cpu;
  char note[512];
};

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may send fewer bytes than asked for, so the loop resumes after them; a result of 0 or
    // an error ends with false.
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Runs one scenario in a child process; false when it did not finish.
bool run_isolated(const bench_scenario& scenario, bench_row& row) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  // Flushing before fork keeps buffered output from being copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(channel[0]);
    bench_row own;
    // Measured in the child before the scenario runs, so the table can subtract the memory
    // inherited from the parent.
    own.start_mib = resident_mib();
    scenario.run(own);
    own.peak_mib = peak_memory_mib();
    row_figures figures{own.wall,     own.cpu,       own.em_seconds, own.em_pairs,
                        own.peak_mib, own.start_mib, own.data_mib,   own.main_cpu, {}};
    std::snprintf(figures.note, sizeof figures.note, "%s", own.note.c_str());
    std::fflush(stdout);
    // _exit skips exit handlers and the flushing of inherited stdio state, and stdout was flushed
    // just above. A failed send gives exit status 1.
    _exit(write_all(channel[1], &figures, sizeof figures) ? 0 : 1);
  }
  close(channel[1]);
  row_figures figures;
  // The parent reads before waitpid, so a child blocked on a full pipe can still finish its write.
  const bool received = read_all(channel[0], &figures, sizeof figures);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // If the read was short, the child crashed, or it exited with a nonzero status, the row is left
  // unfilled.
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  row.wall = figures.wall;
  row.cpu = figures.cpu;
  row.main_cpu = figures.main_cpu;
  row.em_seconds = figures.em_seconds;
  row.em_pairs = figures.em_pairs;
  row.peak_mib = figures.peak_mib;
  row.start_mib = figures.start_mib;
  row.data_mib = figures.data_mib;
  row.note = figures.note;
  return true;
}
}  // namespace

int run_bench_table(const char* title, const bench_scenario* scenarios, int count, int argc, char** argv) {
  // The switches come first, in any order: --quick, --threads N (the program's -t N).
  int threads = 1;
  // Switches are recognised only before the first name: in "window --quick", --quick is treated as
  // a scenario name.
  while (argc > 1 && (std::strcmp(argv[1], "--quick") == 0 || std::strcmp(argv[1], "--threads") == 0)) {
    if (std::strcmp(argv[1], "--quick") == 0) {
      quick_run = true;
      argv++;
      argc--;
    } else {
      if (argc < 3) {
        std::fprintf(stderr, "--threads needs a number\n");
        return 2;
      }
      threads = std::atoi(argv[2]);
      argv += 2;
      argc -= 2;
    }
  }
  // The count is set before any fork, so every child starts with it.
  set_thread_count(threads);
  if (argc > 1 && std::strcmp(argv[1], "list") == 0) {
    for (int s = 0; s < count; s++) std::printf("%s\n", scenarios[s].name);
    return 0;
  }
  std::vector<bench_row> rows;
  int failures = 0;
  for (int s = 0; s < count; s++) {
    // With no names, every scenario runs; a name that matches no scenario is skipped without a
    // message.
    bool chosen = argc <= 1;
    for (int a = 1; a < argc; a++) chosen = chosen || std::strcmp(argv[a], scenarios[s].name) == 0;
    if (!chosen) continue;
    bench_row row;
    row.name = scenarios[s].name;
    if (!run_isolated(scenarios[s], row)) {
      std::fprintf(stderr, "scenario %s did not finish\n", scenarios[s].name);
      failures++;
      continue;
    }
    rows.push_back(row);
  }

  // Memory is judged by what the scenario added to the process (peak - start) against the data
  // it had to hold: the genotype record plus the diplotype table.
  std::printf("%s%s [%d thread%s]\n", title, quick_run ? " [--quick: a tenth of the work]" : "", thread_count(),
              thread_count() == 1 ? "" : "s");
  std::printf("%-10s %8s %8s %8s %8s %12s %9s %9s %9s %6s\n", "scenario", "wall s", "cpu s", "main s", "EM s",
              "EM Mpairs/s", "peak MiB", "added MiB", "data MiB", "ratio");
  for (const bench_row& row : rows) {
    // added is what the scenario grew by. The ratio divides it by data_mib and prints 0 when
    // data_mib is 0.
    const double added = row.peak_mib - row.start_mib;
    char throughput[32] = "-";
    char em[32] = "-";
    // A scenario with no EM time prints "-" in both EM columns.
    if (row.em_seconds > 0) {
      std::snprintf(throughput, sizeof throughput, "%.1f", row.em_pairs / row.em_seconds / 1e6);
      std::snprintf(em, sizeof em, "%.3f", row.em_seconds);
    }
    std::printf("%-10s %8.3f %8.3f %8.3f %8s %12s %9.1f %9.1f %9.1f %6.2f\n", row.name.c_str(), row.wall, row.cpu,
                row.main_cpu, em, throughput, row.peak_mib, added, row.data_mib,
                row.data_mib > 0 ? added / row.data_mib : 0.0);
  }
  for (const bench_row& row : rows) {
    if (!row.note.empty()) std::printf("  %-8s %s\n", row.name.c_str(), row.note.c_str());
  }
  std::fflush(stdout);
  // Any scenario that did not finish makes the exit status 1, even though the other rows were
  // printed.
  return failures == 0 ? 0 : 1;
}
