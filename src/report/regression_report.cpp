/*
 * Writes the report of one haplotype regression fit, and the summary of the covariate file.
 * print_regression_fit runs the sections in a fixed order: heading, subject counts, coding, notes,
 * and then, only when has_estimates holds, the log likelihoods, coefficients, likelihood ratio
 * test and frequency table. The coefficient, test and frequency sections also send rows to the
 * sink when it wants them, tagged with the trait word and coding name. Target membership is built
 * once from fit.target and passed down to decide each haplotype's role.
 */
#include "report/regression_report.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "haplotype/select.h"
#include "report/sink.h"

// Every enumerator has a case; the final return covers a value outside them.
const char* regression_coding_name(haplotype_coding coding) {
  switch (coding) {
    case haplotype_coding::additive: return "additive";
    case haplotype_coding::dominant: return "dominant";
    case haplotype_coding::recessive: return "recessive";
    case haplotype_coding::genotype: return "genotype";
    case haplotype_coding::over_dominant: return "over_dominant";
  }
  return "additive";
}

namespace {

// The report calls the intercept by its name in the tables.
std::string term_label(const std::string& name) { return name == "(Intercept)" ? "intercept" : name; }

const char* trait_word(const regression_fit_report& fit) { return fit.quantitative ? "quantitative" : "binary"; }

// The heading words of a coding: "additive haplotype terms", "dominant model of target CC*G".
std::string coding_text(const regression_fit_report& fit) {
  if (fit.coding == haplotype_coding::additive) return "additive haplotype terms";
  const char* mode = fit.coding == haplotype_coding::dominant    ? "Dominant"
                     : fit.coding == haplotype_coding::recessive ? "Recessive"
                     : fit.coding == haplotype_coding::genotype  ? "Genotype"
                                                                 : "Over dominant";
  return std::string(mode) + " model of target haplotype " + fit.target_text;
}

// The association table's group of a fit: the coding, with the target for the target codings.
std::string association_group(const regression_fit_report& fit) {
  if (fit.coding == haplotype_coding::additive) return "additive";
  return std::string(regression_coding_name(fit.coding)) + " " + fit.target_text;
}

void print_subjects(const regression_fit_report& fit) {
  const regression_subjects& s = fit.subjects;
  report_sink& sink = out();
  sink.printf("Number of subjects used                             =  %d\n", s.used);
  // The breakdown is printed only when some subjects were left out, and the covariate causes only
  // when covariates were used.
  const int left_out = s.total - s.used;
  sink.printf("Number of subjects left out                         =  %d\n", left_out);
  if (left_out == 0) return;
  sink.printf("  for missing genotype data (reject_missing)        =  %d\n", s.excluded_genotype);
  sink.printf("  without a %-39s =  %d\n", fit.quantitative ? "trait value" : "known phenotype", s.no_trait);
  if (!fit.with_covariates) return;
  sink.printf("  with a missing covariate value                    =  %d\n", s.missing_covariate);
  sink.printf("  not in the covariate file                         =  %d\n", s.absent_covariate);
}

void print_coding(const regression_fit_report& fit) {
  const regression_result& r = fit.result;
  report_sink& sink = out();
  // Only the additive coding has a reference, a frequency threshold and rare haplotypes to report.
  if (fit.coding != haplotype_coding::additive) return;
  // The reference is named only when its index is within the name list.
  if (r.reference >= 0 && r.reference < static_cast<int>(fit.haplotype_name.size())) {
    sink.printf("Reference haplotype (the most frequent)             =  %s\n", fit.haplotype_name[r.reference].c_str());
  }
  sink.printf("Frequency above which a haplotype has its own term  =  %g\n", fit.frequency_min);
  if (r.rare.empty()) return;
  // Rare haplotypes count as pooled when there is a term named "rare", or a note that starts with
  // the prefix; rfind at position 0 is a prefix test. Otherwise they are reported as counted with
  // the reference.
  bool pooled = false;
  for (const regression_term& term : r.term) pooled = pooled || term.name == "rare";
  for (const std::string& note : r.note) pooled = pooled || note.rfind("Haplotype term rare ", 0) == 0;
  if (pooled) {
    sink.printf("Rare haplotypes pooled in the term rare             =  %d\n", static_cast<int>(r.rare.size()));
  } else {
    sink.printf("Rare haplotypes counted with the reference          =  %d (total frequency at most 0.001)\n",
                static_cast<int>(r.rare.size()));
  }
}

// Whether the fit has estimates to show: a status without them gets its message only.
bool has_estimates(const regression_result& r) {
  // Estimates are shown for ok, not_converged and singular results, and then only if there is at
  // least one term.
  return (r.status == regression_status::ok || r.status == regression_status::not_converged ||
          r.status == regression_status::singular) &&
         !r.term.empty();
}

void print_coefficients(const regression_fit_report& fit) {
  const regression_result& r = fit.result;
  report_sink& sink = out();
  // Singular fits show coefficients with dashes instead of SE, statistic and p-value, and their
  // rows leave those cells out.
  const bool standard_errors = r.status != regression_status::singular;
  // The label column is at least 4 wide, the width of the "term" header.
  std::size_t width = 4;
  for (const regression_term& term : r.term) width = std::max(width, term_label(term.name).size());
  const int w = static_cast<int>(width);
  if (fit.quantitative) {
    // The degrees of freedom are subjects used minus terms; for example, 200 subjects and 5 terms
    // give 195.
    sink.printf("\nCoefficients (statistic = coefficient / SE; two-sided p-value from Student's t on %d df)\n",
                r.subjects_used - static_cast<int>(r.term.size()));
  } else {
    sink.printf("\nCoefficients (statistic = coefficient / SE; two-sided p-value from the normal distribution)\n");
  }
  sink.printf("  %-*s  %13s  %13s  %10s  %11s\n", w, "term", "coefficient", "SE", "statistic", "p-value");
  const bool rows = sink.wants_rows();
  for (const regression_term& term : r.term) {
    const std::string label = term_label(term.name);
    if (standard_errors) {
      sink.printf("  %-*s  %13.6g  %13.6g  %10.4f  %11.4e\n", w, label.c_str(), term.beta, term.se, term.statistic,
                  term.p_value);
    } else {
      sink.printf("  %-*s  %13.6g  %13s  %10s  %11s\n", w, label.c_str(), term.beta, "-", "-", "-");
    }
    if (rows) {
      std::vector<table_cell> cells = {cell("trait", trait_word(fit)), cell("mode", regression_coding_name(fit.coding)),
                                       cell("loci", fit.loci), cell("term", label), cell("beta", term.beta)};
      if (fit.coding != haplotype_coding::additive) cells.push_back(cell("group", fit.target_text));
      if (standard_errors) {
        cells.push_back(cell("se", term.se));
        cells.push_back(cell("statistic", term.statistic));
        cells.push_back(cell("p_value", term.p_value));
      }
      sink.row(table_kind::regression, cells);
    }
  }
}

void print_test(const regression_fit_report& fit) {
  const regression_result& r = fit.result;
  report_sink& sink = out();
  sink.printf("\nLikelihood ratio test of the haplotype terms%s\n", fit.with_covariates ? " given the covariates" : "");
  sink.printf("Statistic for chi-square test = %.4f\n", r.lrt);
  sink.printf("            degree_of_freedom = %d\n", r.lrt_df);
  sink.printf("                      p_value = %.4e\n", r.lrt_p);
  if (sink.wants_rows()) {
    sink.row(table_kind::association,
             {cell("trait", trait_word(fit)), cell("mode", "regression"), cell("group", association_group(fit)),
              cell("loci", fit.loci), cell("statistic", r.lrt), cell("df", r.lrt_df), cell("p_value", r.lrt_p)});
  }
}

// The role of a haplotype in the fit: its own term, the reference, pooled as rare, or a member
// of the target group.
std::string haplotype_role(const regression_fit_report& fit, int h, const std::vector<char>& target_member) {
  const regression_result& r = fit.result;
  // Target codings know only "target" and "other". The additive coding checks reference, then
  // rare, then a term matched by name, and falls back to "left out".
  if (fit.coding != haplotype_coding::additive) return target_member[h] ? "target" : "other";
  if (h == r.reference) return "reference";
  if (std::find(r.rare.begin(), r.rare.end(), h) != r.rare.end()) return "rare";
  for (const regression_term& term : r.term)
    if (h < static_cast<int>(fit.haplotype_name.size()) && term.name == fit.haplotype_name[h]) return "term";
  return "left out";
}

void print_frequencies(const regression_fit_report& fit, const std::vector<char>& target_member) {
  const regression_result& r = fit.result;
  report_sink& sink = out();
  const int H = static_cast<int>(r.frequency.size());
  std::vector<int> order(H);
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps haplotypes with equal frequencies in index order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return r.frequency[a] > r.frequency[b]; });
  sink.printf("\nHaplotype frequencies of the fit (p: with the trait; p_0: without the trait, same subjects)\n");
  sink.printf("     No       p     p_0  role       haplotype\n");
  const bool rows = sink.wants_rows();
  const std::string analysis = std::string("regression_") + trait_word(fit) + "_" + regression_coding_name(fit.coding);
  int others = 0;
  double others_total = 0;
  int rank = 0;
  for (int h : order) {
    // Frequencies below NONZERO_FREQUENCY are not listed. Positive ones are summed into the
    // closing line, and zeros are dropped silently; rank counts only listed rows.
    if (r.frequency[h] < NONZERO_FREQUENCY) {
      if (r.frequency[h] > 0) {
        others++;
        others_total += r.frequency[h];
      }
      continue;
    }
    rank++;
    // When frequency_se is shorter, se is NaN and the SE cell is omitted.
    const double se = h < static_cast<int>(r.frequency_se.size()) ? r.frequency_se[h] : std::nan("");
    const std::string role = haplotype_role(fit, h, target_member);
    const std::string& name = fit.haplotype_name[h];
    sink.printf("  %5d  %6.4f  %6.4f  %-9s  %s\n", rank, r.frequency[h], r.frequency_null[h], role.c_str(),
                name.c_str());
    if (rows) {
      std::vector<table_cell> cells = {cell("analysis", analysis), cell("loci", fit.loci), cell("rank", rank),
                                       cell("haplotype", name),    cell("frequency", r.frequency[h]),
                                       cell("p_0", r.frequency_null[h])};
      if (std::isfinite(se)) cells.push_back(cell("SE", se));
      sink.row(table_kind::haplotypes, cells);
    }
  }
  if (others > 0) {
    sink.printf("  Other haplotypes below %g: %d, total frequency %.4f\n", NONZERO_FREQUENCY, others, others_total);
  }
}

}  // namespace

