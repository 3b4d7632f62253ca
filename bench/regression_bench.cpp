// Haplotype regression with covariates on 10 SNPs x 10,000 subjects with 10 covariates (eight
// normal, two binary), additive coding of the haplotypes above 1% with the rest pooled.
//
// Scenarios (each in a process of its own):
//   logistic   binary trait (the simulator's case-control status);
//   identity   quantitative trait (the simulator's trait plus covariate effects).
// The timed part is fit_haplotype_regression alone: frequency-only EM, null GLM, joint EM to
// relative log-likelihood change 1e-8, Louis information. The note gives the status, the EM
// steps, the terms, the LRT of the haplotype terms and a digest of the coefficients.
//
// Target: each scenario under 10 s.
// Measured on 2 cores shared with other work (load about 5, 16 Dec 2026): logistic 3.48 s wall
// (2.25 s processor), identity 2.23 s wall (1.45 s processor); 221 and 148 EM steps. haplo.glm
// (haplo.stats 1.9.3, R 4.2) on the same data, written by `haplotrait_regression_bench --write
// DIR` and fitted once by hand with its default controls (EM to |d lnlike| < 1e-8): binomial
// 126.9 s elapsed (37.9 s user), gaussian 51.0 s elapsed (20.6 s user). Its coefficients agree
// with these to about 1e-3; its standard errors are 5-11% larger because its default
// haplo.min.info = 0.001 drops every pair with a haplotype rarer than that from Louis'
// information (922 rare haplotypes here); with haplo.min.info = 1e-6 they agree to 1e-3.
//
// Usage: haplotrait_regression_bench [--quick] [scenario ...]   (no name: all; "list": the names)
//        haplotrait_regression_bench --write DIR   writes the data sets for haplo.glm
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "haplotype/combination.h"
#include "haplotype/select.h"
#include "haplotype/setup_EM.h"
#include "model/regression.h"

namespace {

constexpr int kCovariates = 10;

struct study {
  std::unique_ptr<genotype_data> data;
  std::unique_ptr<estimate_set> set;
  regression_input input;
};

study make_study(bool logistic) {
  study s;
  simulation_settings settings;
  settings.subjects = scaled_count(10000);
  settings.loci = 10;
  settings.seed = 20261216;
  s.data = simulate_genotypes(settings);
  s.set = alloc_estimate_set();
  s.set->locus_count = settings.loci;
  for (int j = 0; j < settings.loci; j++) {
    s.set->locus.push_back(j);
    s.set->allele_frequency.push_back(s.data->locus[j].major_allele_frequency);
  }
  redirect_stdout("/dev/null");
  setup_EM(*s.data, *s.set, 0);
  restore_stdout();
  combination(*s.set);
  all_haplotype(*s.set);
  s.input = regression_input_from_set(*s.data, *s.set);
  std::mt19937 random(77);
  std::normal_distribution<double> normal;
  std::bernoulli_distribution coin(0.4);
  for (int c = 0; c < kCovariates; c++) s.input.covariate_name.push_back("c" + std::to_string(c + 1));
  for (int i = 0; i < s.data->subject_count; i++) {
    std::vector<double> row(kCovariates);
    double shift = 0;
    for (int c = 0; c < kCovariates; c++) {
      row[c] = c < 8 ? std::round(normal(random) * 1e4) / 1e4 : (coin(random) ? 1.0 : 0.0);
      shift += 0.1 * row[c];
    }
    s.input.covariate[i] = row;
    const subject_data& subject = s.data->subject[i];
    s.input.y[i] = logistic ? subject.phenotype : std::round((subject.QTL_value + shift) * 1e6) / 1e6;
  }
  s.input.link = logistic ? regression_link::logistic : regression_link::identity;
  return s;
}

void run(bench_row& row, bool logistic) {
  study s = make_study(logistic);
  const double start = wall_seconds();
  const double cpu_start = cpu_seconds();
  const regression_result fit = fit_haplotype_regression(s.input, regression_settings{});
  row.wall = wall_seconds() - start;
  row.cpu = cpu_seconds() - cpu_start;
  row.data_mib = genotype_data_bytes(*s.data) / 1048576.0;
  double digest = 0;
  for (const regression_term& term : fit.term) digest += term.beta * term.beta + term.se;
  char note[256];
  std::snprintf(note, sizeof note, "%s; %d EM steps, %d terms (%d haplotype), LRT %.4f on %d df, "
                "coefficient digest %.10g", regression_status_name(fit.status), fit.iterations,
                static_cast<int>(fit.term.size()), fit.haplotype_terms, fit.lrt, fit.lrt_df, digest);
  row.note = note;
}

void logistic(bench_row& row) { run(row, true); }
void identity(bench_row& row) { run(row, false); }

// The same data as text for haplo.glm: genotypes as allele letters (two columns per SNP) and the
// two traits and covariates, one line per subject.
int write_data(const char* directory) {
  study b = make_study(true);
  study q = make_study(false);
  const std::string path = std::string(directory) + "/regression_bench.txt";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return 1;
  std::fprintf(out, "binary quantitative");
  for (const std::string& name : b.input.covariate_name) std::fprintf(out, " %s", name.c_str());
  for (int j = 0; j < b.data->locus_count; j++) std::fprintf(out, " s%d.a s%d.b", j + 1, j + 1);
  std::fprintf(out, "\n");
  for (int i = 0; i < b.data->subject_count; i++) {
    std::fprintf(out, "%g %.6f", b.input.y[i], q.input.y[i]);
    for (double v : b.input.covariate[i]) std::fprintf(out, " %.4f", v);
    for (int j = 0; j < b.data->locus_count; j++) {
      const std::uint8_t g = b.data->subject[i].genotype[j];
      auto name = [&](int code) { return code == 2 ? "NA" : b.data->locus[j].allele_name[code]; };
      std::fprintf(out, " %s %s", name(g & 15), name(g >> 4));
    }
    std::fprintf(out, "\n");
  }
  std::fclose(out);
  std::printf("wrote %s\n", path.c_str());
  return 0;
}

const bench_scenario kScenarios[] = {
    {"logistic", logistic},
    {"identity", identity},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return write_data(argv[2]);
  return run_bench_table("Haplotype regression (10 SNPs x 10000 subjects, 10 covariates)", kScenarios,
                         static_cast<int>(sizeof kScenarios / sizeof kScenarios[0]), argc, argv);
}
