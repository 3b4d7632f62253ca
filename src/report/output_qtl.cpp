// Reports of the quantitative-trait model: expected class counts, trait parameters, diplotype
// configurations under the trait model, and the table of tested haplotype groups. The genotype
// mode (3) has three classes; every other mode shows the target class and the others.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/emq.h"
#include "haplotype/em.h"
#include "report/output.h"
#include "core/handler.h"
#include "report/sink.h"
#include "core/util.h"

namespace {
bool three_classes(const estimate_set& set) { return set.model == 3; }
}  // namespace

// Prints only the first column of each class_count row; the second column is not read here.
int print_count_for_QTL(const estimate_set& set) {
  const double(*count)[2] = set.class_count;
  out().printf("\nCount of diplotype configuration\n");
  out().printf("    Diplotype Configuration       count\n");
  out().printf("   with no target haplotype   %9.2f\n", count[0][0]);
  // The total adds only the rows shown, two or three of them; for example, counts 40.5 and 59.5
  // print a total of 100.00.
  int classes = 2;
  if (three_classes(set)) {
    classes = 3;
    out().printf("   with 1 target haplotype    %9.2f\n", count[1][0]);
    out().printf("   with 2 target haplotypes   %9.2f\n", count[2][0]);
  } else {
    out().printf("      with target haplotype   %9.2f\n", count[1][0]);
  }
  double total = 0.0;
  for (int k = 0; k < classes; k++) total += count[k][0];
  out().printf("                              %9.2f\n", total);
  return 0;
}

// Limits come in pairs, one per class mean in class order, then the pair of the common standard
// deviation. With limits the two-class layout lists the target class first, without them the
// other haplotypes first. The class standard deviations never carry limits.
int print_QTL_parameters(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) {
  const QTL_parameter& qtl = set.qtl;
  const double(*ci)[2] = parameter_ci;
  // level is a fraction: 0.95 prints as " 95%" through %3.0f.
  const double percent = level * 100;
  out().printf("\nEstimated QTL parameters \n");
  if (three_classes(set)) {
    if (confidence) {
      // Each mean is printed as qtl.origin plus mean[k], in every branch, with or without limits.
      out().printf("  QTL mean value with no target haplotype         = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.origin + qtl.mean[0],
                  percent, ci[0][0], ci[0][1]);
      out().printf("  QTL mean value with 1 target haplotype          = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.origin + qtl.mean[1],
                  percent, ci[1][0], ci[1][1]);
      out().printf("  QTL mean value with 2 target haplotypes         = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.origin + qtl.mean[2],
                  percent, ci[2][0], ci[2][1]);
      // With three means, the standard deviation's limits are the fourth pair, ci[3].
      out().printf("  QTL standard deviation                          = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.sigma,
                  percent, ci[3][0], ci[3][1]);
    } else {
      out().printf("  QTL mean value with no target haplotype         = %7.4f\n", qtl.origin + qtl.mean[0]);
      out().printf("  QTL mean value with 1 target haplotype          = %7.4f\n", qtl.origin + qtl.mean[1]);
      out().printf("  QTL mean value with 2 target haplotypes         = %7.4f\n", qtl.origin + qtl.mean[2]);
      out().printf("  QTL standard deviation                          = %7.4f\n", qtl.sigma);
    }
    out().printf("  QTL standard deviation with no target haplotype = %7.4f\n", qtl.class_sigma[0]);
    out().printf("  QTL standard deviation with 1 target haplotype  = %7.4f\n", qtl.class_sigma[1]);
    out().printf("  QTL standard deviation with 2 target haplotypes = %7.4f\n", qtl.class_sigma[2]);
    // Returning here keeps the three-class report from running on into the two-class lines below.
    return 0;
  }
  // With limits the target row comes first and uses ci[1], then the other row uses ci[0]; the
  // standard deviation takes ci[2], because only two mean pairs come before it.
  if (confidence) {
    out().printf("  QTL mean value for the target haplotype         = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.origin + qtl.mean[1],
                percent, ci[1][0], ci[1][1]);
    out().printf("  QTL mean value for the other haplotypes         = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.origin + qtl.mean[0],
                percent, ci[0][0], ci[0][1]);
    out().printf("  QTL standard deviation                          = %7.4f  %3.0f%% CI: %7.4f - %7.4f\n", qtl.sigma,
                percent, ci[2][0], ci[2][1]);
  } else {
    out().printf("  QTL mean value for the other haplotypes         = %7.4f\n", qtl.origin + qtl.mean[0]);
    out().printf("  QTL mean value for the target haplotype         = %7.4f\n", qtl.origin + qtl.mean[1]);
    out().printf("  QTL standard deviation                          = %7.4f\n", qtl.sigma);
  }
  out().printf("  QTL standard deviation for the other haplotypes = %7.4f\n", qtl.class_sigma[0]);
  out().printf("  QTL standard deviation for the target haplotype = %7.4f\n", qtl.class_sigma[1]);
  return 0;
}

