// Outlying subjects: the log10 likelihood of each subject's data under the fitted model, its
// quartiles, and the subjects beyond Tukey's fences (1.5 and 3 interquartile ranges).
#include "analysis/outlier.h"

#include <cstdio>

#include "core/handler.h"
#include "report/sink.h"
#include "core/util.h"

namespace {

// One entry of the distribution: a packed genotype (with its subjects) or a single subject.
struct outlier_entry {
  double value;
  int subjects;   // number of subjects the entry stands for
  int key;        // packed genotype index, or subject index
};

int quartile_position(double fraction, int n) { return static_cast<int>(fraction * n + 0.5); }

// Lists the subjects of one entry; side and fences go to the outliers table.
void list_subjects(const outlier_entry& entry, bool by_genotype, const estimate_set& set, const genotype_data& data,
                   const char* side, double inner_fence, double outer_fence) {
  auto one = [&](int s) {
    out().printf("    Subject '%s', log10 likelihood = %12.5e\n", data.subject[s].name.c_str(), entry.value);
    if (out().wants_rows()) {
      out().row(table_kind::outliers,
                {cell("analysis", table_analysis()), cell("unit", by_genotype ? "genotype" : "subject"),
                 cell("subject", data.subject[s].name), cell("log10_likelihood", entry.value), cell("side", side),
                 cell("inner_fence", inner_fence), cell("outer_fence", outer_fence)});
    }
  };
  if (by_genotype) {
    for (int s = 0; s < data.subject_count; s++) {
      if (set.subject_entry[s] == entry.key) one(s);
    }
  } else {
    one(entry.key);
  }
}

// Prints the distribution in ascending order with the quartile labels, the fences and the subjects
// outside them. `sorted` holds the entries in ascending order of value. In the per-genotype form a
// quartile belongs to the first entry whose running subject total reaches its position; in the
// per-subject form to the entry whose rank (from 0) equals it.
int report_outliers(const std::vector<outlier_entry>& sorted, int total, bool by_genotype, const estimate_set& set,
                    const genotype_data& data) {
  out().printf("\nDistribution of log10 likelihood of each subject\n");
  out().printf("  order  log10 likelihood     N  sum N\n");
  const int n = static_cast<int>(sorted.size());
  if (n == 0) return 0;
  int position[3] = {quartile_position(0.25, total), quartile_position(0.5, total), quartile_position(0.75, total)};
  if (!by_genotype) {
    // With one or two subjects the upper positions fall one past the last subject: the largest
    // value then serves as the quartile.
    for (int& p : position) {
      if (p > n - 1) p = n - 1;
    }
  }
  static const char* const label[3] = {"  1st quartile", "  Median", "  3rd quartile"};
  double quartile[3] = {sorted[n - 1].value, sorted[n - 1].value, sorted[n - 1].value};
  bool found[3] = {false, false, false};
  int running = 0;
  for (int r = 0; r < n; r++) {
    running += sorted[r].subjects;
    out().printf("%7d %17.5e %5d %6d", r + 1, sorted[r].value, sorted[r].subjects, running);
    for (int k = 0; k < 3; k++) {
      bool here = by_genotype ? running >= position[k] : r == position[k];
      if (!found[k] && here) {
        found[k] = true;
        quartile[k] = sorted[r].value;
        out().text(label[k]);
      }
    }
    out().printf("\n");
  }
  const double iqr = quartile[2] - quartile[0];
  out().printf("\n  IQR (3rd quartile - 1st quartile) = %12.5e\n", iqr);

  int listed = 0;
  const double lower_inner = quartile[0] - 1.5 * iqr;
  const double lower_outer = quartile[0] - 3.0 * iqr;
  out().printf("  Inner fence of 1st quartile       = %12.5e\n", lower_inner);
  out().printf("  Outer fence of 1st quartile       = %12.5e\n", lower_outer);
  bool far_heading = false, outside_heading = false;
  for (int r = 0; r < n && sorted[r].value < lower_inner; r++) {
    if (sorted[r].value < lower_outer) {
      if (!far_heading) out().printf("  Far out of 1st quartile\n");
      far_heading = true;
    } else {
      if (!outside_heading) out().printf("  Outside data of 1st quartile\n");
      outside_heading = true;
    }
    list_subjects(sorted[r], by_genotype, set, data, sorted[r].value < lower_outer ? "far_low" : "outside_low",
                  lower_inner, lower_outer);
    listed = 1;
  }

  const double upper_inner = quartile[2] + 1.5 * iqr;
  const double upper_outer = quartile[2] + 3.0 * iqr;
  out().printf("  Inner fence of 3rd quartile       = %12.5e\n", upper_inner);
  out().printf("  Outer fence of 3rd quartile       = %12.5e\n", upper_outer);
  // log10 likelihoods are at most 0, so an upper fence at 0 or above cannot be passed.
  if (upper_inner < 0.0) {
    far_heading = outside_heading = false;
    for (int r = n - 1; r >= 0 && sorted[r].value > upper_inner; r--) {
      if (sorted[r].value > upper_outer) {
        if (!far_heading) out().printf("  Far out of 3st quartile\n");
        far_heading = true;
      } else {
        if (!outside_heading) out().printf("  Outside data of 3st quartile\n");
        outside_heading = true;
      }
      list_subjects(sorted[r], by_genotype, set, data, sorted[r].value > upper_outer ? "far_high" : "outside_high",
                    upper_inner, upper_outer);
      listed = 1;
    }
  }
  return listed;
}

std::vector<outlier_entry> sort_entries(const std::vector<outlier_entry>& entries) {
  std::vector<double> values;
  std::vector<int> index;
  mem_alloc(values, entries.size(), "Likelihood array for each subject");
  mem_alloc(index, entries.size(), "Sort Array for subject likelihood");
  for (std::size_t i = 0; i < entries.size(); i++) values[i] = entries[i].value;
  hpsort_index_of_double_array(static_cast<unsigned int>(entries.size()), values.data(), index.data());
  std::vector<outlier_entry> sorted;
  mem_alloc(sorted, entries.size(), "Sort Array for subject likelihood");
  for (std::size_t i = 0; i < entries.size(); i++) sorted[i] = entries[index[i]];
  return sorted;
}

}  // namespace

