// Regularised incomplete gamma function by series and modified-Lentz continued fraction,
// with the six-term Lanczos log-gamma.
#include "numeric/gamma.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/handler.h"

namespace {
// ITMAX bounds both the series terms and the continued-fraction steps; EPS is the relative change
// at which either stops; FPMIN stands in for a zero denominator in the Lentz steps.
constexpr int ITMAX = 200;
constexpr double EPS = 3.0e-7;
constexpr double FPMIN = 1.0e-100;

[[noreturn]] void numerical_failure(const char* text) {
  error_message(text);
  std::fflush(stdout);
  std::exit(1);
}
}  // namespace

// Meant for x > 0: tmp becomes (x + 5.5) - (x + 0.5) ln(x + 5.5), and ser / x is scaled by sqrt(2
// pi) before its log is taken.
double gammln(double x) {
  static const double cof[6] = {76.18009172947146,     -86.50532032941678,    24.01409824083091,
                                -1.231739572450155,    0.1208650973866179e-2, -0.5395239384953e-5};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (double c : cof) ser += c / ++y;
  return std::log(2.5066282746310005 * ser / x) - tmp;
}

void gser(double* value, double a, double x, double* log_gamma) {
  *log_gamma = gammln(a);
  if (x <= 0.0) {
    if (x < 0.0) numerical_failure("x less than 0 in routine gser");
    *value = 0.0;
    return;
  }
  double ap = a;
  double del = 1.0 / a;
  double sum = del;
  // Builds each term x^n / (a(a+1)...(a+n)) from the previous one by a ratio and stops once a term
  // is below EPS of the sum, then applies the factor e^-x x^a / Gamma(a).
  for (int n = 1; n <= ITMAX; n++) {
    ++ap;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * EPS) {
      *value = sum * std::exp(-x + a * std::log(x) - (*log_gamma));
      return;
    }
  }
  numerical_failure("a too large, ITMAX too small in routine gser");
}

void gcf(double* value, double a, double x, double* log_gamma) {
  *log_gamma = gammln(a);
  double b = x + 1.0 - a;
  double c = 1.0 / FPMIN;
  double d = 1.0 / b;
  double h = d;
  int i;
  // In the modified Lentz method, d and c carry the ratios of successive convergents and h is
  // their running product; i passes ITMAX only when no step changed h by less than EPS.
  for (i = 1; i <= ITMAX; i++) {
    double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < FPMIN) d = FPMIN;
    c = b + an / c;
    if (std::fabs(c) < FPMIN) c = FPMIN;
    d = 1.0 / d;
    double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < EPS) break;
  }
  if (i > ITMAX) numerical_failure("a too large, ITMAX too small in gcf");
  *value = std::exp(-x + a * std::log(x) - (*log_gamma)) * h;
}

double gammq(double a, double x) {
  double value, log_gamma;
  if (x < 0.0 || a <= 0.0) numerical_failure(format_message("Invalid arguments in routine gammq : %f %f", a, x));
  // The series converges fast for x < a + 1 and the fraction beyond it; each yields one tail and
  // the other is 1 minus it, so a = 1, x = 3 takes the fraction.
  if (x < (a + 1.0)) {
    gser(&value, a, x, &log_gamma);
    return 1.0 - value;
  }
  gcf(&value, a, x, &log_gamma);
  return value;
}

double gammp(double a, double x) {
  double value, log_gamma;
  if (x < 0.0 || a <= 0.0) numerical_failure(format_message("Invalid arguments in routine gammp : %f %f", a, x));
  if (x < (a + 1.0)) {
    gser(&value, a, x, &log_gamma);
    return value;
  }
  gcf(&value, a, x, &log_gamma);
  return 1.0 - value;
}
