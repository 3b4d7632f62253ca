// Non-parametric bootstrap: samples of subjects drawn with replacement from the subjects used by
// an analysis, each analysed exactly as the real data were.
//
// A sample lives in replicate records made once per call: a genotype record listing the drawn
// subjects and an estimate set with its own packed genotype table. Resampling subjects cannot
// create a genotype the real data lack, so the replicate's packed genotypes are copies of the
// source's entries and keep pointing at the source's diplotype lists and class bytes; nothing is
// enumerated again per sample.
#include "resampling/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "haplotype/em.h"
#include "haplotype/noLD.h"
#include "haplotype/select.h"
#include "model/trait.h"
#include "numeric/chisq.h"
#include "numeric/random.h"
#include "core/handler.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "core/util.h"

namespace {
// Work arrays of one bootstrap call, all of haplotype_count doubles.
struct frequency_arrays {
  std::vector<double> sum;         // sum of each frequency; at the end the bootstrap mean
  std::vector<double> square_sum;  // sum of squares; at the end the standard error
  std::vector<double> kept;        // the kept estimate of the current sample
  std::vector<double> old_step;
  std::vector<double> new_step;    // estimate of a restart
  std::vector<double> no_association; // no-LD frequencies, or the estimate under no association
  std::vector<double> work;

  explicit frequency_arrays(int H) {
    mem_alloc(sum, H, "Frequency summation array");
    mem_alloc(square_sum, H, "Square of frequency summation array");
    mem_alloc(kept, H, "Frequency array to save");
    mem_alloc(old_step, H, "Frequency array for old step");
    mem_alloc(new_step, H, "Frequency array for new step");
    mem_alloc(no_association, H, "Frequency array for no association");
    mem_alloc(work, H, "Frequency array for each subject");
  }

  void add(const std::vector<double>& frequency, int H) {
    for (int h = 0; h < H; h++) {
      sum[h] += frequency[h];
      square_sum[h] += frequency[h] * frequency[h];
    }
  }

  // Turns the sums into means (in sum) and standard errors (in square_sum).
  void summarise(int H, int samples) {
    for (int h = 0; h < H; h++) {
      const double S = sum[h];
      square_sum[h] = bootstrap_standard_error(S, square_sum[h], samples);
      sum[h] = S / samples;
    }
  }
};

// The mean frequencies and their standard errors, ordered by decreasing mean.
void summarise_frequencies(frequency_arrays& arrays, int H, int samples, frequency_bootstrap& result) {
  arrays.summarise(H, samples);
  result.samples = samples;
  result.mean = std::move(arrays.sum);
  result.standard_error = std::move(arrays.square_sum);
  result.order.assign(static_cast<std::size_t>(H), 0);
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(H), result.mean.data(), result.order.data());
  result.nonzero_count = count_nonzero_haplotype(H, result.mean, result.order);
}

// ---- Frequency bootstrap ----

struct frequency_fit {
  double likelihood;
  double noLD_likelihood;
  double LRC;
};

// One EM run on the replicate from the initialisation of option.initialize, into `estimate`; then,
// as the inference driver does, its order, non-zero count and allele frequencies (left in the
// replicate: the equilibrium start of the next sample reads them) and its no-LD model.
frequency_fit fit_frequencies(estimate_set& replicate, const em_settings& settings, std::vector<double>& estimate,
                              frequency_arrays& arrays) {
  const int H = replicate.haplotype_count;
  frequency_fit fit;
  fit.likelihood = EM_iteration(replicate, settings, arrays.old_step, estimate, arrays.work);
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(H), estimate.data(), replicate.order.data());
  replicate.nonzero_count = count_nonzero_haplotype(H, estimate, replicate.order);
  estimated_allele_frequency(replicate, replicate.nonzero_count, replicate.order, estimate,
                             replicate.allele_frequency);
  noLD_frequency(replicate, replicate.allele_frequency.data(), arrays.no_association);
  fit.noLD_likelihood = noLD_model_likelihood(replicate, replicate.allele_frequency.data(), arrays.no_association);
  fit.LRC = fit.likelihood - fit.noLD_likelihood;
  return fit;
}

}  // namespace

