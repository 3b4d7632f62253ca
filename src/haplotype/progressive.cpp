// Progressive EM: candidates over many loci from batches of loci added in turn.
#include "haplotype/progressive.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <tuple>

#include "core/handler.h"
#include "haplotype/combination.h"
#include "haplotype/em.h"

namespace {
// Convergence of the EM of each batch (log10 likelihood); the EM over the candidates at the end
// uses the run's criterion.
constexpr double kBatchCriterion = 1e-3;

// The pairs kept after a batch: for every genotype of the batch, its pairs whose two haplotypes
// were kept, as codes over the loci of the batch and those before it.
struct kept_table {
  int locus_count = 0;
  std::vector<haplotype_pair> pairs;
  std::vector<std::size_t> start;  // genotype i's pairs are pairs[start[i]] to pairs[start[i + 1] - 1]
  std::vector<int> of_full;        // per packed genotype of the whole set, its genotype of the batch
  std::vector<std::uint32_t> code; // the kept haplotypes in ascending order
  std::vector<double> frequency;   // and their estimated frequencies
};

// The genotypes of the whole set seen over their first `loci` loci, with equal ones merged (the
// phenotype plays no part in the frequencies): the merged genotypes in the order of their first
// subject's genotype, and per packed genotype of the set its merged one.
std::vector<packed_genotype> merged_genotypes(const estimate_set& set, int loci, std::vector<int>& of_full) {
  const int shift = set.locus_count - loci;
  auto project = [&](int g) {
    const packed_genotype& x = set.genotype[g];
    // A shift by 32 (no locus yet) is not defined for a 32-bit word.
    auto cut = [&](std::uint32_t w) { return shift >= 32 ? 0U : w >> shift; };
    return std::make_tuple(cut(x.low_alleles), cut(x.high_alleles), cut(x.missing_mask), cut(x.double_missing_mask));
  };
  const int G = set.genotype_count;
  std::vector<int> order(static_cast<std::size_t>(G));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return project(a) < project(b); });
  std::vector<packed_genotype> merged;
  of_full.assign(static_cast<std::size_t>(G), -1);
  for (int r = 0; r < G; r++) {
    const int g = order[r];
    if (r == 0 || project(g) != project(order[r - 1])) {
      packed_genotype entry;
      std::tie(entry.low_alleles, entry.high_alleles, entry.missing_mask, entry.double_missing_mask) = project(g);
      entry.subject_count = 0.0;
      merged.push_back(entry);
    }
    of_full[g] = static_cast<int>(merged.size()) - 1;
    merged.back().subject_count += set.genotype[g].subject_count;
  }
  return merged;
}

// The completions of a genotype's last `d` loci: for each, the loci homozygous for allele 1 and
// the heterozygous ones.
struct completion {
  std::uint32_t base;
  std::uint32_t het;
};

std::vector<completion> completions_of_last(const packed_genotype& genotype, int d) {
  std::vector<completion> list;
  const std::uint32_t mask = d >= 32 ? ~0U : (1U << d) - 1U;
  packed_genotype part;
  part.low_alleles = genotype.low_alleles & mask;
  part.high_alleles = genotype.high_alleles & mask;
  part.missing_mask = genotype.missing_mask & mask;
  part.double_missing_mask = genotype.double_missing_mask & mask;
  part.diplotype_count = 0;
  std::uint32_t locus_bit[MAX_LOCI];
  int odometer[MAX_LOCI];
  for (int b = 0; b < d; b++) locus_bit[b] = 1U << b;
  std::uint32_t low = 0, het = 0;
  while (set_genotype(part, d, locus_bit, odometer, d, &low, &het) != 0) {
    list.push_back({low & ~het, het});
    part.diplotype_count++;
  }
  return list;
}

// Pairs that a kept pair (a, b) becomes over one completion: every phase of the new heterozygous
// loci, or half of them when a == b (the other half are the same pairs again).
long long extension_count(bool same, std::uint32_t het) {
  const int k = std::popcount(het);
  if (!same) return 1LL << k;
  return k == 0 ? 1 : 1LL << (k - 1);
}

