// Sliding window test: the haplotype inference, the SNP anchored haplotype sets and the
// association tests of every window of consecutive filtered loci, run silently; the best
// haplotype set of each window and mode is kept and printed in one table per mode and trait.
#include "analysis/window.h"

#include <cstdio>
#include <algorithm>
#include <memory>
#include <string>

#include "analysis/association.h"
#include "analysis/inference.h"
#include "haplotype/select.h"
#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "core/handler.h"
#include "core/output.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "resampling/bootstrap.h"
#include "report/sink.h"
#include "report/run_report.h"

std::vector<window_result> alloc_window_result(int count, int window_size) {
  std::vector<window_result> result;
  mem_alloc(result, count > 0 ? static_cast<std::size_t>(count) : 0, "Array for sliding test result");
  // Room for the text of a window's haplotype set: up to 3 characters per locus.
  const std::size_t text = 3 * static_cast<std::size_t>(window_size > 0 ? window_size : 0) + 1;
  for (window_result& entry : result) {
    try {
      entry.haplotype_text.reserve(text);
    } catch (const std::bad_alloc&) {
      allocation_failure("Array for haplotype name of sliding test result");
    } catch (const std::length_error&) {
      allocation_failure("Array for haplotype name of sliding test result");
    }
  }
  return result;
}

void free_window_result(std::vector<window_result>& result) {
  result.clear();
  result.shrink_to_fit();
}

namespace {
// The loci of window w (numbers from 1, joined by commas) and, for inputs that name their sites,
// the chromosome, the positions of its first and last SNP and their IDs. A window of a run over
// several chromosomes can slide across the border between two: its chrom names both, joined by a
// comma, so that a genome-wide scan can tell it from the windows that lie on one chromosome.
void add_window_loci(std::vector<table_cell>& cells, const window_loci* loci, int w) {
  if (loci == nullptr || loci->data == nullptr || loci->filtered == nullptr || loci->size < 1) return;
  const std::vector<int>& filtered = *loci->filtered;
  const std::size_t begin = static_cast<std::size_t>(w);
  const std::size_t end = begin + static_cast<std::size_t>(loci->size);
  if (end > filtered.size()) return;
  std::string text;
  for (std::size_t k = begin; k < end; k++) {
    if (k > begin) text += ',';
    text += std::to_string(filtered[k] + 1);
  }
  cells.push_back(cell("loci", text));
  const genotype_data& data = *loci->data;
  if (!data.names_sites) return;
  const locus_data& head = data.locus[filtered[begin]];
  const locus_data& tail = data.locus[filtered[end - 1]];
  cells.push_back(cell("chrom", head.chrom == tail.chrom ? head.chrom : head.chrom + "," + tail.chrom));
  cells.push_back(cell("start_pos", head.position));
  cells.push_back(cell("end_pos", tail.position));
  cells.push_back(cell("first_id", head.id.empty() ? std::string(".") : head.id));
  cells.push_back(cell("last_id", tail.id.empty() ? std::string(".") : tail.id));
}
}  // namespace

int print_window_test_with_penetrance(const window_result* first, int window_count, int step, int mode,
                                      const window_loci* loci) {
  print_inheritance_model(mode);
  out().printf("\nResult of sliding window test with haplotype set\n");
  if (mode == 3) {
    out().printf("  Window No.  statistics     P value      q0      q1      q2  haplotype set\n");
  } else {
    out().printf("  Window No.  statistics     P value      q-      q+  haplotype set\n");
  }
  for (int w = 0; w < window_count; w++) {
    const window_result& entry = first[static_cast<std::size_t>(w) * step];
    if (mode == 3) {
      out().printf("%12d %11.4f %11.4e %7.4f %7.4f %7.4f  %s\n", w + 1, entry.statistic, entry.p_value,
                  entry.parameter[0], entry.parameter[1], entry.parameter[2], entry.haplotype_text.c_str());
    } else {
      out().printf("%12d %11.4f %11.4e %7.4f %7.4f  %s\n", w + 1, entry.statistic, entry.p_value, entry.parameter[0],
                  entry.parameter[1], entry.haplotype_text.c_str());
    }
    if (out().wants_rows()) {
      std::vector<table_cell> cells = {cell("trait", "binary"), cell("mode", mode_name(mode)), cell("window", w + 1),
                                       cell("statistic", entry.statistic), cell("p_value", entry.p_value),
                                       cell("penetrance0", entry.parameter[0]),
                                       cell("penetrance1", entry.parameter[1]), cell("group", entry.haplotype_text)};
      if (mode == 3) cells.push_back(cell("penetrance2", entry.parameter[2]));
      add_window_loci(cells, loci, w);
      out().row(table_kind::windows, cells);
    }
  }
  return 0;
}

