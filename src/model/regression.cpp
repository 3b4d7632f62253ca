/*
 * Fits a regression of a trait on haplotype terms and covariates when each subject's pair of
 * haplotypes is known only as a set of compatible pairs. The identity link gives a normal trait
 * and the logistic link a 0/1 trait. fit_haplotype_regression checks the input and runs a
 * frequency-only EM, which gives the null frequencies and the starting posteriors. It then builds
 * an expanded data set of one row per subject and kept pair, drops columns that cannot be
 * estimated, fits the covariate-only null GLM, and alternates one IRLS step, a frequency step and
 * an E step until the fit settles. Louis' observed information then gives standard errors for the
 * coefficients and frequencies. The design struct reads row offsets through a pointer, so the
 * vector it points at must outlive it.
 */
#include "model/regression.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "haplotype/select.h"
#include "input/genotype.h"
#include "numeric/chisq.h"

namespace {

// Marks results that cannot be computed: standard errors and statistics when the information
// cannot be inverted, and trait values that regression_input_from_set leaves for the caller to
// fill.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double LOG_2PI = 1.8378770664093454836;

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Regularised incomplete beta I_x(a, b) by Lentz's continued fraction, for Student's t tail.
double incomplete_beta_fraction(double a, double b, double x) {
  // Lentz's guard: whenever a numerator or denominator term falls below this in magnitude it is
  // replaced by it, so no later reciprocal divides by zero.
  const double tiny = 1e-300;
  double c = 1.0;
  // The first denominator of the fraction; h starts as its reciprocal, and each loop pass
  // multiplies in two more levels.
  double d = 1.0 - (a + b) * x / (a + 1.0);
  if (std::fabs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  // Each pass applies the even term (aa from m) and then the odd term. The loop stops once the odd
  // factor is within 1e-15 of 1. After 10000 passes the last h is returned as it stands.
  for (int m = 1; m <= 10000; m++) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((a - 1.0 + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1.0 + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-15) break;
  }
  return h;
}

// Outside (0, 1) the result is clamped to 0 or 1, which also keeps log(x) and log1p(-x) finite
// below.
double incomplete_beta(double a, double b, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // x^a (1-x)^b / B(a, b), taken through logarithms so that large a and b do not overflow the
  // gamma functions.
  const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                                b * std::log1p(-x));
  // The fraction converges quickly only below (a+1)/(a+b+2). Above that point, the symmetry I_x(a,
  // b) = 1 - I_{1-x}(b, a) is used with the arguments swapped.
  if (x < (a + 1.0) / (a + b + 2.0)) return front * incomplete_beta_fraction(a, b, x) / a;
  return 1.0 - front * incomplete_beta_fraction(b, a, 1.0 - x) / b;
}

// P(|T| > |t|) for Student's t with df degrees of freedom equals I_{df/(df+t^2)}(df/2, 1/2). At t
// = 0 the argument is 1 and the result is 1. An infinite t gives 0, and a NaN statistic (from a
// NaN standard error) gives NaN.
double two_sided_t(double t, double df) {
  if (!std::isfinite(t)) return std::isnan(t) ? NaN : 0.0;
  return incomplete_beta(0.5 * df, 0.5, df / (df + t * t));
}

// erfc(|z|/sqrt(2)) is twice the upper normal tail. For example, z = 1.96 gives about 0.05.
double two_sided_normal(double z) { return std::isnan(z) ? NaN : std::erfc(std::fabs(z) / std::sqrt(2.0)); }

// log(1 + e^eta) without overflow.
double log1p_exp(double eta) { return eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta)); }

// Each branch feeds exp only a non-positive argument. exp(eta)/(1 + exp(eta)) at eta = 800 would
// be inf/inf = NaN.
double logistic_mean(double eta) {
  return eta >= 0 ? 1.0 / (1.0 + std::exp(-eta)) : std::exp(eta) / (1.0 + std::exp(eta));
}

// Weighted cross-product X' diag(weight) X of the chosen columns.
MatrixXd weighted_gram(const MatrixXd& x, const VectorXd& weight) {
  // Each row is scaled by the square root of its weight, so scaled' scaled equals X' diag(weight)
  // X. Weights must be non-negative.
  MatrixXd scaled = x.array().colwise() * weight.array().sqrt();
  MatrixXd gram = MatrixXd::Zero(x.cols(), x.cols());
  // rankUpdate writes only the lower triangle. The return reads it back as a full symmetric
  // matrix.
  gram.selfadjointView<Eigen::Lower>().rankUpdate(scaled.transpose());
  return gram.selfadjointView<Eigen::Lower>();
}

// The design of the expanded rows. The intercept and covariates of a subject are the same on all
// its rows, so they are held once per subject and their share of the cross-products is summed per
// subject: with tens of pairs per subject that is most of the work of an EM step saved.
struct design {
  // Not owned. It must hold subjects() + 1 ascending offsets: data.row_begin for the joint fit,
  // and one_row_each (offsets 0..N) for the null fit.
  const std::vector<int>* row_begin = nullptr; // rows of subject s: [row_begin[s], row_begin[s + 1])
  // The kept intercept and covariate columns, which are the same on every row of a subject. Their
  // coefficients come first in beta.
  MatrixXd c;                                  // subjects x subject columns
  // The kept haplotype-term columns, which vary by pair. Their coefficients follow the subject
  // columns in beta.
  MatrixXd z;                                  // rows x haplotype columns

  Eigen::Index cols() const { return c.cols() + z.cols(); }
  Eigen::Index subjects() const { return c.rows(); }

  // The subject part C beta_c is computed once per subject and added to each of that subject's
  // rows. With no haplotype columns, the row part starts at zero.
  VectorXd eta(const VectorXd& beta) const {
    const VectorXd subject_part = c * beta.head(c.cols());
    VectorXd value = z.cols() > 0 ? VectorXd(z * beta.tail(z.cols())) : VectorXd::Zero(z.rows());
    for (Eigen::Index s = 0; s < subjects(); s++)
      for (int r = (*row_begin)[s]; r < (*row_begin)[s + 1]; r++) value[r] += subject_part[s];
    return value;
  }

  // Per-subject sums of a row vector.
  VectorXd subject_sums(const VectorXd& v) const {
    // Folds row values into their subjects. For example, rows weighted 0.5, 0.3 and 0.2 of one
    // subject give 1.0.
    VectorXd sum = VectorXd::Zero(subjects());
    for (Eigen::Index s = 0; s < subjects(); s++)
      for (int r = (*row_begin)[s]; r < (*row_begin)[s + 1]; r++) sum[s] += v[r];
    return sum;
  }