// Fills `table` with the pairs of every genotype extended from the kept pairs of its genotype in
// the batch before (its `parent`) by the last d loci, and points the genotypes at them.
void extend_pairs(std::vector<packed_genotype>& genotypes, const std::vector<int>& parent, const kept_table& kept,
                  int d, int locus_count, std::vector<haplotype_pair>& table, int& total, int& largest) {
  // Counted first: a table beyond the memory available stops the run before it is built.
  std::vector<std::vector<completion>> completions(genotypes.size());
  double pairs = 0.0;
  std::vector<long long> count(genotypes.size(), 0);
  for (std::size_t i = 0; i < genotypes.size(); i++) {
    completions[i] = completions_of_last(genotypes[i], d);
    const int p = parent[i];
    for (std::size_t k = kept.start[p]; k < kept.start[p + 1]; k++) {
      const bool same = kept.pairs[k].first == kept.pairs[k].second;
      for (const completion& c : completions[i]) count[i] += extension_count(same, c.het);
    }
    pairs += static_cast<double>(count[i]);
  }
  problem_size size;
  size.pairs = pairs;
  size.least_haplotypes = 1.0;
  size.estimated_haplotypes = std::min(2.0 * pairs, std::ldexp(1.0, locus_count));
  size.listed_members = 2.0 * pairs;
  check_problem_size(size);

  mem_alloc(table, static_cast<std::size_t>(pairs), "Haplotype combination table");
  haplotype_pair* out = table.data();
  largest = 0;
  for (std::size_t i = 0; i < genotypes.size(); i++) {
    packed_genotype& genotype = genotypes[i];
    genotype.diplotypes = out;
    genotype.diplotype_count = static_cast<int>(count[i]);
    genotype.member_haplotypes = nullptr;
    genotype.member_count = 0;
    genotype.layout = PAIRS_UNKNOWN;
    largest = std::max(largest, genotype.diplotype_count);
    const int p = parent[i];
    for (std::size_t k = kept.start[p]; k < kept.start[p + 1]; k++) {
      const std::uint32_t a = d >= 32 ? 0U : kept.pairs[k].first << d;
      const std::uint32_t b = d >= 32 ? 0U : kept.pairs[k].second << d;
      const bool same = a == b;
      for (const completion& c : completions[i]) {
        // The phases of the new loci: x runs through the subsets of the heterozygous loci (for a
        // pair of equal haplotypes, those without the highest one), the second haplotype getting
        // the other allele wherever the first gets x.
        const std::uint32_t varied = same && c.het != 0 ? c.het & ~std::bit_floor(c.het) : c.het;
        std::uint32_t x = 0;
        do {
          *out++ = {a | c.base | x, b | c.base | (x ^ c.het)};
          x = (x - varied) & varied;
        } while (x != 0);
      }
    }
  }
  total = static_cast<int>(pairs);
}

// The start of a batch's EM: each haplotype's part over the loci before at its estimated
// frequency, times the allele frequencies of the new loci, scaled to sum to 1.
void extended_start(const estimate_set& stage, const kept_table& kept, const std::vector<double>& allele_frequency,
                    int first_new, int d, std::vector<double>& start) {
  const int H = stage.haplotype_count;
  mem_alloc(start, static_cast<std::size_t>(H), "Frequency array for new step");
  double sum = 0.0;
  for (int h = 0; h < H; h++) {
    const std::uint32_t code = stage.haplotype[h];
    const std::uint32_t old = d >= 32 ? 0U : code >> d;
    const auto found = std::lower_bound(kept.code.begin(), kept.code.end(), old);
    double f = found != kept.code.end() && *found == old ? kept.frequency[found - kept.code.begin()] : 0.0;
    for (int j = 0; j < d; j++) {
      const double p = allele_frequency[first_new + j];
      f *= (code >> (d - 1 - j)) & 1U ? 1.0 - p : p;
    }
    start[h] = f;
    sum += f;
  }
  if (sum > 0.0) {
    for (double& f : start) f /= sum;
  } else {
    for (double& f : start) f = 1.0 / H;
  }
}