void copy_genotype_header(const genotype_data& source, genotype_data& copy, int subjects) {
  copy.locus_count = source.locus_count;
  copy.subject_count = source.subject_count;
  copy_table(copy.locus, source.locus, "Locus data array");
  mem_alloc(copy.subject, static_cast<std::size_t>(subjects), "Subject array");
  copy.genotype_block.clear();
}

void make_bootstrap_replicate(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                              estimate_set& replicate_set) {
  copy_genotype_header(source, replicate, source_set.effective_subject_count);
  copy_estimate_set_fields(source_set, replicate_set);
  mem_alloc(replicate_set.subject_entry, static_cast<std::size_t>(source_set.effective_subject_count),
            "Packed genotype structure table");
  mem_alloc(replicate_set.genotype, static_cast<std::size_t>(source_set.genotype_count),
            "Packed genotype structure table");
  mem_alloc(replicate_set.order, static_cast<std::size_t>(source_set.haplotype_count), "Array for sort frequency");
}

double bootstrap_standard_error(double sum, double square_sum, int samples) {
  if (samples < 2) return std::numeric_limits<double>::quiet_NaN();
  double V = square_sum - sum * sum / samples;
  if (V < 0.0) V = 0.0;
  return std::sqrt(V / (samples - 1));
}

void draw_bootstrap_subjects(const genotype_data& source, const estimate_set& source_set, std::vector<int>& drawn) {
  const int N = source.subject_count;
  const int drawn_count = source_set.effective_subject_count;
  drawn.clear();
  drawn.reserve(static_cast<std::size_t>(drawn_count));
  while (static_cast<int>(drawn.size()) < drawn_count) {
    int l = static_cast<int>(random_number() * N);
    if (l >= N) l = N - 1;
    // A subject left out of the analysis is never part of a sample; its draw does not count.
    if (source_set.subject_entry[l] < 0) continue;
    drawn.push_back(l);
  }
}

int bootstrap_sampling(const genotype_data& source, genotype_data& replicate, const estimate_set& source_set,
                       estimate_set& replicate_set) {
  std::vector<int> drawn;
  draw_bootstrap_subjects(source, source_set, drawn);
  return bootstrap_sample_of(drawn, source, replicate, source_set, replicate_set);
}

int bootstrap_sample_of(const std::vector<int>& drawn, const genotype_data& source, genotype_data& replicate,
                        const estimate_set& source_set, estimate_set& replicate_set) {
  const int drawn_count = static_cast<int>(drawn.size());
  // Where each source packed genotype sits in the replicate's table (-1: not drawn yet), and the
  // source entry of each replicate entry.
  std::vector<int> replicate_entry_of;
  std::vector<int> source_entry_of;
  mem_alloc(replicate_entry_of, static_cast<std::size_t>(source_set.genotype_count), "Packed genotype structure table");
  mem_alloc(source_entry_of, static_cast<std::size_t>(source_set.genotype_count), "Packed genotype structure table");
  for (int& entry : replicate_entry_of) entry = -1;
  if (replicate.subject.size() < static_cast<std::size_t>(drawn_count)) {
    mem_realloc(replicate.subject, static_cast<std::size_t>(drawn_count), "Subject array");
  }
  if (replicate_set.subject_entry.size() < static_cast<std::size_t>(drawn_count)) {
    mem_realloc(replicate_set.subject_entry, static_cast<std::size_t>(drawn_count), "Packed genotype structure table");
  }
  if (replicate_set.genotype.size() < static_cast<std::size_t>(source_set.genotype_count)) {
    mem_realloc(replicate_set.genotype, static_cast<std::size_t>(source_set.genotype_count),
                "Packed genotype structure table");
  }

  int entries = 0;
  int unknown = 0;
  for (int position = 0; position < drawn_count; position++) {
    const int l = drawn[position];
    const int drawn_entry = source_set.subject_entry[l];
    subject_data& copy = replicate.subject[position];
    copy = source.subject[l];
    // The source's packed genotypes are distinct, so two subjects have equal packed genotypes
    // exactly when they share the source entry.
    int& entry = replicate_entry_of[drawn_entry];
    if (entry < 0) {
      entry = entries++;
      source_entry_of[entry] = drawn_entry;
      replicate_set.genotype[entry] = source_set.genotype[drawn_entry];
      replicate_set.genotype[entry].subject_count = 1.0;
    } else {
      replicate_set.genotype[entry].subject_count += 1.0;
    }
    replicate_set.subject_entry[position] = entry;
    if (copy.phenotype < 0) unknown++;
  }
  replicate_set.genotype_count = entries;
  replicate.subject_count = drawn_count;
  replicate_set.effective_subject_count = drawn_count;
  // The normalising constants follow the sample, as packing the drawn subjects would set them: a
  // sample holds its own number of subjects without a phenotype (or trait value).
  replicate_set.phenotype_unknown_count = unknown;
  replicate_set.inverse_subjects = 1.0 / drawn_count;
  replicate_set.inverse_phenotyped = 1.0 / (drawn_count - unknown);
  return 0;
}