  // X' diag(weight) X.
  MatrixXd gram(const VectorXd& weight) const {
    const Eigen::Index pc = c.cols();
    const Eigen::Index k = z.cols();
    MatrixXd result(pc + k, pc + k);
    // In block form, the top-left block is C' diag(per-subject sums of weight) C, which is valid
    // because C is constant over a subject's rows.
    result.topLeftCorner(pc, pc) = weighted_gram(c, subject_sums(weight));
    if (k > 0) {
      MatrixXd weighted_z(subjects(), k);
      weighted_z.setZero();
      for (Eigen::Index s = 0; s < subjects(); s++)
        for (int r = (*row_begin)[s]; r < (*row_begin)[s + 1]; r++) weighted_z.row(s) += weight[r] * z.row(r);
      result.topRightCorner(pc, k) = c.transpose() * weighted_z;
      result.bottomLeftCorner(k, pc) = result.topRightCorner(pc, k).transpose();
      result.bottomRightCorner(k, k) = weighted_gram(z, weight);
    }
    return result;
  }

  // X' v.
  VectorXd cross(const VectorXd& v) const {
    VectorXd result(cols());
    // As in gram: C' X applied to v reduces to C' times the per-subject sums of v.
    result.head(c.cols()) = c.transpose() * subject_sums(v);
    if (z.cols() > 0) result.tail(z.cols()) = z.transpose() * v;
    return result;
  }

  // Writes the full design row (subject columns, then haplotype columns) of row r belonging to
  // subject s. out must have cols() entries; the Louis scores use it.
  template <class Row>
  void row(Eigen::Index s, int r, Row&& out) const {
    out.head(c.cols()) = c.row(s);
    if (z.cols() > 0) out.tail(z.cols()) = z.row(r);
  }
};

// The expanded data: one row per used subject and kept compatible pair.
struct expanded_data {
  int subjects = 0;
  int haplotypes = 0;
  // One value per used subject, in the order of the used list.
  std::vector<double> y;           // per used subject
  // row_begin[0] = 0. Subject s owns rows [row_begin[s], row_begin[s+1]), and the last entry is
  // the row count.
  std::vector<int> row_begin;      // per used subject, then the total
  std::vector<int> first, second;  // haplotypes of each row
  // The multiplicity of the unordered pair in the genotype probability: 2 f_a f_b, or f_a^2 for a
  // homozygous pair.
  std::vector<double> pair_factor; // 2 for a heterozygous pair, 1 for a homozygous one
  // y repeated on each row of its subject, so the row-wise GLM can read it.
  VectorXd y_row;
  design x;                        // intercept and covariates per subject, haplotype terms per row
};

// Log-likelihood of one row's trait given its linear predictor.
double log_density(regression_link link, double y, double eta, double sigma2) {
  // The logistic branch is the Bernoulli log-likelihood y eta - log(1 + e^eta); for example, y = 1
  // and eta = 0 give log(1/2). The identity branch is the normal log-density with variance sigma2,
  // which must be positive.
  if (link == regression_link::logistic) return y * eta - log1p_exp(eta);
  const double r = y - eta;
  return -0.5 * (LOG_2PI + std::log(sigma2)) - 0.5 * r * r / sigma2;
}

// Posterior weights of the rows for frequencies p, coefficients beta (and sigma2); returns the
// log-likelihood (genotypes and trait).
double e_step(const expanded_data& data, regression_link link, const std::vector<double>& p, const VectorXd& eta,
              double sigma2, VectorXd& w) {
  double loglik = 0;
  const int rows = data.row_begin.back();
  w.resize(rows);
  std::vector<double> log_p(p.size());
  // A haplotype with frequency 0 gets log -infinity, so any pair containing it gets posterior
  // weight 0.
  for (std::size_t h = 0; h < p.size(); h++) log_p[h] = p[h] > 0 ? std::log(p[h]) : -std::numeric_limits<double>::infinity();
  for (int i = 0; i < data.subjects; i++) {
    double top = -std::numeric_limits<double>::infinity();
    for (int r = data.row_begin[i]; r < data.row_begin[i + 1]; r++) {
      const double log_prior = std::log(data.pair_factor[r]) + log_p[data.first[r]] + log_p[data.second[r]];
      // A row with a zero prior is set to -infinity directly instead of adding its trait density
      // to it.
      w[r] = std::isfinite(log_prior) ? log_prior + log_density(link, data.y_row[r], eta[r], sigma2)
                                      : -std::numeric_limits<double>::infinity();
      // top is the largest log term of the subject. Subtracting it below makes that term exp(0) =
      // 1, so the sum cannot overflow or vanish entirely.
      top = std::max(top, w[r]);
    }
    double total = 0;
    for (int r = data.row_begin[i]; r < data.row_begin[i + 1]; r++) {
      w[r] = std::exp(w[r] - top);
      total += w[r];
    }
    for (int r = data.row_begin[i]; r < data.row_begin[i + 1]; r++) w[r] /= total;
    // log of the subject's marginal probability (pair prior times trait density) is top +
    // log(total). The sum over subjects is the joint log-likelihood.
    loglik += top + std::log(total);
  }
  return loglik;
}

// M step for the frequencies. Each row adds its weight as one expected copy of each of its
// haplotypes (two to a homozygous one), and the totals are divided by 2N. For example, rows (0,1)
// with weight 0.6 and (2,3) with weight 0.4 add 0.6 to h0 and h1 and 0.4 to h2 and h3.
std::vector<double> frequency_step(const expanded_data& data, const VectorXd& w) {
  std::vector<double> p(data.haplotypes, 0.0);
  for (int r = 0; r < data.row_begin.back(); r++) {
    p[data.first[r]] += w[r];
    p[data.second[r]] += w[r];
  }
  for (double& f : p) f /= 2.0 * data.subjects;
  return p;
}

enum class step_result { ok, singular, diverged, separated };

// Under separation the logistic fit climbs towards fitted probabilities of 0 and 1 without end;
// a linear predictor beyond 25 (a probability within 1.4e-11 of 0 or 1) on a row that carries
// weight is taken as that, before the vanishing weights make the system singular.
bool separated(const VectorXd& eta, const VectorXd& w) {
  // Rows with weight 1e-6 or less are ignored, so a negligible pair cannot flag separation.
  for (Eigen::Index r = 0; r < eta.size(); r++)
    if (w[r] > 1e-6 && std::fabs(eta[r]) > 25) return true;
  return false;
}

