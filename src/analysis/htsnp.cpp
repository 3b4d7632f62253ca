// htSNP selection and the SNP anchored haplotype sets of a solved set, with their reports.
#include "analysis/htsnp.h"

#include <string>

#include <algorithm>

#include "core/handler.h"
#include "report/sink.h"
#include "core/util.h"
#include "report/output.h"

namespace {
// A locus status is NOT_INFORMATIVE, INFORMATIVE, or the position of the locus representing its
// group.
constexpr int NOT_INFORMATIVE = -2;  // locus status; a value >= 0 is the position of its representative
constexpr int INFORMATIVE = -1;
}  // namespace

// Builds an allele matrix of the U stored common haplotypes by the L selected loci, groups loci
// whose allele patterns over those haplotypes are equal or complementary, and keeps one locus per
// group. The candidates go to omit_redundant_locus least polymorphic first, and the survivors are
// stored in position order together with their bit mask.
int get_htSNP_loci(const genotype_data& data, const estimate_set& set, haplotype_set& haplotypes,
                   const option_data& option) {
  const int U = stored_common_count(set);
  const int L = selected_count(set);
  auto major_frequency = [&](int j) { return data.locus[set.locus[j]].major_allele_frequency; };

  unsigned char allele[MAX_COMMON_HAPLOTYPES][MAX_LOCI] = {};
  std::uint32_t locus_pattern[MAX_LOCI] = {};  // bit s: allele of haplotype s
  for (int s = 0; s < U; s++) {
    for (int j = 0; j < L; j++) {
      allele[s][j] = (set.haplotype[s] & locus_bit(L, j)) != 0 ? 1 : 0;
      // For example, with U = 3 and alleles 1, 0, 1 at locus j, its pattern is 0b101.
      if (allele[s][j] != 0) locus_pattern[j] |= 1U << s;
    }
  }
  // all has U low bits set; a pattern of 0 or all means the locus does not vary among the common
  // haplotypes, and with U = 1 no locus is informative.
  const std::uint32_t all = low_bits(U);

  int status[MAX_LOCI] = {};
  for (int j = 0; j < L; j++) {
    status[j] = NOT_INFORMATIVE;
    if (U > 1 && locus_pattern[j] != 0 && locus_pattern[j] != all) status[j] = INFORMATIVE;
  }

  // Loci with the same or the complementary pattern carry the same information about the
  // common haplotypes; only one of each such group is a candidate.
  for (int j = 0; j < L; j++) {
    if (status[j] != INFORMATIVE) continue;
    // With U = 3 and pattern 0b101, the complement is 0b010; a later locus showing either pattern
    // joins locus j's group.
    const std::uint32_t complement = all & ~locus_pattern[j];
    for (int i = j + 1; i < L; i++) {
      if (status[i] == INFORMATIVE && (locus_pattern[i] == locus_pattern[j] || locus_pattern[i] == complement)) {
        // A locus that has joined a group is no longer INFORMATIVE, so it is never compared again
        // and belongs to the earliest opener only.
        status[i] = j;
      }
    }
  }

  // Each group is represented by its most polymorphic locus (smallest major allele frequency,
  // the first one on ties). The openers are fixed before the pass so that a locus that takes
  // over its group is listed once, in the opener's place.
  int opener[MAX_LOCI] = {};
  int opener_count = 0;
  for (int j = 0; j < L; j++) {
    if (status[j] == INFORMATIVE) opener[opener_count++] = j;
  }
  unsigned char representative[MAX_LOCI] = {};
  double frequency[MAX_LOCI] = {};
  for (int g = 0; g < opener_count; g++) {
    const int j = opener[g];
    int m = j;
    double f = major_frequency(j);
    for (int i = j + 1; i < L; i++) {
      if (status[i] == j && major_frequency(i) < f) {
        m = i;
        f = major_frequency(i);
      }
    }
    // Example: a group {2, 5, 7} with major allele frequencies 0.6, 0.55, 0.7 picks 5, so loci 2
    // and 7 get status 5 and locus 5 becomes INFORMATIVE. Members always come after their opener,
    // so scanning from j + 1 reaches all of them.
    if (m != j) {
      for (int i = j + 1; i < L; i++) {
        if (status[i] == j) status[i] = m;
      }
      status[m] = INFORMATIVE;
      status[j] = m;
    }
    // representative and frequency are indexed by group in opener order, which index sorts next.
    representative[g] = static_cast<unsigned char>(m);
    frequency[g] = f;
  }

  if (option.full_report) {
    out().printf("\nhtSNP defined by haplotype  \n");
    out().printf("  locus  locus pattern\n");
    for (int j = 0; j < L; j++) {
      const locus_data& locus = data.locus[set.locus[j]];
      out().printf("%7d  ", set.locus[j] + 1);
      for (int s = 0; s < U; s++) out().text(locus.allele_name[allele[s][j]]);
      if (status[j] == NOT_INFORMATIVE) {
        out().printf(" : not informative\n");
      } else if (status[j] == INFORMATIVE) {
        out().printf(" : informative\n");
      } else {
        out().printf(" : same as locus %d\n", set.locus[status[j]] + 1);
      }
    }
  }

  // The least polymorphic candidates come first, so that they are the first to be dropped.
  int index[MAX_LOCI] = {};
  hpsort_reverse_index_of_double_array(static_cast<unsigned>(opener_count), frequency, index);
  unsigned char candidate[MAX_LOCI] = {};
  for (int g = 0; g < opener_count; g++) candidate[g] = representative[index[g]];

  // After this call, only the first count entries of candidate are used as htSNPs.
  const int count = omit_redundant_locus(set, allele, candidate, opener_count, 0);

  // Sorting the positions lists the htSNPs in locus order, whatever order omit_redundant_locus
  // left them in.
  std::sort(candidate, candidate + count);
  mem_alloc(haplotypes.htsnp, static_cast<std::size_t>(count), "Table for htSNP");
  haplotypes.htsnp_count = count;
  haplotypes.htsnp_mask = 0;
  for (int h = 0; h < count; h++) {
    haplotypes.htsnp[h] = candidate[h];
    haplotypes.htsnp_mask |= locus_bit(L, candidate[h]);
  }

  if (option.full_report) {
    out().printf("\nFinal htSNP loci :");
    for (int h = 0; h < count; h++) out().printf(" %d", set.locus[haplotypes.htsnp[h]] + 1);
    out().printf("\n");
  }
  return 0;
}