namespace {
// What one thread needs to analyse samples: the replicate records and the EM arrays (the sums of
// its arrays stay unused: samples are added up in sample order by the caller).
struct sample_worker {
  genotype_data replicate;
  std::unique_ptr<estimate_set> sample;
  frequency_arrays arrays;
  // The class entries of the source set, for a thread whose samples apply models to them.
  std::vector<diplotype_class_entry> classes;

  sample_worker(const genotype_data& data, const estimate_set& set, int H) : arrays(H) {
    sample = alloc_estimate_set();
    make_bootstrap_replicate(data, replicate, set, *sample);
  }
  ~sample_worker() { free_estimate_set(sample); }
  sample_worker(const sample_worker&) = delete;
  sample_worker& operator=(const sample_worker&) = delete;

  // Points the sample's packed genotypes at this thread's copy of the class entries.
  void own_classes(const estimate_set& set) {
    const diplotype_class_entry* shared = set.diplotype_class.data();
    for (int g = 0; g < sample->genotype_count; g++) {
      packed_genotype& packed = sample->genotype[g];
      if (packed.classes != nullptr) packed.classes = classes.data() + (packed.classes - shared);
    }
  }
};

// The drawn input of one sample: its subjects and the random starts of its fits.
struct sample_draw {
  std::vector<int> subjects;
  std::vector<double> starts;
};

// Samples are drawn, fitted and added up in batches of this many per thread: a batch ends when its
// slowest thread is done, so batches are long.
constexpr int SAMPLES_PER_THREAD = 256;

// Draws the input of samples first..first+size-1 from the stream, in sample order: subjects, then
// `starts` numbers for the starting frequencies.
void draw_samples(const genotype_data& data, const estimate_set& set, std::size_t starts,
                  std::vector<sample_draw>& draws, int size) {
  for (int i = 0; i < size; i++) {
    draw_bootstrap_subjects(data, set, draws[i].subjects);
    draws[i].starts.clear();
    draw_random_numbers(starts, draws[i].starts);
  }
}

// Samples of a batch run together: at most this many.
int sample_batch(int samples, int threads) { return std::min(samples, SAMPLES_PER_THREAD * threads); }

// Runs samples 0..B-1 a batch at a time: draws the batch's input in sample order (its subjects,
// then the random numbers of the starts of its fits: R restarts, and the first fit from a random
// start), fits the samples on the threads, each replaying its own numbers (fit(i, subjects,
// worker), i within the batch), then adds them up in sample order (add(i)).
template <class Fit, class Add>
void for_each_sample(const genotype_data& data, const estimate_set& set, const em_settings& settings, int B,
                     int R, int threads, Fit fit, Add add) {
  const std::size_t starts = static_cast<std::size_t>(set.haplotype_count) *
                             (static_cast<std::size_t>(R) + (settings.initialize == 2 ? 1 : 0));
  const int batch = sample_batch(B, threads);
  std::vector<sample_draw> draws(static_cast<std::size_t>(batch));
  progress_meter progress("bootstrap samples", B);
  for (int first = 0; first < B; first += batch) {
    const int size = std::min(batch, B - first);
    draw_samples(data, set, starts, draws, size);
    parallel_for(size, threads, [&](int i, int w) {
      random_replay replay(draws[i].starts);
      fit(i, draws[i].subjects, w);
    });
    for (int i = 0; i < size; i++) add(i);
    progress.update(first + size);
  }
}
}  // namespace