// Newton (IRLS) steps of the weighted GLM on the rows: at most `steps`, fewer once the step is
// negligible. For the identity link one weighted least-squares solve is the maximum.
step_result glm_steps(const design& x, const VectorXd& y, const VectorXd& w, regression_link link, VectorXd& beta,
                      int steps) {
  // Each IRLS step solves (X' W X) delta = X' r. For the logistic link, W = w mu(1-mu) and r = w(y
  // - mu). For the identity link, W = w and r = w(y - eta), and the quadratic objective is
  // maximised by the first solve.
  for (int s = 0; s < steps; s++) {
    VectorXd eta = x.eta(beta);
    if (link == regression_link::logistic && separated(eta, w)) return step_result::separated;
    VectorXd weight(w.size());
    VectorXd residual(w.size());
    for (Eigen::Index r = 0; r < w.size(); r++) {
      if (link == regression_link::logistic) {
        const double mu = logistic_mean(eta[r]);
        weight[r] = w[r] * mu * (1.0 - mu);
        residual[r] = w[r] * (y[r] - mu);
      } else {
        weight[r] = w[r];
        residual[r] = w[r] * (y[r] - eta[r]);
      }
    }
    const MatrixXd gram = x.gram(weight);
    Eigen::LDLT<MatrixXd> ldlt(gram);
    // A failed, non-positive or ill-conditioned (rcond below 1e-13) system is reported as
    // singular, and beta is left unchanged.
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive() || ldlt.rcond() < 1e-13) return step_result::singular;
    const VectorXd delta = ldlt.solve(x.cross(residual));
    if (!delta.allFinite()) return step_result::diverged;
    beta += delta;
    if (link == regression_link::identity) return step_result::ok;
    // Logistic only: stop once every component of the step is below 1e-12 times the largest
    // coefficient, with a floor of 1.
    if (delta.cwiseAbs().maxCoeff() < 1e-12 * std::max(1.0, beta.cwiseAbs().maxCoeff())) return step_result::ok;
  }
  return step_result::ok;
}

// Frequency-only EM over the distinct genotypes of the used subjects, iterated until the
// log-likelihood settles at rounding level.
struct frequency_fit {
  std::vector<double> p;
  std::vector<std::vector<double>> posterior; // per distinct genotype, per pair
  double loglik = 0;
  int iterations = 0;
  bool converged = false;
};

// Starts uniform over the haplotypes in some pair of a genotype with a positive count. Every other
// haplotype starts at 0 and stays there, because an EM update only moves mass between haplotypes
// already present.
frequency_fit frequency_em(const std::vector<std::vector<std::pair<int, int>>>& pairs, const std::vector<double>& count,
                           int haplotypes) {
  frequency_fit fit;
  std::vector<char> possible(haplotypes, 0);
  for (std::size_t g = 0; g < pairs.size(); g++)
    if (count[g] > 0)
      for (const auto& [a, b] : pairs[g]) possible[a] = possible[b] = 1;
  const double possible_count = static_cast<double>(std::count(possible.begin(), possible.end(), 1));
  fit.p.assign(haplotypes, 0.0);
  for (int h = 0; h < haplotypes; h++)
    if (possible[h]) fit.p[h] = 1.0 / possible_count;
  double total_count = 0;
  for (double c : count) total_count += c;
  fit.posterior.resize(pairs.size());
  double previous = -std::numeric_limits<double>::infinity();
  // Each pass computes the posteriors and log-likelihood at fit.p and the update next. The cap of
  // 100000 passes leaves converged false if it is reached.
  for (int iteration = 1; iteration <= 100000; iteration++) {
    std::vector<double> next(haplotypes, 0.0);
    double loglik = 0;
    for (std::size_t g = 0; g < pairs.size(); g++) {
      if (count[g] <= 0) continue;
      std::vector<double>& post = fit.posterior[g];
      post.resize(pairs[g].size());
      double total = 0;
      for (std::size_t k = 0; k < pairs[g].size(); k++) {
        const auto& [a, b] = pairs[g][k];
        post[k] = (a == b ? 1.0 : 2.0) * fit.p[a] * fit.p[b];
        total += post[k];
      }
      // Identical genotypes share one posterior, so the log of the genotype probability is
      // weighted by the number of used subjects carrying it.
      loglik += count[g] * std::log(total);
      for (std::size_t k = 0; k < pairs[g].size(); k++) {
        post[k] /= total;
        next[pairs[g][k].first] += count[g] * post[k];
        next[pairs[g][k].second] += count[g] * post[k];
      }
    }
    double change = 0;
    for (int h = 0; h < haplotypes; h++) {
      // Expected copies over the 2 total_count haplotypes of the counted subjects.
      next[h] /= 2.0 * total_count;
      change = std::max(change, std::fabs(next[h] - fit.p[h]));
    }
    // The posteriors and log-likelihood belong to the frequencies they were computed from.
    fit.loglik = loglik;
    fit.iterations = iteration;
    // Both the log-likelihood gain (relative 1e-13) and the largest frequency change (1e-10) must
    // be small. On the settling pass, fit.p stays at the frequencies that produced the kept
    // posteriors and log-likelihood.
    const bool settled = loglik - previous <= 1e-13 * std::fabs(loglik) && change < 1e-10;
    if (settled) {
      fit.converged = true;
      break;
    }
    // Not settled, so the update becomes the new frequency set for the next pass.
    fit.p = std::move(next);
    previous = loglik;
  }
  return fit;
}

// Columns kept by a sequential check of the weighted cross-product: a column whose part not
// explained by the columns before it is (numerically) nothing is left out, as R's lm drops the
// later of collinear columns.
std::vector<int> independent_columns(const MatrixXd& gram, std::vector<int>& zero_columns) {
  // For each column j, in order, the residual is G_jj - g' G_K^-1 g. This is the weighted squared
  // norm of the part of j not explained by the kept columns K. Because earlier columns are tried
  // first, the intercept, then the covariates, then the haplotype terms have priority. For
  // example, a covariate equal to twice the intercept has residual 0 and is left out.
  std::vector<int> kept;
  for (int j = 0; j < gram.cols(); j++) {
    const double own = gram(j, j);
    // A diagonal of 0 means the column is zero on every row with weight. Such a column is reported
    // separately so the caller can say why it was dropped.
    if (!(own > 0)) {
      zero_columns.push_back(j);
      continue;
    }
    double residual = own;
    if (!kept.empty()) {
      const int k = static_cast<int>(kept.size());
      MatrixXd sub(k, k);
      VectorXd cross(k);
      for (int a = 0; a < k; a++) {
        cross[a] = gram(kept[a], j);
        for (int b = 0; b < k; b++) sub(a, b) = gram(kept[a], kept[b]);
      }
      residual = own - cross.dot(sub.ldlt().solve(cross));
    }
    if (residual > 1e-10 * own) kept.push_back(j);
  }
  return kept;
}

