// Permutation tests: the phenotypes (or trait values) of the subjects used are shuffled among
// them, which breaks any association with the haplotypes while keeping the genotypes and the
// phenotype distribution, and the whole association analysis is repeated on each shuffle. The
// p-value is the share of shuffles whose statistic reaches the observed one.
//
// Each shuffle is packed again, because a packed genotype carries its phenotype code. The
// genotypes themselves never change, so the diplotype lists and possible haplotypes of the
// analysed set serve every shuffle (see permutation_problem); the shuffled set and its work
// arrays are made once per test, and a shuffle allocates nothing.
#include "resampling/permutation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "haplotype/em.h"
#include "haplotype/restart.h"
#include "model/trait.h"
#include "numeric/random.h"
#include "resampling/bootstrap.h"
#include "core/handler.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "core/util.h"

namespace {
// The chi-square statistic of an LRC, up to the constant factor 2 ln 10: 0 for an LRC below 0 or
// not a number.
double chi_square_statistic(double LRC) { return LRC > 0.0 ? LRC : 0.0; }

}  // namespace

namespace {
// What one thread needs to fit shuffles: its own shuffled problem and EM arrays.
struct shuffle_worker {
  permutation_problem problem;
  std::vector<double> old_step, new_step, no_association, work;
  // Heap space between this worker's arrays and those of the worker made before it: the EM
  // writes its arrays on every pass, and two threads writing into one cache line slow each other
  // down (a third more processor time on two threads for the QTL shuffles without it).
  std::vector<char> spacing;
};

// The LRC of one shuffle, its random numbers (keys, then starts) coming from the replay of the
// calling thread.
double fit_shuffle(const trait_model& model, const estimate_set& set, const em_settings& settings,
                   const em_settings& random_start, int restarts, shuffle_worker& worker) {
  permutation_problem& problem = worker.problem;
  estimate_set& shuffle = *problem.set;
  genotype_data& permuted = problem.permuted;
  std::vector<double>& old_step = worker.old_step;
  std::vector<double>& new_step = worker.new_step;
  std::vector<double>& no_association = worker.no_association;
  std::vector<double>& work = worker.work;

  shuffle_phenotypes(problem);
  rebuild_permuted_set(problem, set);

  // Both hypotheses start from the same frequencies.
  Init_frequency(set, new_step, settings.initialize);
  no_association = new_step;
  trait_inheritance_model(shuffle, shuffle.model);
  const double L1 = model.EM(shuffle, settings, permuted, old_step, new_step, work, nullptr);
  no_association_model(shuffle);
  const double L0 = model.EM(shuffle, settings, permuted, old_step, no_association, work, nullptr);
  double LRC = L1 - L0;

  if (restarts > 0) {
    const double tol = settings.restart_tolerance(LRC);
    restart_rule alternative(L1, tol);
    restart_rule null(L0, tol);
    for (int done = 0; done < restarts; done++) {
      const int r = done + 1;
      // One random start serves both hypotheses; restarts contribute only their likelihoods.
      Init_frequency(set, new_step, 2);
      no_association = new_step;
      trait_inheritance_model(shuffle, shuffle.model);
      alternative.offer(model.EM(shuffle, random_start, permuted, old_step, new_step, work, nullptr), r);
      no_association_model(shuffle);
      null.offer(model.EM(shuffle, random_start, permuted, old_step, no_association, work, nullptr), r);
    }
    LRC = alternative.best - null.best;
  }
  return LRC;
}

// Shuffles are drawn, fitted and counted in batches of this many per thread: a batch ends when its
// slowest thread is done, so batches are long; their drawn numbers are one key per subject and the
// random starts.
constexpr int SHUFFLES_PER_THREAD = 256;

// Above this many shuffles the run says how many it starts and how long they should take.
constexpr int ANNOUNCED_SHUFFLES = 1000000;
}  // namespace