frequency_bootstrap bootstrap_frequencies(const genotype_data& data, const estimate_set& set,
                                          const em_settings& settings, int samples, int restarts, bool keep_samples) {
  const int B = samples;
  const int H = set.haplotype_count;
  const int R = restarts;
  frequency_bootstrap result;
  frequency_arrays arrays(H);
  const em_settings random_start = settings.with_start(2);
  // From the equilibrium start a sample starts from the allele frequencies the previous sample
  // left in the replicate: the samples then form one chain and run on one thread.
  const int threads = settings.initialize == 1 ? 1 : std::max(1, std::min(thread_count(), B));

  std::vector<std::unique_ptr<sample_worker>> workers(static_cast<std::size_t>(threads));
  for (std::unique_ptr<sample_worker>& worker : workers) {
    // The replicate starts from the allele frequencies the inference estimated; it owns its copy.
    worker = std::make_unique<sample_worker>(data, set, H);
    worker->sample->target_pattern = 0;
    worker->sample->target_mask = 0;
  }

  const int batch = sample_batch(B, threads);
  std::vector<std::vector<double>> kept(static_cast<std::size_t>(batch));
  std::vector<frequency_sample> lines(static_cast<std::size_t>(batch));
  for_each_sample(
      data, set, settings, B, R, threads,
      [&](int i, const std::vector<int>& subjects, int w) {
        sample_worker& worker = *workers[w];
        estimate_set& sample = *worker.sample;
        frequency_arrays& work = worker.arrays;
        bootstrap_sample_of(subjects, data, worker.replicate, set, sample);
        frequency_fit fit = fit_frequencies(sample, settings, work.kept, work);
        frequency_fit last = fit;
        // Computed once from the first run of the sample.
        restart_rule rule(fit.LRC, settings.restart_tolerance(fit.LRC));
        for (int done = 0; done < R; done++) {
          const int r = done + 1;
          last = fit_frequencies(sample, random_start, work.new_step, work);
          if (rule.offer(last.LRC, r)) std::swap(work.new_step, work.kept);
        }
        lines[i] = {last.noLD_likelihood, last.likelihood, rule.best};
        kept[i] = work.kept;
      },
      [&](int i) {
        if (keep_samples) result.sample.push_back(lines[i]);
        arrays.add(kept[i], H);
      });

  summarise_frequencies(arrays, H, B, result);
  return result;
}