int Outlier_by_genotype_set(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                            genotype_likelihood_function likelihood) {
  std::vector<double> values;
  mem_alloc(values, set.genotype_count, "Likelihood array for each subject");
  likelihood(set, frequency, values);
  std::vector<outlier_entry> entries;
  mem_alloc(entries, set.genotype_count, "Array for number of subject");
  int total = 0;
  for (int g = 0; g < set.genotype_count; g++) {
    entries[g] = {values[g], static_cast<int>(set.genotype[g].subject_count), g};
    total += entries[g].subjects;
  }
  return report_outliers(sort_entries(entries), total, true, set, data);
}

int Outlier_by_subject(const estimate_set& set, const genotype_data& data, const std::vector<double>& frequency,
                       subject_likelihood_function likelihood) {
  std::vector<double> values;
  mem_alloc(values, data.subject_count, "Likelihood array for each subject");
  likelihood(set, data, frequency, values);
  // Subjects without a trait value have no value of their own under the trait model, and subjects
  // left out of the fit for missing genotypes were not fitted at all: both are left out of the
  // distribution rather than given a made-up value that would mark them as outliers.
  std::vector<outlier_entry> entries;
  mem_alloc(entries, data.subject_count, "Array for number of subject");
  std::size_t used = 0;
  for (int s = 0; s < data.subject_count; s++) {
    if (data.subject[s].phenotype < 0 || set.subject_entry[s] < 0) continue;
    entries[used++] = {values[s], 1, s};
  }
  entries.resize(used);
  return report_outliers(sort_entries(entries), static_cast<int>(entries.size()), false, set, data);
}

int report_outliers(const trait_model& model, const estimate_set& set, const genotype_data& data) {
  // Every subject has a trait value of its own under the QTL model, so its outliers are searched
  // subject by subject.
  if (model.outliers_by_subject) return Outlier_by_subject(set, data, set.frequency, model.subject_likelihoods);
  return Outlier_by_genotype_set(set, data, set.frequency, model.genotype_likelihoods);
}