int print_window_test_with_QTL(const window_result* first, int window_count, int step, int mode,
                               const window_loci* loci) {
  print_inheritance_model(mode);
  out().printf("\nResult of sliding window test with haplotype set\n");
  if (mode == 3) {
    out().printf("  Window No.  statistics     P value         mu0         mu1         mu2          SD  haplotype set\n");
  } else {
    out().printf("  Window No.  statistics     P value         mu-         mu+          SD  haplotype set\n");
  }
  for (int w = 0; w < window_count; w++) {
    const window_result& entry = first[static_cast<std::size_t>(w) * step];
    if (mode == 3) {
      out().printf("%12d %11.4f %11.4e %11.4e %11.4e %11.4e %11.4e  %s\n", w + 1, entry.statistic, entry.p_value,
                  entry.parameter[0], entry.parameter[1], entry.parameter[2], entry.parameter[3],
                  entry.haplotype_text.c_str());
    } else {
      out().printf("%12d %11.4f %11.4e %11.4e %11.4e %11.4e  %s\n", w + 1, entry.statistic, entry.p_value,
                  entry.parameter[0], entry.parameter[1], entry.parameter[3], entry.haplotype_text.c_str());
    }
    if (out().wants_rows()) {
      std::vector<table_cell> cells = {cell("trait", "quantitative"), cell("mode", mode_name(mode)),
                                       cell("window", w + 1), cell("statistic", entry.statistic),
                                       cell("p_value", entry.p_value), cell("mean0", entry.parameter[0]),
                                       cell("mean1", entry.parameter[1]), cell("sigma", entry.parameter[3]),
                                       cell("group", entry.haplotype_text)};
      if (mode == 3) cells.push_back(cell("mean2", entry.parameter[2]));
      add_window_loci(cells, loci, w);
      out().row(table_kind::windows, cells);
    }
  }
  return 0;
}

namespace {
void set_phenotypes(genotype_data& data, const std::vector<int>& phenotype) {
  for (std::size_t s = 0; s < data.subject.size(); s++) data.subject[s].phenotype = phenotype[s];
}
}  // namespace