void print_regression_covariates(const std::string& file_name, const std::vector<std::string>& column,
                                 const std::vector<std::string>& warning, const std::vector<std::string>& unmatched) {
  report_sink& sink = out();
  if (file_name.empty()) {
    sink.printf("\nNo covariate file: the haplotype terms alone are fitted\n");
    return;
  }
  sink.printf("\nCovariate file                                      =  %s\n", file_name.c_str());
  sink.printf("Covariate columns                                   =  %d\n", static_cast<int>(column.size()));
  if (!column.empty()) {
    sink.printf("  Names :");
    for (const std::string& name : column) sink.printf(" %s", name.c_str());
    sink.printf("\n");
  }
  for (const std::string& line : warning) sink.printf("$$$ %s\n", line.c_str());
  // At most 10 unmatched IDs are listed; for example, 14 give 10 lines and "… and 4 more".
  const std::size_t shown = std::min<std::size_t>(unmatched.size(), 10);
  for (std::size_t k = 0; k < shown; k++) {
    sink.printf("Subject ID %s in covariate file is not found in genotype file.\n", unmatched[k].c_str());
  }
  if (unmatched.size() > shown) {
    sink.printf("... and %d more subjects of the covariate file that are not in the genotype file.\n",
                static_cast<int>(unmatched.size() - shown));
  }
}

