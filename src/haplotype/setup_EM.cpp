// Packing of the subjects' genotypes over the selected loci, merged into counted entries so that
// every EM loops over distinct genotypes instead of subjects.
#include "haplotype/setup_EM.h"

#include <cstdio>

#include "core/handler.h"

namespace {
bool same_genotype(const packed_genotype& a, const packed_genotype& b) {
  return a.low_alleles == b.low_alleles && a.high_alleles == b.high_alleles && a.missing_mask == b.missing_mask &&
         a.double_missing_mask == b.double_missing_mask && a.phenotype == b.phenotype;
}

// Hash index over the entries built so far. The entries are distinct, so finding the equal one
// through the index gives the same answer as a scan of the table, without the scan's
// O(subjects x genotypes) cost (the LD table packs the subjects again for every pair of loci).
class genotype_index {
 public:
  explicit genotype_index(std::vector<int>& slots) : slots_(slots) { reset(64); }

  // Index of the entry equal to the candidate, or -1.
  int find(const std::vector<packed_genotype>& table, const packed_genotype& candidate) const {
    for (std::size_t s = hash(candidate) & mask_;; s = (s + 1) & mask_) {
      const int entry = slots_[s];
      if (entry < 0) return -1;
      if (same_genotype(table[entry], candidate)) return entry;
    }
  }

  void insert(const std::vector<packed_genotype>& table, int entry) {
    if (2 * (static_cast<std::size_t>(entry) + 1) > slots_.size()) {
      reset(2 * slots_.size());
      for (int e = 0; e < entry; e++) place(table[e], e);
    }
    place(table[entry], entry);
  }

 private:
  static std::size_t hash(const packed_genotype& g) {
    std::uint64_t h = (static_cast<std::uint64_t>(g.low_alleles) << 32) ^ g.high_alleles;
    h ^= (static_cast<std::uint64_t>(g.missing_mask) << 29) ^ (static_cast<std::uint64_t>(g.double_missing_mask) << 7);
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(g.phenotype)) * 0x9e3779b97f4a7c15ULL;
    h *= 0xff51afd7ed558ccdULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  void reset(std::size_t size) {
    mem_alloc(slots_, size, "Packed genotype sturucture");
    for (int& s : slots_) s = -1;
    mask_ = size - 1;
  }
  void place(const packed_genotype& g, int entry) {
    std::size_t s = hash(g) & mask_;
    while (slots_[s] >= 0) s = (s + 1) & mask_;
    slots_[s] = entry;
  }

  std::vector<int>& slots_;
  std::size_t mask_ = 0;
};
}  // namespace

int pack_genotype(int locus_count, const int* locus, const std::uint8_t* genotype, packed_genotype& entry,
                  int threshold) {
  std::uint32_t low = 0, high = 0, missing = 0, double_missing = 0;
  int n = 0;
  for (int j = 0; j < locus_count; j++) {
    const unsigned byte = genotype[locus[j]];
    const unsigned lo = byte & 0x0f;
    const unsigned hi = byte >> 4;
    low = (low << 1) | (lo == 2 ? 0U : lo);
    high = (high << 1) | (hi == 2 ? 0U : hi);
    if (lo == 2) {
      missing = (missing << 1) | 1U;
      double_missing = (double_missing << 1) | 1U;
      n++;
    } else if (hi == 2) {
      missing = (missing << 1) | 1U;
      double_missing <<= 1;
      n++;
    } else {
      missing <<= 1;
      double_missing <<= 1;
    }
  }
  entry.low_alleles = low;
  entry.high_alleles = high;
  entry.missing_mask = missing;
  entry.double_missing_mask = double_missing;
  entry.subject_count = 1.0;
  // A threshold of 0 never excludes; a negative one excludes every subject with a missing locus.
  if (threshold != 0 && n >= threshold && n >= 1) return n;
  return 0;
}

namespace {
// Subjects are looked up first by the genotype codes of the selected loci and their phenotype,
// directly in a small table, when there are few selected loci (the LD table packs two loci for
// each of its many pairs). Codes: 0/0, 0/1, 1/1, 0/*, 1/*, */* are 0 to 5; other bytes go the
// general way.
constexpr int kDirectLoci = 4;
constexpr int kCodes = 6;
constexpr std::uint8_t kNoCode = 255;

struct byte_codes {
  std::uint8_t code[256];
  constexpr byte_codes() : code() {
    for (int b = 0; b < 256; b++) code[b] = kNoCode;
    code[0x00] = 0;
    code[0x10] = 1;
    code[0x11] = 2;
    code[0x20] = 3;
    code[0x21] = 4;
    code[0x22] = 5;
  }
};
constexpr byte_codes kByteCodes;

// Slot values of the direct table: -1 not seen yet, an entry index, or -2 - n for a subject
// excluded with n missing loci.
constexpr int kUnseen = -1;
}  // namespace

