// Reports of the case-control model: contingency table with the odds ratio, penetrances, diplotype
// configurations under the penetrance model, and the table of tested haplotype groups. The
// genotype mode (3) has three classes; every other mode shows the target class and the others.
#include <cstdio>
#include <string>
#include <vector>

#include "model/emp.h"
#include "model/odds.h"
#include "report/output.h"
#include "core/handler.h"
#include "report/sink.h"
#include "core/util.h"

namespace {
// Model 3 is the genotype mode with classes for 0, 1 and 2 copies of the target haplotype; every
// other model has two classes.
bool three_classes(const estimate_set& set) { return set.model == 3; }
}  // namespace

int print_contingency_table_for_penetrance(const estimate_set& set, double odds_ratio, const double* odds_ratio_ci,
                                           double level, int confidence) {
  const bool genotype_layout = three_classes(set);
  const int classes = genotype_layout ? 3 : 2;
  // class_count[k][0] and class_count[k][1] are the counts of class k with phenotype 0 and
  // phenotype 1.
  const double(*count)[2] = set.class_count;
  out().printf("\nCorresponding contengency table\n");
  out().printf("    Diplotype Configuration   Phenotype 0   Phenotype 1\n");
  // The third column of each line is the row total over both phenotypes.
  out().printf("   with no target haplotype   %11.2f   %11.2f   %11.2f\n", count[0][0], count[0][1],
              count[0][0] + count[0][1]);
  if (genotype_layout) {
    out().printf("   with 1 target haplotype    %11.2f   %11.2f   %11.2f\n", count[1][0], count[1][1],
                count[1][0] + count[1][1]);
    out().printf("   with 2 target haplotypes   %11.2f   %11.2f   %11.2f\n", count[2][0], count[2][1],
                count[2][0] + count[2][1]);
  } else {
    out().printf("      with target haplotype   %11.2f   %11.2f   %11.2f\n", count[1][0], count[1][1],
                count[1][0] + count[1][1]);
  }
  // Column totals over the classes of the layout, printed on the unlabelled last line with their
  // grand total.
  double unaffected = 0.0;
  double affected = 0.0;
  for (int k = 0; k < classes; k++) {
    unaffected += count[k][0];
    affected += count[k][1];
  }
  out().printf("                              %11.2f   %11.2f   %11.2f\n", unaffected, affected, unaffected + affected);
  // The three-class layout has no single odds ratio, so the table ends with its totals.
  if (genotype_layout) return 0;
  if (!confidence) {
    out().printf("  Odds ratio for case-control study = %s\n", sprint_odds_ratio(odds_ratio).c_str());
  } else {
      // level is a fraction: 0.95 prints as " 95%".
      out().printf("  Odds ratio for case-control study = %s  %3.0f%% CI: ", sprint_odds_ratio(odds_ratio).c_str(), level * 100);
    // Lower limit, then upper; a limit of -1 prints as NA.
    out().printf("%s -", sprint_odds_ratio(odds_ratio_ci[0]).c_str());
    out().printf("%s\n", sprint_odds_ratio(odds_ratio_ci[1]).c_str());
  }
  return 0;
}

// The limits come in pairs, lower and upper, one pair per class in class order; the two-class
// layout lists the target class first.
int print_penetrances(const estimate_set& set, const double (*parameter_ci)[2], double level, int confidence) {
  // In the two-class layout q[1] belongs to the target class and q[0] to the others; the lines
  // below print the target first.
  const double* q = set.penetrance;
  const double(*ci)[2] = parameter_ci;
  const double percent = level * 100;
  out().printf("\nEstimated penetrance\n");
  if (three_classes(set)) {
    if (confidence) {
      out().printf("  Penetrance for no target haplotype  = %6.4f  %3.0f%% CI: %6.4f - %6.4f\n", q[0], percent, ci[0][0],
                  ci[0][1]);
      out().printf("  Penetrance for 1 target haplotype   = %6.4f  %3.0f%% CI: %6.4f - %6.4f\n", q[1], percent, ci[1][0],
                  ci[1][1]);
      out().printf("  Penetrance for 2 target haplotypes  = %6.4f  %3.0f%% CI: %6.4f - %6.4f\n", q[2], percent, ci[2][0],
                  ci[2][1]);
    } else {
      out().printf("  Penetrance for no target haplotype  = %6.4f\n", q[0]);
      out().printf("  Penetrance for 1 target haplotype   = %6.4f\n", q[1]);
      out().printf("  Penetrance for 2 target haplotypes  = %6.4f\n", q[2]);
    }
  } else if (confidence) {
    // The limits are taken from the same row as the penetrance, ci[1] with q[1] and ci[0] with
    // q[0].
    out().printf("  Penetrance for target haplotype     = %6.4f  %3.0f%% CI: %6.4f - %6.4f\n", q[1], percent, ci[1][0],
                ci[1][1]);
    out().printf("  Penetrance for the other haplotypes = %6.4f  %3.0f%% CI: %6.4f - %6.4f\n", q[0], percent, ci[0][0],
                ci[0][1]);
  } else {
    out().printf("  Penetrance for target haplotype     = %6.4f\n", q[1]);
    out().printf("  Penetrance for the other haplotypes = %6.4f\n", q[0]);
  }
  return 0;
}