double permutation_test(const trait_model& model, const genotype_data& data, const estimate_set& set,
                        const em_settings& settings, int samples, int restarts, double observed_LRC) {
  const int P = samples;
  const int R = restarts;
  const int H = set.haplotype_count;
  const em_settings random_start = settings.with_start(2);
  const int threads = std::max(1, std::min(thread_count(), P));

  std::vector<std::unique_ptr<shuffle_worker>> workers(static_cast<std::size_t>(threads));
  for (std::unique_ptr<shuffle_worker>& worker : workers) {
    worker = std::make_unique<shuffle_worker>();
    worker->spacing.resize(WORKER_SPACING);
    prepare_permutation(data, set, model.moves_trait_value, worker->problem);
    mem_alloc(worker->old_step, static_cast<std::size_t>(H), "Frequency array for old step");
    mem_alloc(worker->new_step, static_cast<std::size_t>(H), "Frequency array for new step");
    mem_alloc(worker->no_association, static_cast<std::size_t>(H), "Frequency array for no association");
    mem_alloc(worker->work, static_cast<std::size_t>(H), "Frequency array for each subject");
  }

  // The random numbers of a shuffle: one key per subject used, the start of both hypotheses when
  // it is random, and the start of every restart. A batch of shuffles takes them from the stream in
  // shuffle order, is fitted on the threads, and is counted in shuffle order.
  const std::size_t used = static_cast<std::size_t>(set.effective_subject_count);
  const std::size_t numbers =
      used + static_cast<std::size_t>(H) * (static_cast<std::size_t>(R) + (settings.initialize == 2 ? 1 : 0));
  const int batch = std::min(P, SHUFFLES_PER_THREAD * threads);
  std::vector<std::vector<double>> drawn(static_cast<std::size_t>(batch));
  std::vector<double> LRC(static_cast<std::size_t>(batch));

  progress_meter progress("permutations", P);
  bool announced = P <= ANNOUNCED_SHUFFLES;
  int count = 0;
  for (int first = 0, size = 0; first < P; first += size) {
    // A test that will be announced starts with a short batch, to time it soon.
    size = std::min(announced ? batch : std::min(batch, 8 * threads), P - first);
    for (int i = 0; i < size; i++) {
      drawn[i].clear();
      draw_random_numbers(numbers, drawn[i]);
    }
    parallel_for(size, threads, [&](int i, int worker) {
      random_replay replay(drawn[i]);
      LRC[i] = fit_shuffle(model, set, settings, random_start, R, *workers[worker]);
    });
    // A shuffle counts when its statistic reaches the observed one. Ties count: they arise only
    // when shuffling cannot change the fit (every subject alike, a tested group holding every
    // haplotype), and leaving them out would report such data, which carry no association at
    // all, as significant with p = 0. The statistic of an LRC below 0 or not a number is 0.
    for (int i = 0; i < size; i++) {
      if (chi_square_statistic(LRC[i]) >= chi_square_statistic(observed_LRC)) count++;
    }
    const int done = first + size;
    progress.update(done);
    // A very long test says what it is in for once a first second of it is timed.
    if (!announced && (progress.elapsed() >= 1.0 || done >= P)) {
      announced = true;
      const double left = progress.elapsed() / done * (static_cast<double>(P) - done);
      report_error_line("%d permutations to run, about %s at the speed of the first %d", P,
                        progress_duration(left + progress.elapsed()).c_str(), done);
    }
  }

  for (std::unique_ptr<shuffle_worker>& worker : workers) free_estimate_set(worker->problem.set);
  return static_cast<double>(count) / P;
}

