// The inference problem and the three ways of choosing its loci.
#include "haplotype/select.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "core/handler.h"

// Each call gives a new set owned by the returned unique_ptr; nothing else keeps a reference to
// it.
std::unique_ptr<estimate_set> alloc_estimate_set() { return mem_new<estimate_set>("Problem definition table"); }

// Destroys the set and leaves the pointer null; a pointer that is already null is left as it is.
void free_estimate_set(std::unique_ptr<estimate_set>& set) { set.reset(); }

namespace {
// Degrees of freedom of the LRC test: (product of allele counts) - 1 + L - (sum of allele counts).
// The product is formed in floating point so that 32 loci (2^32) do not overflow before the
// truncation, and held in 64 bits.
long long degrees_of_freedom(const genotype_data& data, const std::vector<int>& locus) {
  double product = 1.0;
  long long sum = 0;
  for (int index : locus) {
    product *= data.locus[index].allele_count;
    sum += data.locus[index].allele_count;
  }
  // Example: three loci with two alleles each give a product of 8 and a sum of 6, so 8 - 1 + 3 - 6
  // = 4.
  return static_cast<long long>(product) - 1 + static_cast<long long>(locus.size()) - sum;
}

// Fills the locus table, the input allele-0 frequencies and the degrees of freedom, and sets the
// target and association fields to their "nothing chosen yet" values.
void fill_loci(estimate_set& set, const genotype_data& data, const std::vector<int>& chosen) {
  // chosen holds 0-based locus indexes. Both tables get exactly L entries, in the order of chosen.
  const int L = static_cast<int>(chosen.size());
  set.locus_count = L;
  mem_alloc(set.locus, L, "Loci selection table");
  mem_alloc(set.allele_frequency, L, "Allele frequency for selected loci");
  for (int j = 0; j < L; j++) {
    set.locus[j] = chosen[j];
    // Each entry is copied from the locus's major_allele_frequency, so it is an input estimate and
    // not an EM result.
    set.allele_frequency[j] = data.locus[chosen[j]].major_allele_frequency;
  }
  // ld_df is computed from set.locus, which was just filled, so it matches the loci that were
  // chosen.
  set.ld_df = degrees_of_freedom(data, set.locus);
  set.target_pattern = 0;
  set.target_mask = 0;
  set.association_df = 0;
}
}  // namespace

// Keeps a locus when its major allele frequency is at most c = 1 - SNP_rejection. Example: a
// rejection of 0.05 gives c = 0.95, so a locus at 0.95 is kept and one at 0.97 is dropped. Returns
// nullptr whenever error_check reports errors, and the set allocated first is then released with
// its unique_ptr.
std::unique_ptr<estimate_set> select_loci(const genotype_data& data, const option_data& option) {
  std::unique_ptr<estimate_set> set = alloc_estimate_set();
  const double c = 1.0 - option.SNP_rejection;
  const int M = data.locus_count;

  // A locus without any typed allele has the frequency 0/0, which fails every comparison and
  // so is never retained.
  std::vector<char> retained(M, 0);
  // With a select list, only the listed loci are tested. Their numbers are 1-based, hence number -
  // 1.
  if (option.select_loci_count > 0) {
    for (int k = 0; k < option.select_loci_count; k++) {
      const int number = option.select_loci[k];
      if (number < 1 || number > M) {
        warning_message(format_message("Locus %d is selected by option, but is not in genotype file.", number));
        continue;
      }
      if (data.locus[number - 1].major_allele_frequency <= c) retained[number - 1] = 1;
    }
  } else {
    for (int i = 0; i < M; i++) {
      if (data.locus[i].major_allele_frequency <= c) retained[i] = 1;
    }
  }

  // Loci are always taken in genotype-file order; a locus listed twice counts once.
  std::vector<int> chosen;
  // Walking retained by index both restores file order and drops duplicates from the select list.
  for (int i = 0; i < M; i++) {
    if (retained[i]) chosen.push_back(i);
  }
  if (chosen.empty()) {
    error_message("No loci fit the SNP rejection criteria and input selection.");
  } else if (static_cast<int>(chosen.size()) > MAX_LOCI) {
    error_message(format_message("The number of selected loci exceeds program capability of %d.", MAX_LOCI));
    // An input that names its sites is often cut by a region: say how many it left.
    if (data.names_sites) {
      // The message names the source of the loci in this order: the select list, then the region,
      // then the whole file.
      const std::string asked = option.select_loci_count > 0 ? std::string("the select_loci list")
                                : !option.region.empty() ? "region " + option.region
                                                         : std::string("the genotype file");
      error_message(format_message("%d loci of %s are selected for the haplotype analysis, which takes at most %d; "
                                   "narrow the region or list the loci with select_loci.",
                                   static_cast<int>(chosen.size()), asked.c_str(), MAX_LOCI));
    }
  }
  if (error_check() != 0) return nullptr;

  fill_loci(*set, data, chosen);
  return set;
}

