// Timing of the htSNP subset search (omit_redundant_locus) on hard candidate lists, and of the
// whole htSNP selection and haplotype set formation on 32 common haplotypes over 32 loci.
//
// The plain recursion visits every set of candidates that can be dropped; with 32 common
// haplotypes over 32 loci almost every subset of 12 or more loci still tells them apart, so it
// would visit about 2^32 sets. It is timed here only on shorter lists, to show the growth.
//
// Usage: haplotrait_htsnp_bench [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/htsnp.h"
#include "haplotype_set/haplotype_set.h"
#include "numeric/random.h"

namespace {
using allele_table = unsigned char[MAX_COMMON_HAPLOTYPES][MAX_LOCI];

// The plain recursion over drop sets, with the words of the haplotypes packed into integers.
int plain_omit(int U, const allele_table& allele, unsigned char* c, int k, int s) {
  int best = k;
  unsigned char remembered[MAX_LOCI];
  bool has_remembered = false;
  if (k <= s) return k;
  for (int d = s; d < k; d++) {
    unsigned char shorter[MAX_LOCI];
    int n = 0;
    for (int q = 0; q < k; q++) {
      if (q != d) shorter[n++] = c[q];
    }
    std::uint32_t word[MAX_COMMON_HAPLOTYPES];
    for (int h = 0; h < U; h++) {
      std::uint32_t w = 0;
      for (int q = 0; q < n; q++) w = (w << 1) | allele[h][shorter[q]];
      word[h] = w;
    }
    std::sort(word, word + U);
    if (U == 1 || std::adjacent_find(word, word + U) == word + U) {
      int r = plain_omit(U, allele, shorter, k - 1, d);
      if (r < best) {
        best = r;
        std::memcpy(remembered, shorter, static_cast<std::size_t>(r));
        has_remembered = true;
      }
    }
  }
  if (has_remembered) std::memcpy(c, remembered, static_cast<std::size_t>(best));
  return best;
}

struct scenario {
  std::string name;
  int U = 0;
  int L = 0;
  allele_table allele = {};
};

scenario random_alleles(int U, int L, double minor) {
  scenario sc{"random alleles p=" + std::to_string(minor).substr(0, 4) + " U=" + std::to_string(U), U, L};
  for (int s = 0; s < U; s++) {
    for (int j = 0; j < L; j++) sc.allele[s][j] = random_number() < minor ? 1 : 0;
  }
  return sc;
}

// Haplotype s is the 5-bit number s; locus j the parity of the bits of j + 1 (all 31 linear
// patterns) and the last locus one extra pattern. Any 5 independent loci suffice.
scenario parity() {
  scenario sc{"parity patterns U=32", 32, 32};
  for (int s = 0; s < 32; s++) {
    for (int j = 0; j < 31; j++) sc.allele[s][j] = static_cast<unsigned char>(__builtin_popcount(s & (j + 1)) & 1);
    sc.allele[s][31] = (s & 3) == 3 ? 1 : 0;
  }
  return sc;
}

// Haplotype s carries allele 1 at loci s - 1 and s (mod 32): every locus separates few pairs,
// so the smallest subsets are large and the bound from class sizes is weak.
scenario cycle() {
  scenario sc{"cycle patterns U=32", 32, 32};
  for (int s = 0; s < 32; s++) {
    sc.allele[s][s] = 1;
    sc.allele[s][(s + 31) % 32] = 1;
  }
  return sc;
}

// Every locus carries allele 1 on `weight` haplotypes drawn at random (drawn again until the
// haplotypes are distinct): each locus separates few pairs, the hardest shape found so far.
scenario sparse(int U, int weight) {
  scenario sc{"sparse w=" + std::to_string(weight) + " U=" + std::to_string(U), U, 32};
  for (;;) {
    std::memset(sc.allele, 0, sizeof sc.allele);
    for (int j = 0; j < 32; j++) {
      for (int c = 0; c < weight;) {
        const int s = std::min(U - 1, static_cast<int>(random_number() * U));
        if (sc.allele[s][j] == 0) {
          sc.allele[s][j] = 1;
          c++;
        }
      }
    }
    std::vector<std::uint32_t> codes;
    for (int s = 0; s < U; s++) {
      std::uint32_t code = 0;
      for (int j = 0; j < 32; j++) code = (code << 1) | sc.allele[s][j];
      codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end());
    if (std::adjacent_find(codes.begin(), codes.end()) == codes.end()) return sc;
  }
}

// A tree of 17 haplotypes joined at random, as without recombination; each locus is a clade
// (the 31 clades that are not complements of each other, in random order).
scenario phylogeny() {
  const int U = 17;
  scenario sc{"random tree U=17", U, 32};
  std::vector<std::uint32_t> clades;
  std::vector<std::uint32_t> active;
  for (int s = 0; s < U; s++) active.push_back(1U << s);
  while (active.size() > 1) {
    const int a = static_cast<int>(random_number() * active.size());
    const std::uint32_t first = active[a];
    active.erase(active.begin() + a);
    const int b = static_cast<int>(random_number() * active.size());
    const std::uint32_t second = active[b];
    active.erase(active.begin() + b);
    const std::uint32_t joined = first | second;
    clades.push_back(first);
    clades.push_back(second);
    active.push_back(joined);
  }
  std::vector<std::uint32_t> loci;
  for (std::uint32_t c : clades) {
    const std::uint32_t complement = ~c & ((1U << U) - 1U);
    if (complement == 0) continue;
    if (std::find(loci.begin(), loci.end(), c) == loci.end() &&
        std::find(loci.begin(), loci.end(), complement) == loci.end()) {
      loci.push_back(c);
    }
  }
  for (std::size_t j = loci.size(); j > 1; j--) std::swap(loci[j - 1], loci[static_cast<std::size_t>(random_number() * j)]);
  loci.resize(std::min<std::size_t>(loci.size(), 32));
  sc.L = static_cast<int>(loci.size());
  for (int s = 0; s < U; s++) {
    for (int j = 0; j < sc.L; j++) sc.allele[s][j] = (loci[j] >> s & 1U) != 0 ? 1 : 0;
  }
  return sc;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void time_search(const scenario& sc, int k, bool with_plain, int repeats) {
  estimate_set set;
  set.nonzero_count = sc.U;
  set.locus_count = sc.L;
  unsigned char list[MAX_LOCI];
  int kept = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; r++) {
    for (int q = 0; q < k; q++) list[q] = static_cast<unsigned char>(q);
    kept = omit_redundant_locus(set, sc.allele, list, k, 0);
  }
  const double fast = seconds_since(start) / repeats;
  std::printf("%-28s k=%2d  kept %2d  search %10.6f s", sc.name.c_str(), k, kept, fast);
  if (with_plain) {
    unsigned char plain_list[MAX_LOCI];
    for (int q = 0; q < k; q++) plain_list[q] = static_cast<unsigned char>(q);
    start = std::chrono::steady_clock::now();
    const int plain_kept = plain_omit(sc.U, sc.allele, plain_list, k, 0);
    const double plain = seconds_since(start);
    const bool same = plain_kept == kept && std::equal(list, list + kept, plain_list);
    std::printf("  plain recursion %10.6f s%s", plain, same ? "" : "  RESULTS DIFFER");
  }
  std::printf("\n");
}

// The whole selection and the group table, as a run with htSNP and test_of_haplotype_set does it.
void time_haplotype_sets(const scenario& sc, int repeats) {
  genotype_data data;
  data.locus_count = sc.L;
  data.locus.resize(static_cast<std::size_t>(sc.L));
  estimate_set set;
  set.locus_count = sc.L;
  for (int j = 0; j < sc.L; j++) {
    data.locus[j].allele_name[0] = "A";
    data.locus[j].allele_name[1] = "G";
    data.locus[j].allele_count = 2;
    data.locus[j].major_allele_frequency = 0.5 + 0.45 * random_number();
    set.locus.push_back(j);
  }
  for (int s = 0; s < sc.U; s++) {
    std::uint32_t code = 0;
    for (int j = 0; j < sc.L; j++) code = (code << 1) | sc.allele[s][j];
    set.haplotype.push_back(code);
    set.frequency.push_back(1.0 / sc.U);
    set.order.push_back(s);
  }
  set.nonzero_count = sc.U;
  option_data option;
  option.full_report = 0;
  haplotype_set haplotypes;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; r++) get_htSNP_loci(data, set, haplotypes, option);
  const double selection = seconds_since(start) / repeats;
  std::printf("%-28s htSNPs %2d  get_htSNP_loci %10.6f s", sc.name.c_str(), haplotypes.htsnp_count, selection);
  // Beyond about 16 htSNPs the groups number in the hundreds of thousands (and each would get
  // its own association test), so the group table is timed only up to there.
  if (haplotypes.htsnp_count <= 16) {
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++) find_set_of_haplotype_set(data, set, haplotypes);
    std::printf("  groups %5d  find_set_of_haplotype_set %10.6f s", haplotypes.group_count,
                seconds_since(start) / repeats);
  }
  std::printf("\n");
}
}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  set_random_seed(4711);
  std::vector<scenario> scenarios = {random_alleles(32, 32, 0.5), random_alleles(12, 32, 0.5),
                                     random_alleles(32, 32, 0.2), parity(), cycle(), sparse(32, 4), sparse(20, 2), phylogeny()};

  std::printf("Growth of the plain recursion against the pruned search\n");
  for (int k : {12, 16, 18, 20}) time_search(scenarios[0], k, true, repeats);
  for (int k : {16, 20}) time_search(scenarios[1], k, true, repeats);

  std::printf("\nPruned search on full candidate lists\n");
  for (const scenario& sc : scenarios) time_search(sc, sc.L, false, repeats);
  std::printf("\nRandom and sparse lists of 32 candidates\n");
  double worst = 0;
  for (int t = 0; t < 40; t++) {
    scenario sc = t % 2 == 0 ? random_alleles(32, 32, 0.1 + 0.4 * random_number()) : sparse(32, 3 + t % 3);
    estimate_set set;
    set.nonzero_count = sc.U;
    set.locus_count = sc.L;
    unsigned char list[MAX_LOCI];
    for (int q = 0; q < 32; q++) list[q] = static_cast<unsigned char>(q);
    auto start = std::chrono::steady_clock::now();
    omit_redundant_locus(set, sc.allele, list, 32, 0);
    worst = std::max(worst, seconds_since(start));
  }
  std::printf("slowest of 40: %10.6f s\n", worst);

  std::printf("\nhtSNP selection and haplotype sets\n");
  for (const scenario& sc : scenarios) time_haplotype_sets(sc, repeats);
  return 0;
}