association_bootstrap bootstrap_association(const trait_model& model, const genotype_data& data, estimate_set& set,
                                            const em_settings& settings, int samples, int restarts,
                                            double significance_level, bool keep_samples) {
  const int B = samples;
  const int H = set.haplotype_count;
  const int P = model.kept_parameter_count;
  const int R = restarts;
  const double C = 2.0 * std::log(10.0);  // turns a log10 likelihood ratio into 2 ln(L1 / L0)
  association_bootstrap result;
  frequency_arrays arrays(H);
  const em_settings random_start = settings.with_start(2);
  const int threads = std::max(1, std::min(thread_count(), B));

  // Every thread applies the models to class entries of its own.
  std::vector<std::unique_ptr<sample_worker>> workers(static_cast<std::size_t>(threads));
  for (std::unique_ptr<sample_worker>& worker : workers) {
    worker = std::make_unique<sample_worker>(data, set, H);
    copy_table(worker->classes, set.diplotype_class, "Diplotype class array for possible haplotype");
  }

  // What one sample hands back for the sums, made in sample order.
  struct sample_result {
    std::vector<double> frequency;
    double parameter[MAX_MODEL_PARAMETERS] = {};
    double statistic = 0.0;
    double p_value = 0.0;
    association_sample line;
  };

  const int batch = sample_batch(B, threads);
  std::vector<sample_result> done_samples(static_cast<std::size_t>(batch));

  double parameter_sum[MAX_MODEL_PARAMETERS] = {};
  double parameter_square_sum[MAX_MODEL_PARAMETERS] = {};
  double statistic_sum = 0.0;
  double statistic_square_sum = 0.0;
  int not_rejecting = 0;

  for_each_sample(
      data, set, settings, B, R, threads,
      [&](int i, const std::vector<int>& subjects, int w) {
        sample_worker& worker = *workers[w];
        estimate_set& sample = *worker.sample;
        genotype_data& replicate = worker.replicate;
        frequency_arrays& work = worker.arrays;
        sample_result& out = done_samples[i];
        bootstrap_sample_of(subjects, data, replicate, set, sample);
        worker.own_classes(set);

        // Both hypotheses start from the same frequencies.
        Init_frequency(sample, work.kept, settings.initialize);
        work.no_association = work.kept;
        trait_inheritance_model(sample, sample.model);
        double last_alternative = model.EM(sample, settings, replicate, work.old_step, work.kept, work.work, nullptr);
        double kept[MAX_MODEL_PARAMETERS];
        model.keep_parameters(sample, kept);
        no_association_model(sample);
        double last_null = model.EM(sample, settings, replicate, work.old_step, work.no_association, work.work, nullptr);
        double LRC = last_alternative - last_null;

        if (R > 0) {
          // Computed once from the first pair of the sample, like the analysis of the real data.
          const double tol = settings.restart_tolerance(LRC);
          restart_rule alternative(last_alternative, tol);
          restart_rule null(last_null, tol);
          for (int done = 0; done < R; done++) {
            const int r = done + 1;
            // One random start serves both hypotheses of a restart.
            Init_frequency(sample, work.new_step, 2);
            work.no_association = work.new_step;
            trait_inheritance_model(sample, sample.model);
            last_alternative =
                model.EM(sample, random_start, replicate, work.old_step, work.new_step, work.work, nullptr);
            double restart[MAX_MODEL_PARAMETERS];
            model.keep_parameters(sample, restart);
            no_association_model(sample);
            last_null = model.EM(sample, random_start, replicate, work.old_step, work.no_association, work.work, nullptr);
            if (alternative.offer(last_alternative, r)) {
              std::swap(work.new_step, work.kept);
              for (int k = 0; k < P; k++) kept[k] = restart[k];
            }
            null.offer(last_null, r);
          }
          LRC = alternative.best - null.best;
        }

        double T = C * LRC;
        if (!(T > 0.0)) T = 0.0;
        // Each sample is a one-degree test, whatever the mode.
        out.p_value = calc_p_value_by_chi_square(1, T);
        out.statistic = T;
        out.frequency = work.kept;
        for (int k = 0; k < P; k++) out.parameter[k] = kept[k];
        out.line.null_likelihood = last_null;
        out.line.likelihood = last_alternative;
        out.line.LRC = LRC;
        for (int k = 0; k < P; k++) out.line.parameter[k] = kept[k];
        out.line.statistic = T;
        out.line.p_value = out.p_value;
      },
      [&](int i) {
        const sample_result& one = done_samples[i];
        if (one.p_value >= significance_level) not_rejecting++;
        if (keep_samples) result.sample.push_back(one.line);
        arrays.add(one.frequency, H);
        for (int k = 0; k < P; k++) {
          parameter_sum[k] += one.parameter[k];
          parameter_square_sum[k] += one.parameter[k] * one.parameter[k];
        }
        statistic_sum += one.statistic;
        statistic_square_sum += one.statistic * one.statistic;
      });

  summarise_frequencies(arrays, H, B, result.frequencies);
  for (int k = 0; k < P; k++) {
    result.error[k] = bootstrap_standard_error(parameter_sum[k], parameter_square_sum[k], B);
    result.average[k] = parameter_sum[k] / B;
  }
  result.statistic_error = bootstrap_standard_error(statistic_sum, statistic_square_sum, B);
  result.statistic_mean = statistic_sum / B;
  const double M = result.statistic_mean;
  const long long df = model.summary_df_of_mode ? set.association_df : 1;
  result.p_mean = calc_p_value_by_chi_square(df, M);
  result.lower = result.upper = result.p_lower = result.p_upper = std::numeric_limits<double>::quiet_NaN();
  if (!std::isnan(result.statistic_error)) {
    result.lower = M - result.statistic_error;
    if (!(result.lower > 0.0)) result.lower = 0.0;
    result.upper = M + result.statistic_error;
    result.p_lower = calc_p_value_by_chi_square(df, result.lower);
    result.p_upper = calc_p_value_by_chi_square(df, result.upper);
  }
  result.type_II_error = static_cast<double>(not_rejecting) / B;

  return result;
}
