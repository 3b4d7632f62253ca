#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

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
  for (int k = 0; k < F; k++) total += weight[k] = 1.0 / (k + 1);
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
  data->genotype_block.assign(static_cast<std::size_t>(N) * L, 0);
  std::vector<std::uint8_t> haplotype[2] = {std::vector<std::uint8_t>(L), std::vector<std::uint8_t>(L)};
  for (int i = 0; i < N; i++) {
    subject_data& subject = data->subject[i];
    subject.genotype = data->genotype_block.data() + static_cast<std::size_t>(i) * L;
    std::snprintf(subject.name, sizeof subject.name, "S%d", i + 1);
    int carriers = 0;
    for (auto& h : haplotype) {
      int k = pick_founder();
      if (k == 0) carriers++;
      for (int j = 0; j < L; j++) {
        if (j > 0 && uniform(generator) < settings.recombination) k = pick_founder();
        h[j] = founder[k][j] ^ (uniform(generator) < settings.mutation ? 1 : 0);
      }
    }
    for (int j = 0; j < L; j++) {
      std::uint8_t a = haplotype[0][j], b = haplotype[1][j];
      if (settings.missing_rate > 0 && uniform(generator) < settings.missing_rate) a = b = 2;
      subject.genotype[j] = static_cast<std::uint8_t>(a | (b << 4));
    }
    subject.phenotype = uniform(generator) < settings.case_risk[carriers > 0 ? 1 : 0] ? 1 : 0;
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
    const bool swap = count[0] < count[1];
    std::snprintf(locus.allele_name[0], 4, "%s", swap ? "G" : "A");
    std::snprintf(locus.allele_name[1], 4, "%s", swap ? "A" : "G");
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
        if (lo < 2) lo ^= 1;
        if (hi < 2) hi ^= 1;
      }
      if (lo > hi) std::swap(lo, hi);
      g = static_cast<std::uint8_t>(lo | (hi << 4));
      if (hi < 2) locus.genotype_total[lo + hi]++;
    }
  }
  return data;
}

std::size_t genotype_bytes(const genotype_data& data) { return data.genotype_block.size(); }

double wall_seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

double peak_memory_mib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in KiB on Linux
}

namespace {
int saved_stdout = -1;
}

void redirect_stdout(const std::string& path) {
  std::fflush(stdout);
  saved_stdout = dup(fileno(stdout));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, fileno(stdout));
  close(fd);
}

void restore_stdout() {
  std::fflush(stdout);
  dup2(saved_stdout, fileno(stdout));
  close(saved_stdout);
  saved_stdout = -1;
}

void report_figure(const char* name, double value, const char* unit) {
  std::printf("%-48s %14.3f %s\n", name, value, unit);
  std::fflush(stdout);
}