// The pairs of the batch whose two haplotypes are kept: those of frequency at least `trim`, and
// the two of every genotype's most probable pair.
void keep_frequent(const estimate_set& stage, const std::vector<double>& frequency, double trim,
                   std::vector<int> of_full, kept_table& kept) {
  const int H = stage.haplotype_count;
  std::vector<std::uint8_t> keep(static_cast<std::size_t>(H), 0);
  for (int h = 0; h < H; h++) keep[h] = frequency[h] >= trim ? 1 : 0;
  {
    // The partners of the frequent haplotypes in every genotype are kept too: the EM over these
    // loci may have explained a genotype by other pairs, which more loci can make improbable,
    // and a rare haplotype is most often the partner of a common one.
    const std::vector<std::uint8_t> frequent = keep;
    for (int g = 0; g < stage.genotype_count; g++) {
      const packed_genotype& genotype = stage.genotype[g];
      for (int p = 0; p < genotype.diplotype_count; p++) {
        const haplotype_pair pair = genotype.diplotypes[p];
        if (frequent[pair.first]) keep[pair.second] = 1;
        if (frequent[pair.second]) keep[pair.first] = 1;
      }
    }
  }
  for (int g = 0; g < stage.genotype_count; g++) {
    const packed_genotype& genotype = stage.genotype[g];
    int best = 0;
    double best_product = -1.0;
    for (int p = 0; p < genotype.diplotype_count; p++) {
      const double product = frequency[genotype.diplotypes[p].first] * frequency[genotype.diplotypes[p].second];
      if (product > best_product) {
        best_product = product;
        best = p;
      }
    }
    keep[genotype.diplotypes[best].first] = 1;
    keep[genotype.diplotypes[best].second] = 1;
  }
  kept.locus_count = stage.locus_count;
  kept.pairs.clear();
  kept.start.assign(static_cast<std::size_t>(stage.genotype_count) + 1, 0);
  for (int g = 0; g < stage.genotype_count; g++) {
    const packed_genotype& genotype = stage.genotype[g];
    for (int p = 0; p < genotype.diplotype_count; p++) {
      const haplotype_pair pair = genotype.diplotypes[p];
      if (keep[pair.first] && keep[pair.second]) {
        kept.pairs.push_back({stage.haplotype[pair.first], stage.haplotype[pair.second]});
      }
    }
    kept.start[g + 1] = kept.pairs.size();
  }
  kept.of_full = std::move(of_full);
  kept.code.clear();
  kept.frequency.clear();
  for (int h = 0; h < H; h++) {
    if (!keep[h]) continue;
    kept.code.push_back(stage.haplotype[h]);
    kept.frequency.push_back(frequency[h]);
  }
}
}  // namespace

std::vector<progressive_stage> progressive_candidates(estimate_set& set, const em_settings& settings,
                                                      const progressive_settings& progressive) {
  const int L = set.locus_count;
  const int batch = std::max(1, progressive.batch);
  std::vector<progressive_stage> stages;

  // Before the first batch: no locus, one genotype, the one pair of empty haplotypes.
  kept_table kept;
  kept.pairs = {{0U, 0U}};
  kept.start = {0, 1};
  kept.of_full.assign(static_cast<std::size_t>(set.genotype_count), 0);
  kept.code = {0U};
  kept.frequency = {1.0};

  std::vector<double> old_frequency, new_frequency, work;
  for (int loci = std::min(batch, L); kept.locus_count < L; loci = std::min(loci + batch, L)) {
    const int d = loci - kept.locus_count;
    estimate_set stage;
    stage.locus_count = loci;
    std::vector<int> of_full;
    stage.genotype = merged_genotypes(set, loci, of_full);
    stage.genotype_count = static_cast<int>(stage.genotype.size());
    stage.inverse_subjects = set.inverse_subjects;
    stage.inverse_phenotyped = set.inverse_phenotyped;
    stage.effective_subject_count = set.effective_subject_count;
    std::vector<int> parent(stage.genotype.size(), 0);
    for (int g = 0; g < set.genotype_count; g++) parent[of_full[g]] = kept.of_full[g];
    extend_pairs(stage.genotype, parent, kept, d, loci, stage.combination, stage.diplotype_total,
                 stage.max_diplotypes);
    all_haplotype(stage);

    extended_start(stage, kept, set.allele_frequency, kept.locus_count, d, new_frequency);
    // The candidates depend on which haplotypes the EM keeps, not on the last digits of their
    // frequencies: a batch's EM stops at a change of kBatchCriterion in log10 likelihood (or
    // the run's own criterion when that is looser), in a tenth of the iterations.
    em_settings batch_settings = settings;
    batch_settings.eps = std::max(settings.eps, kBatchCriterion);
    const double likelihood = EM_iteration_from_start(stage, batch_settings, old_frequency, new_frequency, work);

    progressive_stage record;
    record.locus_count = loci;
    record.genotype_count = stage.genotype_count;
    record.pair_count = stage.diplotype_total;
    record.haplotype_count = stage.haplotype_count;
    record.likelihood = likelihood;
    keep_frequent(stage, new_frequency, progressive.trim, std::move(of_full), kept);
    record.kept_count = static_cast<int>(kept.code.size());
    stages.push_back(record);
  }

  // The set's own genotypes (phenotypes apart) get the pairs kept after the last batch.
  extend_pairs(set.genotype, kept.of_full, kept, 0, L, set.combination, set.diplotype_total, set.max_diplotypes);
  set.genotype_haplotype.clear();
  all_haplotype(set);
  set.trimmed_pairs = true;
  return stages;
}
