// Genotype summary: duplicate names, major-allele coding, genotype and missing-data counts and
// per-locus polymorphism measures, kept in the records for the report that opens every run.
#include "input/polymeasure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <string>
#include <unordered_map>
#include <utility>

#include "numeric/chisq.h"
#include "core/handler.h"

namespace {
constexpr std::uint8_t MISSING_CODE = 2;

// Code 0 and code 1 trade places; the missing code stays.
std::uint8_t swap_code(std::uint8_t code) {
  if (code == 0) return 1;
  if (code == 1) return 0;
  return code;
}

// The more frequent allele becomes code 0; on equal totals the first-seen allele keeps it.
void order_alleles(genotype_data& data) {
  for (int l = 0; l < data.locus_count; l++) {
    locus_data& locus = data.locus[l];
    if (locus.allele_count == 1) locus.allele_name[1] = "   ";
    if (locus.allele_total[0] >= locus.allele_total[1]) continue;
    std::swap(locus.allele_total[0], locus.allele_total[1]);
    std::swap(locus.allele_name[0], locus.allele_name[1]);
    for (subject_data& subject : data.subject) {
      const std::uint8_t g = subject.genotype[l];
      subject.genotype[l] = static_cast<std::uint8_t>(swap_code(g & 0x0F) | (swap_code(g >> 4) << 4));
    }
  }
}

// What one genotype byte holds, worked out once for all 256 values: the byte with the smaller
// code in its low half, its genotype class (0, 1 or 2 copies of allele 1; 3 when an allele is
// missing) and its missing alleles.
struct genotype_byte_table {
  std::uint8_t ordered[256];
  std::uint8_t slot[256];
  std::uint8_t missing_alleles[256];
  genotype_byte_table() {
    for (int g = 0; g < 256; g++) {
      int low = g & 0x0F;
      int high = g >> 4;
      if (low > high) std::swap(low, high);
      ordered[g] = static_cast<std::uint8_t>(low | (high << 4));
      missing_alleles[g] = low == MISSING_CODE ? 2 : high == MISSING_CODE ? 1 : 0;
      slot[g] = static_cast<std::uint8_t>(missing_alleles[g] > 0 ? 3 : std::min(low + high, 3));
    }
  }
};

// Sixteen genotype bytes side by side (the compiler's vector extension: SSE2 on x86-64, plain
// code elsewhere). A comparison gives 0xFF in the lanes where it holds.
typedef std::uint8_t byte_lanes __attribute__((vector_size(16)));
constexpr std::size_t LANES = 16;

inline byte_lanes load_lanes(const std::uint8_t* p) {
  byte_lanes v;
  std::memcpy(&v, p, LANES);
  return v;
}

inline unsigned lane_sum(byte_lanes v) {
  unsigned sum = 0;
  for (std::size_t k = 0; k < LANES; k++) sum += v[k];
  return sum;
}

// Whether a genotype byte is one the readers write after ordering: 0/0, 0/1, 1/1, 0/*, 1/* or */*
// with the smaller code in the low half.
inline bool ordered_byte(unsigned g) {
  return g == 0x00 || g == 0x10 || g == 0x11 || g == 0x20 || g == 0x21 || g == 0x22;
}

bool ordered_row(const std::uint8_t* genotype, std::size_t M) {
  const std::size_t whole = M / LANES * LANES;
  byte_lanes bad = {};
  for (std::size_t l = 0; l < whole; l += LANES) {
    const byte_lanes g = load_lanes(genotype + l);
    const byte_lanes known = (byte_lanes)((g == 0x00) | (g == 0x10) | (g == 0x11) | (g == 0x20) | (g == 0x21) | (g == 0x22));
    bad |= ~known;
  }
  if (lane_sum(bad) != 0) return false;
  for (std::size_t l = whole; l < M; l++)
    if (!ordered_byte(genotype[l])) return false;
  return true;
}

// Adds one ordered row to byte counters of 0/0, 0/1 and 1/1 per locus (emptied by the caller
// before they overflow) and gives its missing loci and missing alleles.
void count_ordered_row(const std::uint8_t* genotype, std::size_t M, std::uint8_t* hom0, std::uint8_t* het,
                       std::uint8_t* hom1, int& missing_loci, int& missing_alleles) {
  const std::size_t whole = M / LANES * LANES;
  int loci = 0;
  int both = 0;
  // Missing counts gather in byte lanes, emptied every 255 vectors.
  byte_lanes missing = {}, double_missing = {};
  std::size_t gathered = 0;
  for (std::size_t l = 0; l < whole; l += LANES) {
    const byte_lanes g = load_lanes(genotype + l);
    const byte_lanes h0 = load_lanes(hom0 + l) - (byte_lanes)(g == 0x00);
    const byte_lanes h = load_lanes(het + l) - (byte_lanes)(g == 0x10);
    const byte_lanes h1 = load_lanes(hom1 + l) - (byte_lanes)(g == 0x11);
    std::memcpy(hom0 + l, &h0, LANES);
    std::memcpy(het + l, &h, LANES);
    std::memcpy(hom1 + l, &h1, LANES);
    missing -= (byte_lanes)(g >= 0x20);
    double_missing -= (byte_lanes)(g == 0x22);
    if (++gathered == 255) {
      loci += static_cast<int>(lane_sum(missing));
      both += static_cast<int>(lane_sum(double_missing));
      missing = byte_lanes{};
      double_missing = byte_lanes{};
      gathered = 0;
    }
  }
  loci += static_cast<int>(lane_sum(missing));
  both += static_cast<int>(lane_sum(double_missing));
  for (std::size_t l = whole; l < M; l++) {
    const std::uint8_t g = genotype[l];
    hom0[l] = static_cast<std::uint8_t>(hom0[l] + (g == 0x00));
    het[l] = static_cast<std::uint8_t>(het[l] + (g == 0x10));
    hom1[l] = static_cast<std::uint8_t>(hom1[l] + (g == 0x11));
    loci += g >= 0x20;
    both += g == 0x22;
  }
  missing_loci = loci;
  missing_alleles = loci + both;
}

// Puts the smaller code in the low half of every byte, counts complete genotypes per locus and
// the missing loci and alleles of every subject. The block is read once, a subject at a time.
// A row already in order (every row of a VCF, BCF or PLINK input) is counted by byte
// comparisons into byte counters, emptied every 255 such rows; any other row goes through the
// byte table, with the counts of a locus side by side in one array.
void count_genotypes(genotype_data& data) {
  static const genotype_byte_table table;
  const std::size_t M = static_cast<std::size_t>(data.locus_count);
  std::vector<long long> totals(4 * M, 0);  // per locus: genotype classes 0, 1, 2 and missing
  std::vector<std::uint8_t> counter(3 * M, 0);
  int counted = 0;
  const auto empty_counters = [&]() {
    for (std::size_t l = 0; l < M; l++)
      for (int k = 0; k < 3; k++) totals[4 * l + k] += counter[k * M + l];
    std::fill(counter.begin(), counter.end(), 0);
    counted = 0;
  };
  for (subject_data& subject : data.subject) {
    std::uint8_t* genotype = subject.genotype;
    if (ordered_row(genotype, M)) {
      count_ordered_row(genotype, M, counter.data(), counter.data() + M, counter.data() + 2 * M,
                        subject.missing_locus_count, subject.missing_allele_count);
      if (++counted == 255) empty_counters();
      continue;
    }
    int missing_loci = 0;
    int missing_alleles = 0;
    long long* total = totals.data();
    for (std::size_t l = 0; l < M; l++, total += 4) {
      const std::uint8_t g = genotype[l];
      genotype[l] = table.ordered[g];
      total[table.slot[g]]++;
      missing_loci += table.slot[g] == 3;
      missing_alleles += table.missing_alleles[g];
    }
    subject.missing_locus_count = missing_loci;
    subject.missing_allele_count = missing_alleles;
  }
  empty_counters();
  for (std::size_t l = 0; l < M; l++)
    for (int k = 0; k < 3; k++) data.locus[l].genotype_total[k] += static_cast<int>(totals[4 * l + k]);
}

void calc_locus_measures(locus_data& locus) {
  const int c0 = locus.allele_total[0];
  const int n = c0 + locus.allele_total[1];
  // A locus without any known allele has 0/0 as its frequency: a NaN, printed as such.
  const double p = static_cast<double>(c0) / static_cast<double>(n);
  const double frequency[2] = {p, 1.0 - p};
  const int k = std::min(locus.allele_count, 2);
  locus.major_allele_frequency = p;
  locus.PIC = calc_PIC(k, frequency);
  locus.heterozygosity = calc_Heterozygosity(k, n, frequency, &locus.heterozygosity_variance);
  locus.HWE_statistic = calc_HWE_statistics(locus.genotype_total);
  locus.HWE_p_value = calc_p_value_by_chi_square(1, locus.HWE_statistic);
}
}  // namespace

