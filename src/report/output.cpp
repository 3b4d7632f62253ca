// Reports of a haplotype inference: frequency tables, diplotype configurations, allele table and
// the chi-square test of the LRC.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "haplotype/em.h"
#include "report/output.h"
#include "numeric/chisq.h"
#include "core/handler.h"
#include "report/sink.h"
#include "core/util.h"

void print_loci(const estimate_set& set) {
  // Locus indices are stored from 0 and printed from 1.
  for (int j = 0; j < set.locus_count; j++) out().printf(" %d", set.locus[j] + 1);
  out().printf("\n");
}

void print_excluded_subjects(const estimate_set& set, const genotype_data& data) {
  // One line for each subject listed in set.excluded, with its number from 1 and its count of
  // missing loci.
  for (const estimate_set::excluded_subject& excluded : set.excluded) {
    out().printf("Subject No %5d, %s (%d missing data loci) is not used for inference\n", excluded.subject + 1,
                 data.subject[excluded.subject].name.c_str(), excluded.missing_loci);
  }
}

void print_selected_loci(const estimate_set& set) {
  out().printf("\nNumber of loci to infer haplotype is %d\n", set.locus_count);
  out().printf("  Loci number :");
  print_loci(set);
}

void print_diplotype(const haplotype_pair& pair, const estimate_set& set, const genotype_data& data) {
  // The pair holds two indices into set.haplotype, printed first then second.
  print_haplotype(set.haplotype[pair.first], set, data);
  out().printf(" ");
  print_haplotype(set.haplotype[pair.second], set, data);
}