void prepare_permutation(const genotype_data& data, const estimate_set& set, bool moves_trait_value,
                         permutation_problem& problem) {
  const int used = set.effective_subject_count;
  problem.moves_trait_value = moves_trait_value;
  copy_genotype_header(data, problem.permuted, used);
  mem_alloc(problem.phenotype_pool, static_cast<std::size_t>(used), "Phenotype array for permutation");
  if (moves_trait_value) {
    mem_alloc(problem.value_pool, static_cast<std::size_t>(used), "Phenotype array for permutation");
  }
  mem_alloc(problem.source_entry, static_cast<std::size_t>(used), "Phenotype array for permutation");
  int unknown = 0;
  for (int s = 0, e = 0; s < data.subject_count; s++) {
    const subject_data& subject = data.subject[s];
    if (set.subject_entry[s] < 0) continue;
    problem.permuted.subject[e] = subject;
    problem.phenotype_pool[e] = subject.phenotype;
    if (moves_trait_value) problem.value_pool[e] = subject.QTL_value;
    problem.source_entry[e] = set.subject_entry[s];
    if (subject.phenotype < 0) unknown++;
    e++;
  }
  problem.permuted.subject_count = used;
  mem_alloc(problem.keys, static_cast<std::size_t>(used), "Array to randomize phenotype");
  mem_alloc(problem.index, static_cast<std::size_t>(used), "Index array for phenotype");

  // Analysed entries with equal genotypes (and different phenotype codes) share a genotype id.
  const int G = set.genotype_count;
  auto genotype_before = [&set](int a, int b) {
    const packed_genotype& x = set.genotype[a];
    const packed_genotype& y = set.genotype[b];
    if (x.low_alleles != y.low_alleles) return x.low_alleles < y.low_alleles;
    if (x.high_alleles != y.high_alleles) return x.high_alleles < y.high_alleles;
    if (x.missing_mask != y.missing_mask) return x.missing_mask < y.missing_mask;
    return x.double_missing_mask < y.double_missing_mask;
  };
  std::vector<int> sorted;
  mem_alloc(sorted, static_cast<std::size_t>(G), "Packed genotype structure table");
  for (int g = 0; g < G; g++) sorted[g] = g;
  std::stable_sort(sorted.begin(), sorted.end(), genotype_before);
  mem_alloc(problem.genotype_id, static_cast<std::size_t>(G), "Packed genotype structure table");
  problem.representative.clear();
  for (int r = 0; r < G; r++) {
    const int g = sorted[r];
    if (r == 0 || genotype_before(sorted[r - 1], g)) {
      mem_realloc(problem.representative, problem.representative.size() + 1, "Packed genotype structure table");
      problem.representative.back() = g;  // the smallest index of its group, the sort being stable
    }
    problem.genotype_id[g] = static_cast<int>(problem.representative.size()) - 1;
  }

  // Phenotype codes as small ids.
  problem.codes = problem.phenotype_pool;
  std::sort(problem.codes.begin(), problem.codes.end());
  problem.codes.erase(std::unique(problem.codes.begin(), problem.codes.end()), problem.codes.end());
  mem_alloc(problem.code_id, static_cast<std::size_t>(used), "Phenotype array for permutation");
  for (int e = 0; e < used; e++) {
    problem.code_id[e] = static_cast<int>(
        std::lower_bound(problem.codes.begin(), problem.codes.end(), problem.phenotype_pool[e]) -
        problem.codes.begin());
  }
  const std::size_t keys = problem.representative.size() * problem.codes.size();
  mem_alloc(problem.entry_of_key, keys, "Packed genotype structure table");
  for (int& entry : problem.entry_of_key) entry = -1;
  const std::size_t most_entries = std::min(keys, static_cast<std::size_t>(used));
  mem_alloc(problem.key_of_entry, most_entries, "Packed genotype structure table");
  mem_alloc(problem.entry_count, most_entries, "Packed genotype structure table");

  problem.set = alloc_estimate_set();
  estimate_set& shuffle = *problem.set;
  copy_estimate_set_fields(set, shuffle);
  mem_alloc(shuffle.genotype, most_entries, "Packed genotype structure table");
  mem_alloc(shuffle.diplotype_class, static_cast<std::size_t>(set.diplotype_total),
            "Diplotype class array for possible haplotype");
  // Shuffling moves the codes among the same subjects: the counts of the set stay.
  shuffle.effective_subject_count = used;
  shuffle.phenotype_unknown_count = unknown;
  mem_alloc(shuffle.subject_entry, static_cast<std::size_t>(used), "Packed genotype structure table");
  shuffle.inverse_subjects = 1.0 / used;
  shuffle.inverse_phenotyped = 1.0 / (used - unknown);
  mem_alloc(problem.is_target, shuffle.haplotype.size(), "Diplotype class array for possible haplotype");
  for (std::size_t h = 0; h < shuffle.haplotype.size(); h++) {
    problem.is_target[h] = (shuffle.target_mask & shuffle.haplotype[h]) == shuffle.target_pattern ? 1 : 0;
  }
}