// Turns each non-empty entry of select_loci_name into a 1-based locus number written to
// select_loci at the same index. Returns 0 when every name is empty; otherwise it returns
// error_check's result after reporting every name it could not resolve.
int resolve_locus_names(const genotype_data& data, option_data& option, const std::string& file_name) {
  bool any = false;
  for (const std::string& name : option.select_loci_name) any = any || !name.empty();
  if (!any) return 0;
  // A file without site names cannot resolve any name, so each non-empty name is reported as an
  // error.
  if (!data.names_sites) {
    for (const std::string& name : option.select_loci_name) {
      if (name.empty()) continue;
      error_message(format_message("Locus %s is selected by name, but genotype file %s names no site (text layout); "
                                   "select its loci by number.",
                                   name.c_str(), file_name.c_str()));
    }
    return error_check();
  }
  // Loci of each ID and of each CHR:POS; a site without an ID is written "." in VCF.
  std::unordered_map<std::string, std::vector<int>> by_id;
  std::unordered_map<std::string, std::vector<int>> by_position;
  for (int i = 0; i < data.locus_count; i++) {
    const locus_data& locus = data.locus[i];
    if (!locus.id.empty() && locus.id != ".") by_id[locus.id].push_back(i + 1);
    // Every locus gets a position key, so the key "chr1:100" matches chrom "chr1" at position 100,
    // even when the locus also has an ID.
    by_position[locus.chrom + ":" + std::to_string(locus.position)].push_back(i + 1);
  }
  const std::string where = option.region.empty() ? std::string() : " in region " + option.region;
  // Names past the end of select_loci are skipped, because there is no slot to write their number
  // into.
  for (std::size_t k = 0; k < option.select_loci_name.size() && k < option.select_loci.size(); k++) {
    const std::string& name = option.select_loci_name[k];
    if (name.empty()) continue;
    const std::vector<int>* match = nullptr;
    // The ID is looked up first, so a name that is both an ID and a CHR:POS resolves by its ID.
    if (const auto id = by_id.find(name); id != by_id.end()) {
      match = &id->second;
    } else if (const auto position = by_position.find(name); position != by_position.end()) {
      match = &position->second;
    }
    if (match == nullptr) {
      error_message(format_message("Locus %s is selected by option, but no site of genotype file %s%s has this ID "
                                   "or CHR:POS.",
                                   name.c_str(), file_name.c_str(), where.c_str()));
      continue;
    }
    const std::vector<int>& loci = *match;
    if (loci.size() > 1) {
      std::string numbers;
      // The matching numbers are joined as, for example, "3, 7".
      for (int number : loci) numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
      error_message(format_message("Locus %s is selected by option, but it names %d sites of genotype file %s "
                                   "(loci %s); select them by number.",
                                   name.c_str(), static_cast<int>(loci.size()), file_name.c_str(), numbers.c_str()));
      continue;
    }
    // Only a name with a single match writes a number; failed names leave their slot as it was.
    option.select_loci[k] = loci.front();
  }
  return error_check();
}

// Two passes: the first counts the qualifying loci so the table is allocated once, and the second
// fills it with 0-based indexes. The comparison is strict, unlike select_loci: with c = 0.95, a
// locus at exactly 0.95 is left out here.
std::vector<int> filter_loci(const genotype_data& data, const option_data& option, int* count) {
  const double c = 1.0 - option.SNP_rejection;
  std::vector<int> filtered;
  int n = 0;
  // Strictly below 1 - r: a monomorphic locus carries no information on LD.
  for (int i = 0; i < data.locus_count; i++) n += data.locus[i].major_allele_frequency < c;
  mem_alloc(filtered, n, "Non-filtered loci table");
  n = 0;
  for (int i = 0; i < data.locus_count; i++) {
    if (data.locus[i].major_allele_frequency < c) filtered[n++] = i;
  }
  *count = n;
  return filtered;
}

// Takes L consecutive entries of filtered starting at 0-based position start; the message reports
// start + 1. Example: with 10 filtered loci, a window of 4 may start at 0 to 6, and a start of 7
// would need 11 loci.
std::unique_ptr<estimate_set> select_window(int start, const std::vector<int>& filtered, const genotype_data& data,
                                            int window_size) {
  const int L = window_size;
  const int available = static_cast<int>(filtered.size());
  // A haplotype code holds at most 32 loci, and the window must lie inside the filtered list.
  if (L < 1 || start < 0 || start >= available) {
    error_message("No loci fit the SNP rejection criteria and input selection.");
  } else if (L > MAX_LOCI) {
    error_message(format_message("Window size %d exceeds program capability of %d loci.", L, MAX_LOCI));
  } else if (start + L > available) {
    error_message(format_message("Window of %d loci from filtered locus %d goes beyond the %d filtered loci.", L,
                                 start + 1, available));
  }
  if (error_check() != 0) return nullptr;

  std::unique_ptr<estimate_set> set = alloc_estimate_set();
  // filtered holds locus indexes, so chosen holds genotype-file indexes, as fill_loci expects.
  std::vector<int> chosen(filtered.begin() + start, filtered.begin() + start + L);
  fill_loci(*set, data, chosen);
  return set;
}