// Takes the selected loci whose 1-based number appears among the first `listed` entries of
// select_htSNP, in set order. For example, set.locus {3, 7, 9} gives numbers 4, 8, 10, so the list
// {8, 10} picks positions 1 and 2. Listed numbers outside the set are ignored, and a duplicate in
// the list adds nothing.
int set_htSNP_loci(const estimate_set& set, haplotype_set& haplotypes, const option_data& option) {
  const int L = selected_count(set);
  const int listed = std::min(option.select_htSNP_count, static_cast<int>(option.select_htSNP.size()));
  int position[MAX_LOCI];
  int count = 0;
  for (int j = 0; j < L; j++) {
    const int number = set.locus[j] + 1;
    if (std::find(option.select_htSNP.begin(), option.select_htSNP.begin() + std::max(listed, 0), number) !=
        option.select_htSNP.begin() + std::max(listed, 0)) {
      position[count++] = j;
    }
  }
  mem_alloc(haplotypes.htsnp, static_cast<std::size_t>(count), "Table for htSNP");
  haplotypes.htsnp_count = count;
  haplotypes.htsnp_mask = 0;
  for (int h = 0; h < count; h++) {
    haplotypes.htsnp[h] = position[h];
    haplotypes.htsnp_mask |= locus_bit(L, position[h]);
  }
  if (option.full_report) {
    out().printf("\nSpecified htSNP loci :");
    for (int h = 0; h < count; h++) out().printf(" %d", set.locus[position[h]] + 1);
    out().printf("\n");
  }
  return 0;
}

std::unique_ptr<haplotype_set> set_haplotype_set(genotype_data& data, estimate_set& set, const option_data& option) {
  std::unique_ptr<haplotype_set> haplotypes = alloc_haplotype_set();
  // A nonzero select_htSNP_count means the listed loci are used as given and nothing is computed.
  if (option.select_htSNP_count != 0) {
    set_htSNP_loci(set, *haplotypes, option);
  } else {
    get_htSNP_loci(data, set, *haplotypes, option);
  }

  // U is capped by the frequency array's size, so the report never reads past it.
  const int U = std::min(stored_common_count(set), static_cast<int>(set.frequency.size()));
  const int L = selected_count(set);
  if (option.full_report) {
    out().printf("\nHaplotype represented by htSNP\n");
    out().printf("     No       p   sum p  haplotype\n");
    double sum = 0;
    for (int i = 0; i < U; i++) {
      sum += set.frequency[i];
      out().printf("%7d %7.4f %7.4f  ", i + 1, set.frequency[i], sum);
      print_haplotype(set.haplotype[i], set, data);
      out().printf(" => ");
      print_haplotype_with_mask(set.haplotype[i], haplotypes->htsnp_mask, set, data);
      out().printf("\n");
      if (out().wants_rows()) {
        std::string htsnps, represented;
        for (int h = 0; h < haplotypes->htsnp_count; h++) {
          htsnps += (h ? "," : "") + std::to_string(set.locus[haplotypes->htsnp[h]] + 1);
        }
        sprint_haplotype_with_mask(represented, set.haplotype[i], haplotypes->htsnp_mask, set, data);
        out().row(table_kind::htsnp, {cell("loci", loci_text(set)), cell("htsnps", htsnps), cell("rank", i + 1),
                                      cell("haplotype", haplotype_text(set.haplotype[i], set, data)),
                                      cell("frequency", set.frequency[i]), cell("cumulative", sum),
                                      cell("htsnp_haplotype", represented)});
      }
    }
  }

  // Haplotype groups are built only when haplotype sets are tested, so group_count comes from
  // find_set_of_haplotype_set alone.
  if (option.test_of_haplotype_set) {
    find_set_of_haplotype_set(data, set, *haplotypes);
    if (option.full_report) {
      out().printf("\nInformation of SNP anchored haplotype set\n");
      out().printf("  No.  haplotype set representation     member of haplotype set\n");
      for (int g = 0; g < haplotypes->group_count; g++) {
        const haplotype_group& group = haplotypes->group[g];
        out().printf("%5d  ", g + 1);
        print_haplotype_with_mask(group.pattern, group.mask, set, data);
        out().printf("%*s", 33 - L, "");
        bool first = true;
        for (int i = 0; i < U; i++) {
          // Bit i of members marks haplotype i; the first member is printed on the group's line,
          // and each later one on its own line indented 40 columns.
          if ((group.members >> i & 1U) == 0) continue;
          if (!first) out().printf("%40s", "");
          first = false;
          print_haplotype_with_mask(set.haplotype[i], haplotypes->htsnp_mask, set, data);
          out().printf(" (");
          print_haplotype(set.haplotype[i], set, data);
          out().printf(")\n");
        }
      }
    }
  }
  return haplotypes;
}

