// The window entries and the tables of the sliding window test. Whole window runs (the window
// list, the reset of the window size, both traits, the refusals) are end-to-end cases under
// tests/data/window_*.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/window.h"
#include "test_support.h"

namespace {
// Two windows and two modes: entry w x 2 + m belongs to window w and mode m.
std::vector<window_result> two_windows_two_modes() {
  // Each field grows with e so a printed row shows which entry it came from: entry 2 prints
  // statistic 3.5, P value 0.03 and q- 0.3.
  std::vector<window_result> result = alloc_window_result(4, 3);
  const char* texts[] = {"GT*", "G**", "*TC", "A*C"};
  for (int e = 0; e < 4; e++) {
    window_result& entry = result[e];
    entry.statistic = 1.5 + e;
    entry.p_value = 0.01 * (e + 1);
    entry.parameter[0] = 0.1 * (e + 1);
    entry.parameter[1] = 0.2 * (e + 1);
    entry.parameter[2] = 0.05 * (e + 1);
    // parameter[3] is the SD column of the QTL tables; the penetrance tables print only the first
    // two or three parameters.
    entry.parameter[3] = 1.25 + e;
    entry.odds_ratio = 2.0;
    entry.haplotype_text = texts[e];
  }
  return result;
}
}  // namespace

// Modes 1 and 4 start at entry 0 and mode 3 at entry 1, so window 2 must print entry 2 or entry 3;
// any other row shows the wrong stride.
TEST(WindowTables, EachModeTakesItsOwnEntriesInEveryLayout) {
  const std::vector<window_result> result = two_windows_two_modes();
  struct table_case {
    bool QTL;
    int mode;
    int first;  // the mode's first entry
    std::string expected;
  };
  const table_case cases[] = {
      {false, 1, 0,
       "\n===== Dominant model\n"
       "\nResult of sliding window test with haplotype set\n"
       "  Window No.  statistics     P value      q-      q+  haplotype set\n"
       "           1      1.5000  1.0000e-02  0.1000  0.2000  GT*\n"
       "           2      3.5000  3.0000e-02  0.3000  0.6000  *TC\n"},
      {false, 3, 1,
       "\n===== Genotype model\n"
       "\nResult of sliding window test with haplotype set\n"
       "  Window No.  statistics     P value      q0      q1      q2  haplotype set\n"
       "           1      2.5000  2.0000e-02  0.2000  0.4000  0.1000  G**\n"
       "           2      4.5000  4.0000e-02  0.4000  0.8000  0.2000  A*C\n"},
      {true, 4, 0,
       "\n===== Over dominant model\n"
       "\nResult of sliding window test with haplotype set\n"
       "  Window No.  statistics     P value         mu-         mu+          SD  haplotype set\n"
       "           1      1.5000  1.0000e-02  1.0000e-01  2.0000e-01  1.2500e+00  GT*\n"
       "           2      3.5000  3.0000e-02  3.0000e-01  6.0000e-01  3.2500e+00  *TC\n"},
      {true, 3, 1,
       "\n===== Genotype model\n"
       "\nResult of sliding window test with haplotype set\n"
       "  Window No.  statistics     P value         mu0         mu1         mu2          SD  haplotype set\n"
       "           1      2.5000  2.0000e-02  2.0000e-01  4.0000e-01  1.0000e-01  2.2500e+00  G**\n"
       "           2      4.5000  4.0000e-02  4.0000e-01  8.0000e-01  2.0000e-01  4.2500e+00  A*C\n"},
  };
  for (const table_case& c : cases) {
    const std::string printed = capture_stdout([&] {
      if (c.QTL) {
        // The two 2s give two windows with two entries each, so each window's row is read two
        // entries after the previous one.
        print_window_test_with_QTL(result.data() + c.first, 2, 2, c.mode);
      } else {
        print_window_test_with_penetrance(result.data() + c.first, 2, 2, c.mode);
      }
    });
    EXPECT_EQ(printed, c.expected);
  }
}
