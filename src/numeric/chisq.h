// Chi-square upper-tail probabilities and quantiles.
#pragma once

// Upper-tail probability of statistic x with df degrees of freedom (df >= 1).
double calc_p_value_by_chi_square(long long df, double x);
// The statistic whose upper-tail probability is p (bisection to 1e-6).
double calc_statistic_by_chi_square(long long df, double p);