// Falls back to snprintf for non-finite values, magnitudes of 2^53 or more, precisions outside 0
// to 4 and widths above 32; everything else goes through the integer path below.
int format_fixed(char* out, double value, int width, int precision) {
  if (!std::isfinite(value) || !(std::fabs(value) < 0x1p53) || precision < 0 || precision > 4 || width > 32) {
    return std::snprintf(out, FORMAT_FIXED_ROOM, "%*.*f", width, precision, value);
  }
  // |value| = m x 2^e exactly, m < 2^53; X = m x 10^precision < 2^67.
  int exponent = 0;
  // frexp splits |value| into a fraction in [0.5, 1) and an exponent; scaling the fraction by 2^53
  // gives an integer m with 2^52 <= m < 2^53, exactly, since a double has 53 significant bits.
  // Zero gives m = 0.
  const double fraction = std::frexp(std::fabs(value), &exponent);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int e = exponent - 53;
  static constexpr std::uint64_t kPower[5] = {1, 10, 100, 1000, 10000};
  // X is the value times 10^precision, still in units of 2^e; with m < 2^53 and 10^4 < 2^14 it
  // stays below 2^67, well inside 128 bits.
  const unsigned __int128 X = static_cast<unsigned __int128>(m) * kPower[precision];
  unsigned __int128 q = 0;
  // Since |value| < 2^53 and m >= 2^52, e is at most 0, so this branch is reached only for e = 0
  // and q is X itself.
  if (e >= 0) {
    q = X << e;  // below 2^53 x 10^4 x ... only when e is small, since |value| < 2^53
  } else if (e > -96) {
    const int shift = -e;
    q = X >> shift;
    const unsigned __int128 rest = X - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // Rounds half to even: 0.125 at precision 2 gives m = 2^52, e = -55, X = 100 x 2^52, q = 12
    // and rest exactly half; q is even, so it stays 12 and prints "0.12", as printf does.
    if (rest > half || (rest == half && (q & 1) != 0)) q++;
  }
  // Digits from the right: the decimals, the point, the integer part, the sign, then blanks.
  char digits[48];
  int n = 0;
  // q is the value rounded to a whole number of units of 10^-precision; dividing by 10^precision
  // splits off the integer part, and the remainder gives exactly precision decimal digits, leading
  // zeros included.
  auto integer = static_cast<std::uint64_t>(q / kPower[precision]);
  auto decimals = static_cast<std::uint64_t>(q % kPower[precision]);
  for (int d = 0; d < precision; d++) {
    digits[n++] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  if (precision > 0) digits[n++] = '.';
  // A do-while so that an integer part of 0 still prints one "0".
  do {
    digits[n++] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer != 0);
  // signbit keeps the '-' on negative zero and on negative values that round to zero, so -0.00001
  // at precision 4 gives "-0.0000", like printf.
  if (std::signbit(value)) digits[n++] = '-';
  int length = 0;
  // Pads on the left up to width; a text longer than width is written in full.
  for (int pad = n; pad < width; pad++) out[length++] = ' ';
  while (n > 0) out[length++] = digits[--n];
  out[length] = '\0';
  return length;
}

// second holds each haplotype's frequency without linkage disequilibrium; D is the estimate minus
// it. Only the first nonzero_count haplotypes in set.order are printed, and only those enter the
// totals.
int print_haplotype_frequency(const estimate_set& set, const std::vector<double>& second, const genotype_data& data) {
  out().printf("\nEstimated haplotype frequency : Loci ");
  print_loci(set);
  out().printf("     No       p  p_noLD       D   sum p  haplotype\n");
  double sum_p = 0.0, sum_noLD = 0.0, sum_D = 0.0;
  for (int i = 0; i < set.nonzero_count; i++) {
    const int h = set.order[i];
    const double D = set.frequency[h] - second[h];
    sum_p += set.frequency[h];
    sum_noLD += second[h];
    sum_D += D;
    out().printf("%7d %7.4f %7.4f %7.4f %7.4f  ", i + 1, set.frequency[h], second[h], D, sum_p);
    print_haplotype(set.haplotype[h], set, data);
    out().printf("\n");
    // Table rows are written only when the sink wants rows and an analysis name has been set.
    if (out().wants_rows() && !table_analysis().empty()) {
      out().row(table_kind::haplotypes,
                {cell("analysis", table_analysis()), cell("loci", loci_text(set)), cell("rank", i + 1),
                 cell("haplotype", haplotype_text(set.haplotype[h], set, data)), cell("frequency", set.frequency[h]),
                 cell("p_noLD", second[h]), cell("D", D), cell("cumulative", sum_p)});
    }
  }
  out().printf("  Total %7.4f %7.4f %7.4f\n", sum_p, sum_noLD, sum_D);
  return 0;
}

int print_haplotype_frequency_with_parameters(const estimate_set& set, const estimate_set& compared,
                                              const std::vector<double>& noLD, const genotype_data& data) {
  out().printf("\nEstimated haplotype frequency : Loci ");
  print_loci(set);
  out().printf("     No       p     p_0  p_noLD       D   sum p  haplotype\n");
  double sum_p = 0.0, sum_0 = 0.0, sum_noLD = 0.0, sum_D = 0.0;
  for (int i = 0; i < set.nonzero_count; i++) {
    const int h = set.order[i];
    // Same layout as print_haplotype_frequency with an extra p_0 column: the frequency of the same
    // haplotype index in compared.
    const double D = set.frequency[h] - noLD[h];
    sum_p += set.frequency[h];
    sum_0 += compared.frequency[h];
    sum_noLD += noLD[h];
    sum_D += D;
    out().printf("%7d %7.4f %7.4f %7.4f %7.4f %7.4f  ", i + 1, set.frequency[h], compared.frequency[h], noLD[h], D,
                sum_p);
    print_haplotype(set.haplotype[h], set, data);
    out().printf("\n");
    if (out().wants_rows() && !table_analysis().empty()) {
      out().row(table_kind::haplotypes,
                {cell("analysis", table_analysis()), cell("loci", loci_text(set)), cell("rank", i + 1),
                 cell("haplotype", haplotype_text(set.haplotype[h], set, data)), cell("frequency", set.frequency[h]),
                 cell("p_0", compared.frequency[h]), cell("p_noLD", noLD[h]), cell("D", D),
                 cell("cumulative", sum_p)});
    }
  }
  out().printf("  Total %7.4f %7.4f %7.4f %7.4f\n", sum_p, sum_0, sum_noLD, sum_D);
  return 0;
}

void print_subject_diplotypes(const estimate_set& set, const genotype_data& data, const char* heading,
                              const diplotype_weights& weights_of) {
  // Both buffers start at max_diplotypes entries and are regrown below whenever a subject has more
  // diplotypes.
  std::vector<double> probability;
  std::vector<int> order;
  mem_alloc(probability, set.max_diplotypes, "Array for combination probability");
  mem_alloc(order, set.max_diplotypes, "Array fort sorting combination probability");

  out().printf("%s", heading);
  print_loci(set);
  out().printf("     No       name  phenotype  No probability  pop. freq.  diplotype configuration\n");
  for (int i = 0; i < data.subject_count; i++) {
    const subject_data& subject = data.subject[i];
    const int entry = set.subject_entry[i];
    // A negative entry marks a subject that is not in the fit; it gets no lines.
    if (entry < 0) continue;
    const packed_genotype& genotype = set.genotype[entry];
    const int m = genotype.diplotype_count;
    if (probability.size() < static_cast<std::size_t>(m)) {
      mem_realloc(probability, m, "Array for combination probability");
      mem_realloc(order, m, "Array fort sorting combination probability");
    }
    // The callback fills one probability per diplotype and returns the sum of the unnormalised
    // weights, used for the "pop. freq." column.
    const double sum = weights_of(genotype, probability.data());
    hpsort_reverse_index_of_double_array(static_cast<unsigned int>(m), probability.data(), order.data());
    for (int r = 0; r < m; r++) {
      const int k = order[r];
      const double q = probability[k];
      // order is by decreasing probability, so the first probability below NONZERO_FREQUENCY ends
      // the subject's list.
      if (q < NONZERO_FREQUENCY) break;
      // Only the first line of a subject carries its number, name and phenotype; later lines leave
      // those columns blank.
      if (r == 0) {
        out().printf("%7d %10s %10d %3d     %7.4f     %7.4f  ", i + 1, subject.name.c_str(), subject.phenotype, 1, q, q * sum);
      } else {
        out().printf("                              %3d     %7.4f     %7.4f  ", r + 1, q, q * sum);
      }
      print_diplotype(genotype.diplotypes[k], set, data);
      out().printf("\n");
      if (out().wants_rows() && !table_analysis().empty()) {
        const haplotype_pair& pair = genotype.diplotypes[k];
        out().row(table_kind::diplotypes,
                  {cell("analysis", table_analysis()), cell("loci", loci_text(set)), cell("subject", subject.name),
                   cell("subject_number", i + 1), cell("phenotype", subject.phenotype), cell("rank", r + 1),
                   cell("haplotype1", haplotype_text(set.haplotype[pair.first], set, data)),
                   cell("haplotype2", haplotype_text(set.haplotype[pair.second], set, data)),
                   cell("probability", q), cell("population_frequency", q * sum)});
      }
    }
  }
}

int print_diplotype_profile(const estimate_set& set, const genotype_data& data) {
  // After an association fit the same subjects are listed again without the trait; their rows
  // are told apart from those under the trait model by the analysis name.
  const std::string& analysis = table_analysis();
  // With analysis "binary" the rows carry "binary_without_trait"; an empty name or "inference" is
  // kept as it is.
  table_scope scope(analysis.empty() || analysis == "inference" ? analysis : analysis + "_without_trait");
  print_subject_diplotypes(set, data, "\nEstimated diplotype configuration probability without phenotype : Loci ",
                           [&](const packed_genotype& genotype, double* probability) {
                             return diplotype_probability(genotype.diplotype_count, genotype.diplotypes,
                                                          set.frequency, probability);
                           });
  return 0;
}

int print_allele_table(const estimate_set& set, const genotype_data& data, const std::vector<double>& input) {
  out().printf("\nAllele frequency for each locus after haplotype inference\n");
  out().printf("  locus    name  input   estimate  name  input   estimate\n");
  for (int j = 0; j < set.locus_count; j++) {
    // set.locus[j] is the index of the j-th selected locus in the genotype file, so names come
    // from the file's locus.
    const locus_data& locus = data.locus[set.locus[j]];
    const double estimate = set.allele_frequency[j];
    // input[j] and the estimate are frequencies of allele 0; allele 1 is printed as their
    // complements.
    out().printf("%7d   %5s  %6.4f  %6.4f   %5s  %6.4f  %6.4f\n", set.locus[j] + 1, locus.allele_name[0].c_str(), input[j],
                estimate, locus.allele_name[1].c_str(), 1.0 - input[j], 1.0 - estimate);
  }
  return 0;
}

int print_p_value_of_LRC(long long degrees_of_freedom, double LRC) {
  // 2 ln(10) x LRC; a negative LRC (or one that is not a number) gives 0.
  const double statistic = LRC >= 0.0 ? 2.0 * std::log(10.0) * LRC : 0.0;
  // Zero or negative degrees of freedom give a p-value of 1 without evaluating the chi-square
  // distribution.
  const double p_value = degrees_of_freedom <= 0 ? 1.0 : calc_p_value_by_chi_square(degrees_of_freedom, statistic);
  out().printf("\nStatistic for chi-square test by LRC = %.4f\n", statistic);
  out().printf("                   degree_of_freedom = %lld\n", degrees_of_freedom);
  out().printf("                             p_value = %.4e\n", p_value);
  return 0;
}
