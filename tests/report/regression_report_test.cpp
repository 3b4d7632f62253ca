// The report of a regression fit never shows a number that is not one: a fit without estimates
// gives its reason only, a fit without standard errors shows "-" for them, and the table rows
// follow the text.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "report/regression_report.h"
#include "report/sink.h"

namespace {

// Keeps the text and the rows handed to it.
class recording_sink final : public report_sink {
 public:
  void text(std::string_view piece) override { printed += piece; }
  void row(table_kind kind, const std::vector<table_cell>& cells) override { rows.push_back({kind, cells}); }
  bool wants_rows() const override { return true; }
  std::string printed;
  std::vector<std::pair<table_kind, std::vector<table_cell>>> rows;
};

std::string value_of(const std::vector<table_cell>& cells, const std::string& column) {
  for (const table_cell& c : cells)
    if (c.column == column) return c.text;
  return "NA";  // a column a row does not fill is NA in the file
}

// A fit of two haplotypes, AC the reference and GT with its own term.
regression_fit_report two_haplotype_fit(regression_status status) {
  regression_fit_report fit;
  fit.loci = "1,2";
  fit.haplotype_name = {"AC", "GT"};
  fit.subjects.total = 10;
  fit.subjects.used = 10;
  regression_result& r = fit.result;
  r.status = status;
  r.subjects_used = 10;
  r.reference = 0;
  r.term = {{"(Intercept)", -0.5, 0.25, -2.0, 0.0455}, {"GT", 0.8, 0.4, 2.0, 0.0455}};
  r.haplotype_terms = 1;
  r.lrt = 4.1;
  r.lrt_df = 1;
  r.lrt_p = 0.0429;
  r.frequency = {0.6, 0.4};
  r.frequency_null = {0.61, 0.39};
  r.frequency_se = {0.05, 0.05};
  return fit;
}

// The words of the first line that starts with "  " + first word, or none.
std::vector<std::string> line_words(const std::string& text, const std::string& first) {
  const std::size_t at = text.find("\n  " + first + " ");
  if (at == std::string::npos) return {};
  const std::size_t end = text.find('\n', at + 1);
  std::istringstream line(text.substr(at + 1, end - at - 1));
  std::vector<std::string> words;
  for (std::string w; line >> w;) words.push_back(w);
  return words;
}

std::string print(const regression_fit_report& fit, recording_sink& sink) {
  set_out(&sink);
  print_regression_fit(fit);
  set_out(nullptr);
  return sink.printed;
}

TEST(RegressionReport, FitWithoutEstimatesGivesItsReasonOnly) {
  const regression_status statuses[] = {regression_status::separation, regression_status::degenerate,
                                        regression_status::bad_input};
  for (regression_status status : statuses) {
    SCOPED_TRACE(regression_status_name(status));
    regression_fit_report fit = two_haplotype_fit(status);
    fit.result.message = "Why it failed.";
    fit.result.note = {"Covariate c is constant in the subjects used; it is left out."};
    recording_sink sink;
    const std::string text = print(fit, sink);
    EXPECT_NE(text.find("Note: Covariate c is constant in the subjects used; it is left out.\n"), std::string::npos);
    EXPECT_NE(text.find("The regression cannot be fitted: Why it failed.\n"), std::string::npos);
    EXPECT_EQ(text.find("Coefficients"), std::string::npos) << text;
    EXPECT_EQ(text.find("chi-square"), std::string::npos) << text;
    EXPECT_TRUE(sink.rows.empty());
  }
}

TEST(RegressionReport, SingularInformationShowsCoefficientsWithoutStandardErrors) {
  regression_fit_report fit = two_haplotype_fit(regression_status::singular);
  fit.result.message = "The information matrix is singular: no standard errors.";
  for (regression_term& term : fit.result.term) term.se = term.statistic = term.p_value = std::nan("");
  fit.result.frequency_se = {std::nan(""), std::nan("")};
  recording_sink sink;
  const std::string text = print(fit, sink);
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  EXPECT_NE(text.find("Note: The information matrix is singular: no standard errors.\n"), std::string::npos);
  EXPECT_EQ(line_words(text, "GT"), (std::vector<std::string>{"GT", "0.8", "-", "-", "-"})) << text;
  int coefficient_rows = 0;
  for (const auto& [kind, cells] : sink.rows) {
    if (kind == table_kind::regression) {
      coefficient_rows++;
      EXPECT_EQ(value_of(cells, "se"), "NA");
      EXPECT_EQ(value_of(cells, "p_value"), "NA");
    }
    if (kind == table_kind::haplotypes) {
      EXPECT_EQ(value_of(cells, "SE"), "NA");
    }
  }
  EXPECT_EQ(coefficient_rows, 2);
}

// Each printed number has its row: the coefficients, the test (mode "regression") and the
// frequencies, named as the report names them.
TEST(RegressionReport, RowsFollowTheText) {
  regression_fit_report fit = two_haplotype_fit(regression_status::not_converged);
  fit.result.message = "The EM reached its iteration limit before the log-likelihood settled.";
  recording_sink sink;
  const std::string text = print(fit, sink);
  EXPECT_NE(text.find("Note: The EM reached its iteration limit"), std::string::npos);
  EXPECT_EQ(line_words(text, "intercept"),
            (std::vector<std::string>{"intercept", "-0.5", "0.25", "-2.0000", "4.5500e-02"}))
      << text;
  ASSERT_EQ(sink.rows.size(), 5u);
  EXPECT_EQ(sink.rows[0].first, table_kind::regression);
  EXPECT_EQ(value_of(sink.rows[0].second, "term"), "intercept");
  EXPECT_EQ(value_of(sink.rows[1].second, "term"), "GT");
  EXPECT_EQ(value_of(sink.rows[1].second, "mode"), "additive");
  EXPECT_EQ(value_of(sink.rows[1].second, "group"), "NA");
  EXPECT_EQ(sink.rows[2].first, table_kind::association);
  EXPECT_EQ(value_of(sink.rows[2].second, "mode"), "regression");
  EXPECT_EQ(value_of(sink.rows[2].second, "group"), "additive");
  EXPECT_EQ(value_of(sink.rows[2].second, "statistic"), "4.1");
  EXPECT_EQ(sink.rows[3].first, table_kind::haplotypes);
  EXPECT_EQ(value_of(sink.rows[3].second, "analysis"), "regression_binary_additive");
  EXPECT_EQ(value_of(sink.rows[3].second, "haplotype"), "AC");
  EXPECT_EQ(value_of(sink.rows[4].second, "p_0"), "0.39");
}

}  // namespace