namespace {
// Packs every subject into the set. key_of(i) gives subject i's index in the direct table
// (direct_size entries, 0 = no direct table), or -1 when it must be looked up the general way.
template <class KeyOf>
void pack_subjects(genotype_data& data, estimate_set& set, int threshold, int direct_size, KeyOf key_of) {
  // The table grows with the distinct genotypes instead of being sized for every subject first:
  // the LD table packs thousands of subjects for each of its many pairs of loci, and keeping the
  // table's storage between calls avoids clearing a subject-sized table each time.
  std::vector<packed_genotype>& table = set.genotype;
  table.clear();
  std::vector<int> slots;
  genotype_index index(slots);
  packed_genotype work;
  std::vector<int> direct;
  mem_alloc(direct, static_cast<std::size_t>(direct_size), "Packed genotype sturucture");
  for (int& d : direct) d = kUnseen;

  const int L = set.locus_count;
  const int* locus = set.locus.data();
  // Subjects are counted as integers and the counts stored as doubles at the end: the same
  // values as adding 1.0 per subject, without a floating-point dependency chain per subject.
  std::vector<int> count;
  int excluded = 0;
  int unknown = 0;
  for (int i = 0; i < data.subject_count; i++) {
    subject_data& subject = data.subject[i];
    const int key = key_of(i);
    int entry = key >= 0 ? direct[key] : kUnseen;
    if (entry == kUnseen) {
      const int n = pack_genotype(L, locus, subject.genotype, work, threshold);
      if (n > 0) {
        entry = -2 - n;
      } else {
        work.phenotype = subject.phenotype;
        entry = index.find(table, work);
        if (entry < 0) {
          entry = static_cast<int>(table.size());
          mem_realloc(table, table.size() + 1, "Packed genotype structure table");
          table[entry] = work;
          index.insert(table, entry);
          mem_realloc(count, table.size(), "Packed genotype structure table");
        }
      }
      if (key >= 0) direct[key] = entry;
    }
    if (entry <= -2) {
      subject.packed_index = -1;
      std::printf("Subject No %5d, %s (%d missing data loci) is not used for inference\n", i + 1, subject.name.c_str(),
                  -2 - entry);
      excluded++;
      continue;
    }
    if (subject.phenotype < 0) unknown++;
    subject.packed_index = entry;
    count[entry]++;
  }
  for (std::size_t g = 0; g < table.size(); g++) table[g].subject_count = count[g];

  const int N = data.subject_count - excluded;
  set.genotype_count = static_cast<int>(table.size());
  data.effective_subject_count = N;
  data.phenotype_unknown_count = unknown;
  if (N <= 0) {
    // Nothing is left to estimate from; stop here rather than divide by zero.
    set.inverse_subjects = 0.0;
    set.inverse_phenotyped = 0.0;
    error_message(format_message("No subject is left for inference (%d subjects, %d excluded for missing data).",
                                 data.subject_count, excluded));
    error_check();
    return;
  }
  set.inverse_subjects = 1.0 / N;
  set.inverse_phenotyped = 1.0 / (N - unknown);
}

bool direct_phenotype(int phenotype) { return phenotype >= -1 && phenotype <= 1; }
}  // namespace

estimate_set& setup_EM(genotype_data& data, estimate_set& set, int threshold) {
  const int L = set.locus_count;
  const int* locus = set.locus.data();
  if (L > kDirectLoci) {
    pack_subjects(data, set, threshold, 0, [](int) { return -1; });
    return set;
  }
  int size = 3;  // phenotype codes -1, 0, 1
  for (int j = 0; j < L; j++) size *= kCodes;
  pack_subjects(data, set, threshold, size, [&](int i) {
    const subject_data& subject = data.subject[i];
    if (!direct_phenotype(subject.phenotype)) return -1;
    int key = subject.phenotype + 1;
    for (int j = 0; j < L; j++) {
      const int c = kByteCodes.code[subject.genotype[locus[j]]];
      if (c == kNoCode) return -1;
      key = key * kCodes + c;
    }
    return key;
  });
  return set;
}

int genotype_codes(const genotype_data& data, int locus, std::uint8_t* codes) {
  int all_coded = 1;
  for (int i = 0; i < data.subject_count; i++) {
    codes[i] = kByteCodes.code[data.subject[i].genotype[locus]];
    if (codes[i] == kNoCode) all_coded = 0;
  }
  return all_coded;
}