// Inverse of a symmetric information matrix after scaling it to unit diagonal (frequencies near
// zero have information in the millions next to coefficients of order one). False when singular.
bool invert_information(const MatrixXd& info, MatrixXd& inverse) {
  const Eigen::Index d = info.rows();
  VectorXd scale(d);
  for (Eigen::Index j = 0; j < d; j++) {
    if (!(info(j, j) > 0) || !std::isfinite(info(j, j))) return false;
    scale[j] = 1.0 / std::sqrt(info(j, j));
  }
  const MatrixXd scaled = scale.asDiagonal() * info * scale.asDiagonal();
  Eigen::SelfAdjointEigenSolver<MatrixXd> eigen(scaled);
  if (eigen.info() != Eigen::Success) return false;
  const VectorXd& value = eigen.eigenvalues();
  // The scaled matrix counts as singular unless its smallest eigenvalue exceeds 1e-10 times its
  // largest.
  if (!(value.minCoeff() > 1e-10 * value.maxCoeff())) return false;
  const MatrixXd inner = eigen.eigenvectors() * value.cwiseInverse().asDiagonal() * eigen.eigenvectors().transpose();
  inverse = scale.asDiagonal() * inner * scale.asDiagonal();
  return true;
}

bool bad_pair(const std::pair<int, int>& pair, int haplotypes) {
  return pair.first < 0 || pair.second < 0 || pair.first >= haplotypes || pair.second >= haplotypes;
}

}  // namespace

// Fixed text for each status, used in messages and output.
const char* regression_status_name(regression_status status) {
  switch (status) {
    case regression_status::ok: return "ok";
    case regression_status::not_converged: return "not converged";
    case regression_status::separation: return "separation";
    case regression_status::degenerate: return "degenerate";
    case regression_status::singular: return "singular";
    case regression_status::bad_input: return "bad input";
  }
  return "unknown";
}

