// Regularised incomplete gamma function (series and continued fraction) and log-gamma.
// Impossible arguments or non-convergence print their message and end the process, status 1.
#pragma once

double gammq(double a, double x);
double gammp(double a, double x);
void gser(double* value, double a, double x, double* log_gamma);
void gcf(double* value, double a, double x, double* log_gamma);
double gammln(double x);