int check_Subject_ID(genotype_data& data, const option_data& option) {
  if (option.phenotype_format != 0) return 0;
  // Every pair i < j of equal names, listed in order of i then j.
  std::unordered_map<std::string, std::vector<int>> holders;
  std::vector<std::pair<int, int>> duplicates;
  for (int j = 0; j < data.subject_count; j++) {
    std::vector<int>& earlier = holders[data.subject[j].name];
    for (int i : earlier) duplicates.emplace_back(i, j);
    earlier.push_back(j);
  }
  std::sort(duplicates.begin(), duplicates.end());
  for (const auto& [i, j] : duplicates) {
    error_message(format_message("Subject ID '%s' of subject No %d is same as ID of subject No %d",
                                 data.subject[j].name.c_str(), j + 1, i + 1));
  }
  return error_check();
}

int check_and_summarize_genotype(genotype_data& data, const option_data& option) {
  if (check_Subject_ID(data, option) == 1) return 1;
  order_alleles(data);
  count_genotypes(data);
  for (locus_data& locus : data.locus) calc_locus_measures(locus);
  return 0;
}

double calc_PIC(int k, const double* frequency) {
  double square_sum = 0.0;
  for (int i = 0; i < k; i++) square_sum += frequency[i] * frequency[i];
  double pair_sum = 0.0;
  for (int i = 0; i < k; i++) {
    for (int j = i + 1; j < k; j++) {
      pair_sum += 2.0 * (frequency[i] * frequency[i]) * (frequency[j] * frequency[j]);
    }
  }
  return 1.0 - square_sum - pair_sum;
}