// The "pop. freq." column is the weight of the diplotype in the subject's likelihood under the
// penetrance model: its probability times the sum of the unnormalised weights.
int print_diplotype_profile_with_penetrance(const estimate_set& set, const genotype_data& data) {
  // The weights use each diplotype's class and the subject's phenotype under the fitted
  // penetrances, not the frequencies alone.
  print_subject_diplotypes(set, data,
                           "\nEstimated incidence rate for each diplotype configuration with phenotype : Loci ",
                           [&](const packed_genotype& genotype, double* probability) {
                             return diplotype_probability_with_penetrance(
                                 genotype.diplotype_count, genotype.diplotypes, genotype.classes, genotype.phenotype,
                                 set, set.frequency, probability);
                           });
  return 0;
}

int print_test_of_haplotype_set_with_penetrance(const estimate_set& set, const genotype_data& data,
                                                const haplotype_set& haplotypes, const int* order, double level,
                                                int confidence) {
  // Decides the column layout for both tables: q0, q1 and q2 in the genotype mode, otherwise q-,
  // q+ and the odds ratio.
  const bool genotype_layout = three_classes(set);
  out().printf("\nResult of association test with haplotype set\n");
  if (genotype_layout)
    out().printf("  No.  statistics     P value      q0      q1      q2  haplotype set\n");
  else
    out().printf("  No.  statistics     P value      q-      q+      OR* haplotype set\n");
  // Groups are listed in the order given by order; the printed number is order[i] + 1, the group's
  // own index, while the table row's rank is i + 1.
  for (int i = 0; i < haplotypes.group_count; i++) {
    const haplotype_group& group = haplotypes.group[order[i]];
    if (genotype_layout)
      out().printf("%5d %11.4f %11.4e %7.4f %7.4f %7.4f  ", order[i] + 1, group.statistic, group.p_value,
                  group.parameter[0], group.parameter[1], group.parameter[2]);
    else
      out().printf("%5d %11.4f %11.4e %7.4f %7.4f %s  ", order[i] + 1, group.statistic, group.p_value,
                  group.parameter[0], group.parameter[1], sprint_odds_ratio_7(group.odds_ratio).c_str());
    // The group's pattern is printed through its mask, so loci outside the mask appear as '*'.
    print_haplotype_with_mask(group.pattern, group.mask, set, data);
    out().printf("\n");
    if (out().wants_rows()) {
      std::string text;
      sprint_haplotype_with_mask(text, group.pattern, group.mask, set, data);
      std::vector<table_cell> cells = {
          cell("trait", "binary"), cell("mode", mode_name(set.model)), cell("rank", i + 1),
          cell("set", order[i] + 1), cell("group", text), cell("statistic", group.statistic),
          cell("p_value", group.p_value), cell("penetrance0", group.parameter[0]),
          cell("penetrance1", group.parameter[1])};
      if (genotype_layout) {
        cells.push_back(cell("penetrance2", group.parameter[2]));
      } else if (group.odds_ratio != -1.0) {
        cells.push_back(cell("odds_ratio", group.odds_ratio));
      }
      out().row(table_kind::sets, cells);
    }
  }
  // The interval table repeats the groups in the same order, so its numbers match the lines above.
  if (confidence) {
    out().printf("\n %3.0f%% confidence interval of estimates\n", level * 100);
    if (genotype_layout)
      out().printf("  No.      CI of q0         CI of q1         CI of q2     haplotype set\n");
    else
      out().printf("  No.      CI of q-         CI of q+          CI of OR*      haplotype set\n");
    for (int i = 0; i < haplotypes.group_count; i++) {
      const haplotype_group& group = haplotypes.group[order[i]];
      const double (*ci)[2] = group.parameter_ci;
      if (genotype_layout) {
        out().printf("%5d  %6.4f - %6.4f  %6.4f - %6.4f  %6.4f - %6.4f  ", order[i] + 1, ci[0][0], ci[0][1], ci[1][0],
                    ci[1][1], ci[2][0], ci[2][1]);
      } else {
        // The odds-ratio limits use the 8-character format, unlike the 7-character estimate in the
        // first table.
        out().printf("%5d  %6.4f - %6.4f  %6.4f - %6.4f %s - ", order[i] + 1, ci[0][0], ci[0][1], ci[1][0], ci[1][1],
                    sprint_odds_ratio(group.odds_ratio_ci[0]).c_str());
        out().printf("%s  ", sprint_odds_ratio(group.odds_ratio_ci[1]).c_str());
      }
      print_haplotype_with_mask(group.pattern, group.mask, set, data);
      out().printf("\n");
    }
  }
  // The footnote explains the OR* heading, which only the two-class layout prints.
  if (!genotype_layout) out().printf("\n  * Odds ratio for case-control study\n");
  return 0;
}