int sliding_window_test(genotype_data& data, const option_data& run_option,
                        const std::vector<int>* case_control_phenotype) {
  // The windows run silently; only the window list and the final tables are printed. The settings
  // of the windows are the run's, with the full report off and the size that fits the loci.
  option_data option = run_option;
  option.full_report = 0;
  int n = 0;
  std::vector<int> filtered = filter_loci(data, option, &n);
  if (n <= 0) {
    error_message("No loci fit the SNP rejection criteria for the sliding window test.");
    error_check();
    return 0;
  }

  int W = n - option.window_size + 1;
  if (W <= 0) {
    out().printf("\nWindow size %d is more than number of loci %d. Window size is reset to %d.\n",
                option.window_size, n, n);
    option.window_size = n;
    W = 1;
  }
  // A haplotype code holds at most 32 loci; a wider window is refused before any window is formed.
  if (option.window_size > MAX_LOCI) {
    error_message(format_message("Window size %d exceeds program capability of %d loci.", option.window_size,
                                 MAX_LOCI));
    error_check();
    return 0;
  }
  out().printf("\nNumber of windows is %6d\n", W);

  // Each trait keeps entries of its own, so that both tables show their own analysis.
  const int M = option.mode_count;
  const int entries = W * M;
  std::vector<window_result> penetrance_result;
  std::vector<window_result> QTL_result;
  if (option.penetrance_analysis) penetrance_result = alloc_window_result(entries, option.window_size);
  if (option.QTL_analysis) QTL_result = alloc_window_result(entries, option.window_size);

  // With both traits the case-control tests read a copy of the genotype record holding the
  // case-control phenotypes; the record itself keeps the QTL marks.
  genotype_data case_control_data;
  genotype_data* case_control = &data;
  if (case_control_phenotype != nullptr) {
    copy_genotype_header(data, case_control_data, static_cast<int>(data.subject.size()));
    case_control_data.names_sites = data.names_sites;
    for (std::size_t s = 0; s < data.subject.size(); s++) case_control_data.subject[s] = data.subject[s];
    set_phenotypes(case_control_data, *case_control_phenotype);
    case_control = &case_control_data;
  }

  // One window: its line, its inference, haplotype sets and tests, its results in its own entries.
  // Returns false when the window could not be formed (the windows end there).
  auto run_window = [&](int w) {
    std::unique_ptr<estimate_set> inference = select_window(w, filtered, data, option.window_size);
    std::unique_ptr<estimate_set> association = select_window(w, filtered, data, option.window_size);
    if (!inference || !association) return false;
    out().printf("Window %5d : Loci number =", w + 1);
    for (int j = 0; j < inference->locus_count; j++) out().printf(" %d", inference->locus[j] + 1);
    out().printf("\n");

    estimate_haplotype(data, *inference, option);
    // Without a value from the option file the criterion is 5/N, fixed at the first window so
    // that every later window of the run uses the same value.
    if (option.haplotype_frequency_criteria < 0.0) {
      option.haplotype_frequency_criteria = haplotype_frequency_criterion(*inference, option);
    }
    save_non_zero_haplotype_set(*inference, option.haplotype_frequency_criteria);
    std::unique_ptr<haplotype_set> haplotypes = set_haplotype_set(data, *inference, option);
    if (haplotypes) {
      const std::size_t block = static_cast<std::size_t>(w) * M;
      if (option.penetrance_analysis) {
        estimate_haplotype_and_penetrance(*case_control, *association, *haplotypes, option,
                                          penetrance_result.data() + block);
      }
      if (option.QTL_analysis) {
        estimate_haplotype_and_QTL(data, *association, *haplotypes, option, QTL_result.data() + block);
      }
      free_haplotype_set(haplotypes);
    }
    free_estimate_set(association);
    free_estimate_set(inference);
    return true;
  };

  // Windows are independent of one another and run on the threads, a batch at a time, each
  // keeping its part of the report, which is printed in window order. A run with random numbers
  // takes them from one stream in window order, and its windows run one after the other.
  const bool random = option.initialize == 2 || option.maximum_LRC_search > 0 || option.bootstrap > 0 ||
                      option.permutation != 0;
  const int threads = random ? 1 : std::max(1, std::min(thread_count(), W));
  // The first window's inference fixes the criterion before the windows share out; it is done
  // again, with its report, as the first window.
  if (threads > 1 && option.haplotype_frequency_criteria < 0.0) {
    std::unique_ptr<estimate_set> first = select_window(0, filtered, data, option.window_size);
    if (first) {
      {
        std::string ignored;
        report_capture silent(ignored);
        estimate_haplotype(data, *first, option);
      }
      reset_error();
      option.haplotype_frequency_criteria = haplotype_frequency_criterion(*first, option);
      free_estimate_set(first);
    }
  }
  progress_meter progress("windows", W);
  if (threads == 1) {
    for (int w = 0; w < W; w++) {
      if (!run_window(w)) break;
      progress.update(w + 1);
    }
  } else {
    struct window_part {
      std::string text;
      bool formed = true;
      bool failed = false;
    };
    const int batch = 2 * threads;
    std::vector<window_part> parts(static_cast<std::size_t>(batch));
    bool stopped = false;
    for (int first = 0; first < W && !stopped; first += batch) {
      const int size = std::min(batch, W - first);
      parallel_for(size, threads, [&](int i, int) {
        window_part& part = parts[i];
        part.text.clear();
        {
          report_capture capture(part.text);
          part.formed = run_window(first + i);
        }
        part.failed = error_flag != 0;
        reset_error();
      });
      for (int i = 0; i < size; i++) {
        report_write(parts[i].text);
        if (parts[i].failed) {
          error_flag = 1;
          error_check();
        }
        if (!parts[i].formed) {
          stopped = true;
          break;
        }
      }
      progress.update(first + size);
    }
  }

  const window_loci loci{&data, &filtered, option.window_size};
  for (int m = 0; m < M; m++) {
    if (option.penetrance_analysis) {
      print_window_test_with_penetrance(penetrance_result.data() + m, W, M, option.mode_of_inheritance[m], &loci);
    }
    if (option.QTL_analysis) {
      print_window_test_with_QTL(QTL_result.data() + m, W, M, option.mode_of_inheritance[m], &loci);
    }
  }
  free_window_result(penetrance_result);
  free_window_result(QTL_result);
  return 0;
}