double calc_Heterozygosity(int k, int n, const double* frequency, double* variance) {
  double s2 = 0.0;
  double s3 = 0.0;
  for (int i = 0; i < k; i++) {
    s2 += frequency[i] * frequency[i];
    s3 += frequency[i] * frequency[i] * frequency[i];
  }
  // In doubles: n (n - 1) overflows an int from about 46342 allele copies on.
  const double copies = n;
  *variance = 2.0 * (s2 + 2.0 * (copies - 2.0) * s3 + (3.0 - 2.0 * copies) * (s2 * s2)) /
              (copies * (copies - 1.0));
  return copies * (1.0 - s2) / (copies - 1.0);
}

double calc_HWE_statistics(const int* genotype_count) {
  const double a = genotype_count[0];
  const double b = genotype_count[1];
  const double c = genotype_count[2];
  // Without heterozygotes and with one homozygote class empty the table holds one allele and
  // shows no departure. This covers both homozygote classes: the complete genotypes may all be
  // 1/1 when code 0 is the major allele only through half-missing genotypes.
  if (b == 0.0 && (c == 0.0 || a == 0.0)) return 0.0;
  const double e = b / 2.0;
  const double N = a + b + c;
  const double g = e * e - a * c;
  return N * (g * g) / (((a + e) * (a + e)) * ((c + e) * (c + e)));
}