// Subjects with a trait value get the posterior weights of the trait model, subjects without one
// the frequency-only weights, as the likelihood treats them. A subject whose packed genotype an
// earlier subject already showed is marked with that subject's number, although its probabilities
// can differ with its own trait value.
int print_diplotype_profile_with_QTL(const estimate_set& set, const genotype_data& data) {
  std::vector<double> probability;
  std::vector<int> index;
  std::vector<int> first_subject;
  // Both buffers start at set.max_diplotypes entries and are grown below when a packed genotype
  // has more diplotypes than that.
  mem_alloc(probability, set.max_diplotypes, "Array for combination probability");
  mem_alloc(index, set.max_diplotypes, "Array fort sorting combination probability");
  mem_alloc(first_subject, set.genotype_count, "Array for first subject of each genotype");
  // A value of -1 marks a packed genotype that no earlier subject has used.
  std::fill(first_subject.begin(), first_subject.end(), -1);
  out().printf("\nEstimated incidence rate for each diplotype configuration with QTL : Loci ");
  print_loci(set);
  out().printf("     No       name  phenotype  No probability  diplotype configuration\n");
  for (int s = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    const int entry = set.subject_entry[s];
    // A negative entry means the subject has no packed genotype in this set, so it gets no line at
    // all.
    if (entry < 0) continue;
    // same is read before first_subject is set. The first subject with a genotype therefore sees
    // -1, and each later one sees that first subject's index.
    const int same = first_subject[entry];
    if (same < 0) first_subject[entry] = s;
    const packed_genotype& genotype = set.genotype[entry];
    const int m = genotype.diplotype_count;
    // index grows together with probability, because the sort below writes m positions into it.
    if (probability.size() < static_cast<std::size_t>(m)) {
      mem_realloc(probability, m, "Array for combination probability");
      mem_realloc(index, m, "Array fort sorting combination probability");
    }
    // The sign of phenotype, not the trait value itself, decides which weights are used.
    if (subject.phenotype >= 0)
      diplotype_probability_with_QTL(m, genotype.diplotypes, genotype.classes, subject.QTL_value, set, set.frequency,
                                     probability.data());
    else
      diplotype_probability(m, genotype.diplotypes, set.frequency, probability.data());
    // The loop reads index in rank order and stops at the first probability under
    // NONZERO_FREQUENCY. The listing therefore relies on index running from the largest
    // probability down.
    hpsort_reverse_index_of_double_array(m, probability.data(), index.data());
    for (int r = 0; r < m; r++) {
      const int i = index[r];
      const double p = probability[i];
      if (p < NONZERO_FREQUENCY) break;
      // Only the first row carries the 1-based subject number, the name and the trait value; later
      // rows show only rank r+1 and the probability.
      if (r == 0)
        out().printf("%7d %10s %10.3e %3d     %7.4f  ", s + 1, subject.name.c_str(), subject.QTL_value, 1, p);
      else
        out().printf("                              %3d     %7.4f  ", r + 1, p);
      print_diplotype(genotype.diplotypes[i], set, data);
      // The note appears once, on the first row, with the earlier subject's number made 1-based.
      if (r == 0 && same >= 0) out().printf(" same as subject %d", same + 1);
      out().printf("\n");
    }
  }
  return 0;
}