regression_result fit_haplotype_regression(const regression_input& input, const regression_settings& settings) {
  regression_result result;
  const regression_link link = input.link;
  const int H = input.haplotype_count;
  const int subject_total = static_cast<int>(input.subject_genotype.size());
  const int q = static_cast<int>(input.covariate_name.size());
  // Returns a copy of result with everything set so far (subject counts, notes, iterations) plus
  // the status and message.
  auto fail = [&](regression_status status, const std::string& message) {
    result.status = status;
    result.message = message;
    return result;
  };

  // --- Input checks and the subjects used.
  if (H <= 0) return fail(regression_status::bad_input, "No haplotype is given.");
  if (static_cast<int>(input.y.size()) != subject_total)
    return fail(regression_status::bad_input, "The trait has another number of subjects than the genotypes.");
  if (q > 0 && static_cast<int>(input.covariate.size()) != subject_total)
    return fail(regression_status::bad_input, "The covariates have another number of subjects than the genotypes.");
  if (!input.covariate_usable.empty() && static_cast<int>(input.covariate_usable.size()) != subject_total)
    return fail(regression_status::bad_input, "The covariate flags have another number of subjects than the genotypes.");
  // Every pair of every genotype is checked, including genotypes that no subject uses.
  for (const auto& pairs : input.genotype_pairs)
    for (const auto& pair : pairs)
      if (bad_pair(pair, H)) return fail(regression_status::bad_input, "A haplotype pair names no possible haplotype.");
  // A negative genotype index drops the subject silently. A used genotype with no pairs fails the
  // whole fit. A non-finite trait, a false covariate flag, or a covariate row of the wrong length
  // or with a non-finite value drops only that subject. The 0/1 check applies only to subjects
  // that pass these filters.
  std::vector<int> used;
  for (int i = 0; i < subject_total; i++) {
    const int g = input.subject_genotype[i];
    if (g < 0) continue;
    if (g >= static_cast<int>(input.genotype_pairs.size()) || input.genotype_pairs[g].empty())
      return fail(regression_status::bad_input, "A subject's genotype has no haplotype pair.");
    if (!std::isfinite(input.y[i])) continue;
    if (!input.covariate_usable.empty() && !input.covariate_usable[i]) continue;
    if (q > 0) {
      if (static_cast<int>(input.covariate[i].size()) != q) continue;
      bool finite = true;
      for (double v : input.covariate[i]) finite = finite && std::isfinite(v);
      if (!finite) continue;
    }
    if (link == regression_link::logistic && input.y[i] != 0.0 && input.y[i] != 1.0)
      return fail(regression_status::bad_input, "A binary trait must be coded 0 or 1.");
    used.push_back(i);
  }
  const int N = static_cast<int>(used.size());
  result.subjects_used = N;
  result.subjects_left_out = subject_total - N;
  if (N < 2) return fail(regression_status::degenerate, "Fewer than two subjects have a genotype, a trait value and covariates.");
  {
    // All values are compared with the first used subject's value. This check also ensures that,
    // for the logistic link, both 0 and 1 occur, so the logit of the mean taken later is finite.
    bool constant = true;
    for (int i : used) constant = constant && input.y[i] == input.y[used[0]];
    if (constant) {
      char text[160];
      std::snprintf(text, sizeof text, "The trait takes one value, %g, in all %d subjects used; it cannot be tested.",
                    input.y[used[0]], N);
      return fail(regression_status::degenerate, text);
    }
  }
  if (input.coding != haplotype_coding::additive) {
    if (input.target.empty()) return fail(regression_status::bad_input, "The target group of haplotypes is empty.");
    for (int h : input.target)
      if (h < 0 || h >= H) return fail(regression_status::bad_input, "The target group names no possible haplotype.");
  }

  // --- Frequencies without the trait: the null model's, and the start of the joint fit.
  const int G = static_cast<int>(input.genotype_pairs.size());
  // Pairs are made unordered (smaller index first) and deduplicated in ascending order, so (1,0)
  // and (0,1) count once. Posterior k of a genotype then refers to pairs[g][k].
  std::vector<std::vector<std::pair<int, int>>> pairs(G);
  for (int g = 0; g < G; g++) {
    std::set<std::pair<int, int>> unique;
    for (auto [a, b] : input.genotype_pairs[g]) unique.insert({std::min(a, b), std::max(a, b)});
    pairs[g].assign(unique.begin(), unique.end());
  }
  std::vector<double> genotype_count(G, 0.0);
  // Genotypes that no used subject carries keep count 0, and frequency_em gives them no posterior.
  for (int i : used) genotype_count[input.subject_genotype[i]] += 1.0;
  const frequency_fit null_frequency = frequency_em(pairs, genotype_count, H);
  result.frequency_null = null_frequency.p;
  if (!null_frequency.converged)
    result.note.push_back("The frequency-only EM reached its iteration limit before the log-likelihood settled.");

  // --- Haplotype coding.
  std::vector<std::string> haplotype_term_name;
  std::vector<std::vector<double>> pair_value_of_copies; // additive: per term, haplotype -> weight
  std::vector<int> common;
  auto name_of = [&](int h) {
    return h < static_cast<int>(input.haplotype_name.size()) ? input.haplotype_name[h] : "h" + std::to_string(h + 1);
  };
  std::vector<double> target_member(H, 0.0);
  if (input.coding == haplotype_coding::additive) {
    // With no reference given, the most frequent null haplotype is used; ties go to the lowest
    // index.
    int reference = input.reference;
    if (reference < 0) {
      reference = 0;
      for (int h = 1; h < H; h++)
        if (null_frequency.p[h] > null_frequency.p[reference]) reference = h;
    } else if (reference >= H) {
      return fail(regression_status::bad_input, "The reference haplotype is not a possible haplotype.");
    }
    result.reference = reference;
    double rare_total = 0;
    // Only haplotypes that occur in some pair of a used subject's genotype can become a term or
    // count as rare.
    std::vector<char> present(H, 0);
    for (int g = 0; g < G; g++)
      if (genotype_count[g] > 0)
        for (auto [a, b] : pairs[g]) present[a] = present[b] = 1;
    // Each present non-reference haplotype becomes its own term if its null frequency is above
    // frequency_min; otherwise it joins the rare pool.
    for (int h = 0; h < H; h++) {
      if (!present[h] || h == reference) continue;
      // Strictly above the threshold, as haplo.glm's haplo.model.frame has it.
      if (null_frequency.p[h] > input.frequency_min) {
        common.push_back(h);
      } else {
        result.rare.push_back(h);
        rare_total += null_frequency.p[h];
      }
    }
    for (int h : common) {
      std::vector<double> weight(H, 0.0);
      weight[h] = 1.0;
      pair_value_of_copies.push_back(weight);
      haplotype_term_name.push_back(name_of(h));
    }
    // The rare haplotypes form one pooled term only when asked for and when their combined null
    // frequency exceeds 0.001.
    if (input.keep_rare && !result.rare.empty() && rare_total > 0.001) {
      std::vector<double> weight(H, 0.0);
      for (int h : result.rare) weight[h] = 1.0;
      pair_value_of_copies.push_back(weight);
      haplotype_term_name.push_back("rare");
    }
  } else {
    // c below is the number of target haplotypes in a pair (0, 1 or 2). Dominant codes c >= 1,
    // recessive codes c = 2, genotype gives one indicator for each of c = 1 and c = 2, and any
    // other coding marks c = 1 only.
    for (int h : input.target) target_member[h] = 1.0;
    const std::string& t = input.target_name.empty() ? std::string("target") : input.target_name;
    switch (input.coding) {
      case haplotype_coding::dominant: haplotype_term_name = {t + " (1 or 2 copies)"}; break;
      case haplotype_coding::recessive: haplotype_term_name = {t + " (2 copies)"}; break;
      case haplotype_coding::genotype: haplotype_term_name = {t + " (1 copy)", t + " (2 copies)"}; break;
      default: haplotype_term_name = {t + " (1 copy)"}; break;
    }
  }
  const int k_hap = static_cast<int>(haplotype_term_name.size());
  // For additive coding, a term's value is its haplotype's copy count: 2 for (h,h) and 1 for
  // (h,x). The rare term counts copies of any rare haplotype.
  auto term_values = [&](int a, int b, double* out) {
    if (input.coding == haplotype_coding::additive) {
      for (int t = 0; t < k_hap; t++) out[t] = pair_value_of_copies[t][a] + pair_value_of_copies[t][b];
      return;
    }
    const double c = target_member[a] + target_member[b];
    switch (input.coding) {
      case haplotype_coding::dominant: out[0] = c >= 1 ? 1 : 0; break;
      case haplotype_coding::recessive: out[0] = c == 2 ? 1 : 0; break;
      case haplotype_coding::genotype: out[0] = c == 1 ? 1 : 0; out[1] = c == 2 ? 1 : 0; break;
      default: out[0] = c == 1 ? 1 : 0; break;
    }
  };

  // --- Expanded data: pairs whose frequency-only posterior is negligible are left out, as
  // haplo.em's min.posterior leaves them out of haplo.glm.
  expanded_data data;
  data.subjects = N;
  data.haplotypes = H;
  // The column layout of every row: intercept, then q covariates, then the haplotype terms, which
  // is the order of all_name.
  const int p_all = 1 + q + k_hap;
  std::vector<double> row_values;
  std::vector<double> row_posterior;
  data.row_begin.push_back(0);
  for (int s = 0; s < N; s++) {
    const int i = used[s];
    const int g = input.subject_genotype[i];
    data.y.push_back(input.y[i]);
    const std::vector<double>& post = null_frequency.posterior[g];
    for (std::size_t k = 0; k < pairs[g].size(); k++) {
      // Pairs whose frequency-only posterior is below posterior_min get no row. Their posterior
      // mass is redistributed over the subject's remaining rows below.
      if (post[k] < settings.posterior_min) continue;
      const auto [a, b] = pairs[g][k];
      data.first.push_back(a);
      data.second.push_back(b);
      data.pair_factor.push_back(a == b ? 1.0 : 2.0);
      row_posterior.push_back(post[k]);
      row_values.push_back(1.0);
      for (int c = 0; c < q; c++) row_values.push_back(input.covariate[i][c]);
      const std::size_t at = row_values.size();
      row_values.resize(at + k_hap);
      term_values(a, b, row_values.data() + at);
    }
    data.row_begin.push_back(static_cast<int>(data.first.size()));
  }
  const int rows = data.row_begin.back();
  // Maps the row-major buffer as a matrix and copies it into column-major storage, after which the
  // buffer is released.
  MatrixXd x_all = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      row_values.data(), rows, p_all);
  row_values.clear();
  row_values.shrink_to_fit();
  data.y_row.resize(rows);
  for (int s = 0; s < N; s++)
    for (int r = data.row_begin[s]; r < data.row_begin[s + 1]; r++) data.y_row[r] = data.y[s];
  // Null posteriors of the kept rows, used to weight the column check.
  VectorXd w0 = Eigen::Map<const VectorXd>(row_posterior.data(), rows);
  // Posteriors over the kept rows add up to one per subject.
  for (int s = 0; s < N; s++) {
    double total = 0;
    for (int r = data.row_begin[s]; r < data.row_begin[s + 1]; r++) total += w0[r];
    for (int r = data.row_begin[s]; r < data.row_begin[s + 1]; r++) w0[r] /= total;
  }

  // --- Terms that cannot be estimated are left out before fitting.
  std::vector<std::string> all_name = {"(Intercept)"};
  for (const std::string& name : input.covariate_name) all_name.push_back(name);
  for (const std::string& name : haplotype_term_name) all_name.push_back(name);
  std::vector<int> zero_columns;
  // The independence check runs on X' W0 X, so a haplotype term that appears only in pairs without
  // a row counts as zero.
  std::vector<int> kept = independent_columns(weighted_gram(x_all, w0), zero_columns);
  {
    std::set<int> kept_set(kept.begin(), kept.end());
    std::set<int> zero_set(zero_columns.begin(), zero_columns.end());
    // Each dropped column gets a note. A zero diagonal means no carriers, or a covariate that is
    // all zero. A covariate equal to its first row's value everywhere, with the intercept kept, is
    // constant. Anything else is collinear with earlier terms.
    for (int j = 0; j < p_all; j++) {
      if (kept_set.count(j)) continue;
      const bool haplotype_term = j >= 1 + q;
      std::string why;
      if (zero_set.count(j))
        why = haplotype_term ? " has no carriers among the subjects used" : " is zero in all subjects used";
      else if (!haplotype_term && j >= 1 && kept.size() >= 1 && kept[0] == 0 &&
               (x_all.col(j).array() == x_all(0, j)).all())
        why = " is constant in the subjects used";
      else
        why = " is collinear with the terms before it";
      result.note.push_back((haplotype_term ? "Haplotype term " : "Covariate ") + all_name[j] + why + "; it is left out.");
    }
    if (!kept_set.count(0)) return fail(regression_status::bad_input, "The intercept cannot be fitted.");
  }
  // kept is ascending, so its first p_cov entries are the intercept and covariates and the rest
  // are haplotype terms. This matches the c and z split of the design.
  const int p = static_cast<int>(kept.size());
  int k_kept = 0;
  for (int j : kept) k_kept += j >= 1 + q;
  const int p_cov = p - k_kept;
  data.x.row_begin = &data.row_begin;
  data.x.c.resize(N, p_cov);
  data.x.z.resize(rows, p - p_cov);
  for (int c = 0; c < p; c++) {
    if (c < p_cov) {
      // A subject column is read from the subject's first row, since it is the same on all of that
      // subject's rows.
      for (int s = 0; s < N; s++) data.x.c(s, c) = x_all(data.row_begin[s], kept[c]);
    } else {
      data.x.z.col(c - p_cov) = x_all.col(kept[c]);
    }
  }
  x_all.resize(0, 0);
  result.haplotype_terms = k_kept;
  // The likelihood ratio test has one degree of freedom per haplotype term kept.
  result.lrt_df = k_kept;
  if (N <= p) return fail(regression_status::degenerate, "There are no more subjects used than coefficients to fit.");

  // --- Null model: the GLM on the covariates alone; its frequencies are the frequency EM's.
  std::vector<int> one_row_each(N + 1);
  for (int s = 0; s <= N; s++) one_row_each[s] = s;
  design x_null;
  x_null.row_begin = &one_row_each;
  x_null.c = data.x.c;
  x_null.z.resize(N, 0);
  VectorXd y_subject = Eigen::Map<const VectorXd>(data.y.data(), N);
  VectorXd beta_null = VectorXd::Zero(p_cov);
  {
    const double mean = y_subject.mean();
    // The intercept starts at the logit of the trait mean, or at the mean itself. For the logistic
    // link the mean lies strictly between 0 and 1 because the trait is not constant.
    beta_null[0] = link == regression_link::logistic ? std::log(mean / (1.0 - mean)) : mean;
    // Up to 100 steps with unit weights. Only a singular system stops the fit here; separation is
    // tested on the result below.
    const step_result fitted = glm_steps(x_null, y_subject, VectorXd::Ones(N), link, beta_null, 100);
    if (fitted == step_result::singular) return fail(regression_status::singular, "The covariates alone cannot be fitted.");
  }
  const VectorXd eta_null = x_null.eta(beta_null);
  double sigma2_null = 0;
  // Maximum-likelihood variance RSS / N, as used in the log-likelihoods.
  if (link == regression_link::identity) sigma2_null = (y_subject - eta_null).squaredNorm() / N;
  if (link == regression_link::logistic && separated(eta_null, VectorXd::Ones(N)))
    return fail(regression_status::separation,
                "The covariates alone separate the trait values (fitted probabilities reach 0 or 1); "
                "the coefficients have no finite estimate.");
  double glm_null_loglik = 0;
  for (int s = 0; s < N; s++) glm_null_loglik += log_density(link, data.y[s], eta_null[s], sigma2_null);
  // Under the null the trait does not depend on the haplotypes, so the joint log-likelihood is the
  // genotype log-likelihood plus the covariate GLM's.
  result.loglik_null = null_frequency.loglik + glm_null_loglik;

  // --- Joint fit by EM.
  VectorXd beta = VectorXd::Zero(p);
  // The haplotype coefficients start at 0. The first e_step overwrites w, and since every row of a
  // subject then has the same trait density, w equals the frequency posteriors renormalised over
  // the kept rows.
  beta.head(p_cov) = beta_null;
  std::vector<double> freq = null_frequency.p;
  double sigma2 = sigma2_null;
  VectorXd w = w0;
  VectorXd eta = data.x.eta(beta);
  double loglik = e_step(data, link, freq, eta, sigma2, w);
  bool converged = false;
  int iteration = 0;
  while (iteration < settings.max_iterations) {
    iteration++;
    const VectorXd previous_beta = beta;
    // One IRLS step per EM iteration. For the identity link this is the exact M step for beta; for
    // the logistic link it is a single Newton step.
    const step_result fitted = glm_steps(data.x, data.y_row, w, link, beta, 1);
    if (fitted == step_result::singular) {
      result.iterations = iteration;
      return fail(regression_status::singular,
                  "The information on the coefficients vanished during the fit (a haplotype term lost its carriers); "
                  "no estimate.");
    }
    if (fitted == step_result::diverged) {
      result.iterations = iteration;
      return fail(regression_status::separation, "The coefficients diverged; they have no finite estimate.");
    }
    if (fitted == step_result::separated) {
      result.iterations = iteration;
      return fail(regression_status::separation,
                  "The haplotype terms and covariates separate the trait values (fitted probabilities reach 0 or 1); "
                  "the coefficients have no finite estimate.");
    }
    eta = data.x.eta(beta);
    if (link == regression_link::identity) {
      double ss = 0;
      for (int r = 0; r < rows; r++) ss += w[r] * (data.y_row[r] - eta[r]) * (data.y_row[r] - eta[r]);
      // Each subject's weights sum to 1, so dividing the weighted RSS by N gives the
      // maximum-likelihood variance of the expected complete data.
      sigma2 = ss / N;
      if (!(sigma2 > 0)) {
        result.iterations = iteration;
        return fail(regression_status::degenerate, "The trait is fitted exactly (residual variance 0).");
      }
    }
    // Frequencies are updated from the current weights. The E step then scores the new
    // frequencies, beta and sigma2 and recomputes w for the next iteration.
    freq = frequency_step(data, w);
    const double next = e_step(data, link, freq, eta, sigma2, w);
    double beta_change = 0;
    // The largest coefficient change, relative to the coefficient's size with a floor of 1.
    for (int j = 0; j < p; j++)
      beta_change = std::max(beta_change, std::fabs(beta[j] - previous_beta[j]) / std::max(1.0, std::fabs(beta[j])));
    const bool settled = std::fabs(next - loglik) <= settings.loglik_tolerance * std::fabs(next) &&
                         beta_change <= settings.coefficient_tolerance;
    loglik = next;
    if (settled) {
      converged = true;
      break;
    }
  }
  result.iterations = iteration;
  result.loglik = loglik;
  result.frequency = freq;
  result.sigma = std::sqrt(sigma2);
  // The difference is clipped at 0 so that a rounding shortfall cannot give a negative statistic.
  result.lrt = std::max(0.0, 2.0 * (loglik - result.loglik_null));
  result.lrt_p = k_kept > 0 ? calc_p_value_by_chi_square(k_kept, result.lrt) : 1.0;
  // An unconverged fit keeps its estimates and still gets standard errors below.
  result.status = converged ? regression_status::ok : regression_status::not_converged;
  if (!converged) result.message = "The EM reached its iteration limit before the log-likelihood settled.";

  // The final coefficients and weights are tested again, because a fit can drift into separation
  // without the last step flagging it.
  if (link == regression_link::logistic && separated(eta, w)) {
    return fail(regression_status::separation,
                  "The haplotype terms and covariates separate the trait values (fitted probabilities reach 0 or 1); "
                  "the coefficients have no finite estimate.");
  }

  // --- Observed information by Louis' method over the coefficients and the free frequencies.
  // Frequencies are parametrised by every haplotype with a frequency above zero but the most
  // frequent, whose frequency is one minus the others.
  int pivot = 0;
  // The constrained frequency is the final most frequent one (the lowest index on ties), so 1
  // minus the others stays well away from 0.
  for (int h = 1; h < H; h++)
    if (freq[h] > freq[pivot]) pivot = h;
  std::vector<int> free_index(H, -1);
  std::vector<int> free_haplotype;
  // A haplotype at or below frequency_zero gets no parameter and keeps a standard error of 0.
  // free_index gives the position of each free frequency after the p coefficients, or -1.
  for (int h = 0; h < H; h++)
    if (h != pivot && freq[h] > settings.frequency_zero) {
      free_index[h] = p + static_cast<int>(free_haplotype.size());
      free_haplotype.push_back(h);
    }
  const int d = p + static_cast<int>(free_haplotype.size());
  // Dispersion of the scores and complete-data information: 1 for the logistic link; for the
  // identity link the residual variance on n - p degrees of freedom, as haplo.glm's Louis
  // information has it (the log-likelihood and posteriors use the maximum-likelihood variance).
  double dispersion = 1.0;
  // N > p holds here because fits with N <= p have already returned.
  if (link == regression_link::identity) dispersion = sigma2 * N / (N - p);
  VectorXd residual(rows);
  VectorXd variance(rows);
  // With dispersion phi, the row score of the coefficients is x (y - mu)/phi and the complete-data
  // information weight is var/phi. For the identity link var is 1.
  for (int r = 0; r < rows; r++) {
    const double mu = link == regression_link::logistic ? logistic_mean(eta[r]) : eta[r];
    residual[r] = (data.y_row[r] - mu) / dispersion;
    variance[r] = (link == regression_link::logistic ? mu * (1.0 - mu) : 1.0) / dispersion;
  }
  // The coefficient block is X' diag(w var) X. There are no cross terms between coefficients and
  // frequencies in the complete-data information.
  MatrixXd info = MatrixXd::Zero(d, d);
  {
    VectorXd weight(rows);
    for (int r = 0; r < rows; r++) weight[r] = w[r] * variance[r];
    info.topLeftCorner(p, p) = data.x.gram(weight);
    std::vector<double> expected_copies(H, 0.0);
    for (int r = 0; r < rows; r++) {
      expected_copies[data.first[r]] += w[r];
      expected_copies[data.second[r]] += w[r];
    }
    // With f_pivot = 1 - sum of the free frequencies, minus the second derivative of the expected
    // copies n_h log f_h is n_h / f_h^2 on the diagonal. The pivot adds n_pivot / f_pivot^2 to
    // every entry of the free block, because each free frequency enters f_pivot with coefficient
    // -1.
    for (int h : free_haplotype) info(free_index[h], free_index[h]) += expected_copies[h] / (freq[h] * freq[h]);
    info.bottomRightCorner(d - p, d - p).array() += expected_copies[pivot] / (freq[pivot] * freq[pivot]);
  }
  // Minus the conditional variance of the complete-data score given each subject's data, in
  // blocks of rows so that the centred scores need little memory.
  {
    // Subjects are gathered until their rows would exceed 4096. A single subject with more rows is
    // still taken alone.
    const int block = 4096;
    MatrixXd centred;
    MatrixXd variance_part = MatrixXd::Zero(d, d);
    int s = 0;
    while (s < N) {
      int s_end = s;
      while (s_end < N && (s_end == s || data.row_begin[s_end + 1] - data.row_begin[s] <= block)) s_end++;
      const int r0 = data.row_begin[s];
      const int r1 = data.row_begin[s_end];
      centred.setZero(r1 - r0, d);
      for (int t = s; t < s_end; t++)
        for (int r = data.row_begin[t]; r < data.row_begin[t + 1]; r++) data.x.row(t, r, centred.row(r - r0).head(p));
      for (int r = r0; r < r1; r++) {
        auto row = centred.row(r - r0);
        row.head(p) *= residual[r];
        // The score of free frequency h on a row is copies of h / f_h minus copies of the pivot /
        // f_pivot. For example, a row (pivot, h) scores 1/f_h - 1/f_pivot.
        const double pivot_score = ((data.first[r] == pivot) + (data.second[r] == pivot)) / freq[pivot];
        if (d > p) row.tail(d - p).setConstant(-pivot_score);
        if (free_index[data.first[r]] >= 0) row[free_index[data.first[r]]] += 1.0 / freq[data.first[r]];
        if (free_index[data.second[r]] >= 0) row[free_index[data.second[r]]] += 1.0 / freq[data.second[r]];
      }
      for (int t = s; t < s_end; t++) {
        const int a = data.row_begin[t] - r0;
        const int b = data.row_begin[t + 1] - r0;
        VectorXd mean = VectorXd::Zero(d);
        // The posterior-weighted mean of the subject's row scores is its expected complete-data
        // score.
        for (int r = a; r < b; r++) mean += w[r + r0] * centred.row(r).transpose();
        // After centring and scaling by sqrt(w), the sum of the outer products of the rows is the
        // subject's conditional covariance of the score.
        for (int r = a; r < b; r++) centred.row(r) = std::sqrt(w[r + r0]) * (centred.row(r) - mean.transpose());
      }
      variance_part.selfadjointView<Eigen::Lower>().rankUpdate(centred.transpose());
      s = s_end;
    }
    // Louis' identity gives the observed information as the complete-data information minus the
    // conditional score variance summed over subjects.
    info -= MatrixXd(variance_part.selfadjointView<Eigen::Lower>());
  }
  MatrixXd covariance;
  const bool invertible = invert_information(info, covariance);
  // A singular information matrix downgrades only an ok status. not_converged keeps its own status
  // and message.
  if (!invertible && result.status == regression_status::ok) {
    result.status = regression_status::singular;
    result.message = "The information matrix is singular: the coefficients are not all identifiable; "
                     "no standard errors.";
  }

  // --- Terms.
  const double df_residual = N - p;
  for (int c = 0; c < p; c++) {
    regression_term term;
    term.name = all_name[kept[c]];
    term.beta = beta[c];
    term.se = invertible ? std::sqrt(covariance(c, c)) : NaN;
    term.statistic = term.beta / term.se;
    term.p_value = link == regression_link::logistic ? two_sided_normal(term.statistic)
                                                     : two_sided_t(term.statistic, df_residual);
    result.term.push_back(term);
  }
  // Only the coefficient block of the covariance is reported; frequencies get standard errors
  // only.
  result.covariance.assign(p, std::vector<double>(p, NaN));
  if (invertible)
    for (int a = 0; a < p; a++)
      for (int b = 0; b < p; b++) result.covariance[a][b] = covariance(a, b);
  result.frequency_se.assign(H, 0.0);
  if (invertible) {
    for (int h : free_haplotype) result.frequency_se[h] = std::sqrt(covariance(free_index[h], free_index[h]));
    // var(1 - sum of the free frequencies) is the sum of every entry of the free block of the
    // covariance, clipped at 0 against rounding.
    if (d > p) result.frequency_se[pivot] = std::sqrt(std::max(0.0, covariance.bottomRightCorner(d - p, d - p).sum()));
  } else {
    std::fill(result.frequency_se.begin(), result.frequency_se.end(), NaN);
  }
  // With no haplotype term left there is nothing to test, even though the coefficients and
  // standard errors are filled in.
  if (k_kept == 0 && result.status == regression_status::ok) {
    result.status = regression_status::degenerate;
    result.message = "No haplotype term can be fitted; there is nothing to test.";
  }
  return result;
}