void print_regression_fit(const regression_fit_report& fit) {
  const regression_result& r = fit.result;
  report_sink& sink = out();
  sink.printf("\n===== %s trait (%s link): %s\n", fit.quantitative ? "Quantitative" : "Binary",
              fit.quantitative ? "identity" : "logistic", coding_text(fit).c_str());
  print_subjects(fit);
  print_coding(fit);
  for (const std::string& note : r.note) sink.printf("Note: %s\n", note.c_str());
  // Fits without estimates stop here, before the likelihoods and tables.
  if (!has_estimates(r)) {
    sink.printf("The regression cannot be fitted: %s\n", r.message.c_str());
    return;
  }
  // not_converged and singular fits still show their estimates, after their message.
  if (r.status != regression_status::ok) sink.printf("Note: %s\n", r.message.c_str());
  sink.printf("Log likelihood of the fit (natural log)             = %13.6e\n", r.loglik);
  sink.printf("Log likelihood without haplotype terms              = %13.6e\n", r.loglik_null);
  print_coefficients(fit);
  print_test(fit);
  // Target indices outside the frequency list are ignored.
  std::vector<char> target_member(r.frequency.size(), 0);
  for (int h : fit.target)
    if (h >= 0 && h < static_cast<int>(target_member.size())) target_member[h] = 1;
  print_frequencies(fit, target_member);
}