int print_test_of_haplotype_set_with_QTL(const estimate_set& set, const genotype_data& data,
                                         const haplotype_set& haplotypes, const int* order, double level,
                                         int confidence) {
  const bool genotype_layout = three_classes(set);
  out().printf("\nResult of association test with haplotype set\n");
  if (genotype_layout)
    out().printf("  No.  statistics     P value         mu0         mu1         mu2          SD  haplotype set\n");
  else
    out().printf("  No.  statistics     P value         mu-         mu+          SD  haplotype set\n");
  for (int i = 0; i < haplotypes.group_count; i++) {
    // order[i] sets the printing sequence. The printed number is the group's own 1-based index,
    // order[i]+1, while the row cell "rank" is i+1.
    const haplotype_group& group = haplotypes.group[order[i]];
    const double* parameter = group.parameter;
    // The standard deviation sits at parameter[3] in both layouts. The two-class line skips
    // parameter[2].
    if (genotype_layout)
      out().printf("%5d %11.4f %11.4e %11.4e %11.4e %11.4e %11.4e  ", order[i] + 1, group.statistic, group.p_value,
                  parameter[0], parameter[1], parameter[2], parameter[3]);
    else
      out().printf("%5d %11.4f %11.4e %11.4e %11.4e %11.4e  ", order[i] + 1, group.statistic, group.p_value,
                  parameter[0], parameter[1], parameter[3]);
    print_haplotype_with_mask(group.pattern, group.mask, set, data);
    out().printf("\n");
    // Table rows are built only when the sink asks for them. mean2 is appended last, so two-class
    // rows simply lack that cell.
    if (out().wants_rows()) {
      std::string text;
      sprint_haplotype_with_mask(text, group.pattern, group.mask, set, data);
      std::vector<table_cell> cells = {
          cell("trait", "quantitative"), cell("mode", mode_name(set.model)), cell("rank", i + 1),
          cell("set", order[i] + 1), cell("group", text), cell("statistic", group.statistic),
          cell("p_value", group.p_value), cell("mean0", parameter[0]), cell("mean1", parameter[1]),
          cell("sigma", parameter[3])};
      if (genotype_layout) cells.push_back(cell("mean2", parameter[2]));
      out().row(table_kind::sets, cells);
    }
  }
  // The interval table follows only when confidence is nonzero.
  if (!confidence) return 0;
  out().printf("\n %3.0f%% confidence interval of estimates\n", level * 100);
  if (genotype_layout)
    out().printf("  No.           CI of mu0                  CI of mu1                  CI of mu2                  CI of "
                "SD          haplotype set\n");
  else
    out().printf("  No.           CI of mu-                  CI of mu+                  CI of SD          haplotype "
                "set\n");
  for (int i = 0; i < haplotypes.group_count; i++) {
    const haplotype_group& group = haplotypes.group[order[i]];
    const double(*ci)[2] = group.parameter_ci;
    // Unlike parameter, the interval pairs are packed: the standard deviation's pair is ci[3] with
    // three classes but ci[2] with two.
    if (genotype_layout)
      out().printf("%5d  %11.4e - %11.4e  %11.4e - %11.4e  %11.4e - %11.4e  %11.4e - %11.4e  ", order[i] + 1, ci[0][0],
                  ci[0][1], ci[1][0], ci[1][1], ci[2][0], ci[2][1], ci[3][0], ci[3][1]);
    else
      out().printf("%5d  %11.4e - %11.4e  %11.4e - %11.4e  %11.4e - %11.4e  ", order[i] + 1, ci[0][0], ci[0][1],
                  ci[1][0], ci[1][1], ci[2][0], ci[2][1]);
    print_haplotype_with_mask(group.pattern, group.mask, set, data);
    out().printf("\n");
  }
  return 0;
}