regression_input regression_input_from_set(const genotype_data& data, const estimate_set& set) {
  regression_input input;
  input.haplotype_count = set.haplotype_count;
  for (int h = 0; h < set.haplotype_count; h++) {
    std::string text;
    for (int k = 0; k < set.locus_count; k++) {
      // Locus k's allele index is bit (locus_count - 1 - k) of the code, so the first locus is the
      // most significant bit. For example, three loci with code 0b101 give alleles 1, 0 and 1.
      const int bit = (set.haplotype[h] >> (set.locus_count - 1 - k)) & 1u;
      text += data.locus[set.locus[k]].allele_name[bit];
    }
    input.haplotype_name.push_back(text);
  }
  input.genotype_pairs.resize(set.genotype_count);
  for (int g = 0; g < set.genotype_count; g++) {
    const packed_genotype& genotype = set.genotype[g];
    for (int k = 0; k < genotype.diplotype_count; k++)
      input.genotype_pairs[g].push_back(
          {static_cast<int>(genotype.diplotypes[k].first), static_cast<int>(genotype.diplotypes[k].second)});
  }
  // A negative subject entry is carried over, and fit_haplotype_regression skips that subject.
  for (int i = 0; i < data.subject_count; i++) input.subject_genotype.push_back(set.subject_entry[i]);
  // Every trait value starts as NaN and every covariate row empty. Until the caller fills y, every
  // subject is skipped for a non-finite trait, and with no covariate names the empty rows are
  // accepted.
  input.y.assign(data.subject_count, NaN);
  input.covariate.assign(data.subject_count, {});
  return input;
}