double haplotype_frequency_criterion(const estimate_set& set, const option_data& option) {
  // A negative option selects the default of 5 times inverse_subjects; for example, an
  // inverse_subjects of 0.002 gives 0.01.
  if (option.haplotype_frequency_criteria < 0.0) return 5.0 * set.inverse_subjects;
  return option.haplotype_frequency_criteria;
}

int save_non_zero_haplotype_set(estimate_set& set, double criterion) {
  // From here on the set serves only the haplotype-set analyses.
  set.diplotype_class = {};
  set.combination = {};
  set.genotype_haplotype = {};
  set.genotype = {};
  set.allele_frequency = {};

  const double t = criterion;

  int count = 0;
  // The count can exceed neither nonzero_count nor the length of order.
  const int limit = set.nonzero_count < static_cast<int>(set.order.size()) ? set.nonzero_count
                                                                            : static_cast<int>(set.order.size());
  while (count < limit && set.frequency[set.order[count]] >= t) count++;
  // The number of haplotypes kept is capped at MAX_LOCI, and a warning is given when the cap
  // applies.
  if (count > MAX_LOCI) {
    warning_message(format_message("Number of non zero haplotype %d exceeds the limit. Reset to %d.", count, MAX_LOCI));
    count = MAX_LOCI;
  }

  std::vector<double> frequency;
  std::vector<std::uint32_t> haplotype;
  std::vector<int> order;
  mem_alloc(frequency, count, "Frequency array for haplotype");
  mem_alloc(haplotype, count, "Non zero haplotype array");
  mem_alloc(order, count, "Index array for non zero haplotype array");
  // After the copy, entry i is the haplotype of rank i, so order becomes the identity 0..count-1.
  for (int i = 0; i < count; i++) {
    frequency[i] = set.frequency[set.order[i]];
    haplotype[i] = set.haplotype[set.order[i]];
    order[i] = i;
  }
  set.frequency = std::move(frequency);
  set.haplotype = std::move(haplotype);
  set.order = std::move(order);
  set.nonzero_count = count;
  return 0;
}

// Copies the scalar fields and, through copy_table, the subject_entry, locus, allele_frequency and
// haplotype tables. The genotype, pair, class, order, frequency and excluded tables of the copy
// are emptied, so the copy holds no pairs until they are built again.
void copy_estimate_set_fields(const estimate_set& source, estimate_set& copy) {
  copy.genotype_count = source.genotype_count;
  copy.association_df = source.association_df;
  copy.inverse_subjects = source.inverse_subjects;
  copy.inverse_phenotyped = source.inverse_phenotyped;
  copy_penetrance_fields(source, copy);
  copy.qtl = source.qtl;
  copy.model = source.model;
  copy.target_pattern = source.target_pattern;
  copy.target_mask = source.target_mask;
  copy.locus_count = source.locus_count;
  copy.ld_df = source.ld_df;
  copy.diplotype_total = source.diplotype_total;
  copy.max_diplotypes = source.max_diplotypes;
  copy.haplotype_count = source.haplotype_count;
  copy.nonzero_count = source.nonzero_count;
  copy.trimmed_pairs = source.trimmed_pairs;
  copy.effective_subject_count = source.effective_subject_count;
  copy.phenotype_unknown_count = source.phenotype_unknown_count;
  copy_table(copy.subject_entry, source.subject_entry, "Packed genotype structure table");
  copy.excluded.clear();
  copy_table(copy.locus, source.locus, "Loci selection table");
  copy_table(copy.allele_frequency, source.allele_frequency, "Allele frequency for selected loci");
  copy_table(copy.haplotype, source.haplotype, "Possible haplotype array");
  copy.genotype.clear();
  copy.combination.clear();
  copy.diplotype_class.clear();
  copy.genotype_haplotype.clear();
  copy.order.clear();
  copy.frequency.clear();
}

int count_nonzero_haplotype(int count, const std::vector<double>& frequency, const std::vector<int>& order) {
  // A frequency of exactly 0.00005 still counts.
  for (int i = 0; i < count; i++) {
    // Stops at the first ranked entry below the threshold, so the result counts only the leading
    // entries and assumes order ranks by frequency.
    if (frequency[order[i]] < NONZERO_FREQUENCY) return i;
  }
  return count;
}

int estimated_allele_frequency(const estimate_set& set, int count, const std::vector<int>& order,
                               const std::vector<double>& frequency, std::vector<double>& allele_frequency) {
  const int L = set.locus_count;
  for (int j = 0; j < L; j++) {
    // Locus j is bit L-1-j, so the first locus is the highest bit; with L = 3, locus 0 is bit 4.
    const std::uint32_t bit = 1U << (L - 1 - j);
    double sum = 0.0;
    for (int i = 0; i < count; i++) {
      const int h = order[i];
      // A 0 bit is allele 0. Example: haplotypes 010 at 0.6 and 101 at 0.4 give locus 0 a value of
      // 0.6. Only the first count haplotypes contribute and the sum is not rescaled, and
      // allele_frequency must already hold L entries.
      if ((set.haplotype[h] & bit) == 0) sum += frequency[h];
    }
    allele_frequency[j] = sum;
  }
  return 0;
}