void shuffle_phenotypes(permutation_problem& problem) {
  const int used = problem.permuted.subject_count;
  // Ordering the subjects by random keys gives a uniformly random permutation; the subject in
  // position e receives the pool entry at position e of that order. Unknown codes move too.
  for (int e = 0; e < used; e++) problem.keys[e] = random_number();
  hpsort_reverse_index_of_double_array(static_cast<unsigned int>(used), problem.keys.data(), problem.index.data());
  for (int e = 0; e < used; e++) {
    subject_data& subject = problem.permuted.subject[e];
    subject.phenotype = problem.phenotype_pool[problem.index[e]];
    if (problem.moves_trait_value) subject.QTL_value = problem.value_pool[problem.index[e]];
  }
}

void rebuild_permuted_set(permutation_problem& problem, const estimate_set& source) {
  estimate_set& shuffle = *problem.set;
  const int used = problem.permuted.subject_count;
  const int code_count = static_cast<int>(problem.codes.size());
  // Room for as many entries as a shuffle can make (within the storage made at the start).
  mem_realloc(shuffle.genotype, problem.key_of_entry.size(), "Packed genotype structure table");
  int entries = 0;
  for (int e = 0; e < used; e++) {
    const int genotype = problem.genotype_id[problem.source_entry[e]];
    const int code = problem.code_id[problem.index[e]];
    const int key = genotype * code_count + code;
    int entry = problem.entry_of_key[key];
    if (entry < 0) {
      entry = entries++;
      problem.entry_of_key[key] = entry;
      problem.key_of_entry[entry] = key;
      problem.entry_count[entry] = 0;
      packed_genotype& packed = shuffle.genotype[entry];
      packed = source.genotype[problem.representative[genotype]];
      packed.phenotype = problem.codes[code];
    }
    // Counted as integers and stored at the end, as packing does.
    problem.entry_count[entry]++;
    shuffle.subject_entry[e] = entry;
  }

  long long total = 0;
  int largest = 0;
  for (int entry = 0; entry < entries; entry++) {
    packed_genotype& packed = shuffle.genotype[entry];
    packed.subject_count = problem.entry_count[entry];
    problem.entry_of_key[problem.key_of_entry[entry]] = -1;
    total += packed.diplotype_count;
    largest = std::max(largest, packed.diplotype_count);
  }
  mem_realloc(shuffle.genotype, static_cast<std::size_t>(entries), "Packed genotype structure table");
  mem_realloc(shuffle.diplotype_class, static_cast<std::size_t>(total), "Diplotype class array for possible haplotype");
  shuffle.genotype_count = entries;
  shuffle.diplotype_total = static_cast<int>(total);
  shuffle.max_diplotypes = largest;

  // The class entries are the shuffled set's own; their target flags are those of the pairs.
  diplotype_class_entry* classes = shuffle.diplotype_class.data();
  const std::uint8_t* is_target = problem.is_target.data();
  for (int entry = 0; entry < entries; entry++) {
    packed_genotype& packed = shuffle.genotype[entry];
    packed.classes = classes;
    for (int p = 0; p < packed.diplotype_count; p++) {
      classes[p].first_is_target = is_target[packed.diplotypes[p].first];
      classes[p].second_is_target = is_target[packed.diplotypes[p].second];
    }
    classes += packed.diplotype_count;
  }
}
