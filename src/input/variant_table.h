// Genotypes read from the files users already have (VCF, BCF, PLINK 1 binary filesets), in a
// record of their own. Nothing here knows the program's genotype record; the readers fill this
// and the caller turns it into whatever it analyses.
//
// Allele order: allele[0] is the VCF REF allele and, for PLINK, allele 2 of the .bim (column 6);
// allele[1] is the VCF ALT allele and PLINK allele 1 (column 5). PLINK files converted from a
// VCF with --keep-allele-order carry REF as allele 2 and ALT as allele 1, so the same subjects
// give the same table from either source. The genotype code counts copies of allele[1], which
// is also PLINK's count of allele 1 (`--recode A`).
//
// An allele that is not there is "": a site with only one allele (VCF ALT ".") has allele[1]
// empty and every call 0 or missing; PLINK's unknown allele "0" (monomorphic sites) reads as "".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/large_block.h"

struct variant_site {
  std::string chrom;
  long long pos = 0;      // 1-based, as written in the file
  std::string id;         // as written; VCF writes "." for a site without one
  std::string allele[2];  // [0] REF / PLINK allele 2, [1] ALT / PLINK allele 1 ("" = none)
  // The allele met first when the calls are read in sample order, each call's alleles in the
  // order written (VCF "1/0" meets allele 1 first). The text layout breaks ties between equally
  // frequent alleles by first appearance, and this keeps that possible. PLINK's .bed does not
  // record an order within a heterozygote; there a heterozygote counts as allele[1] (allele 1)
  // first, as `plink --recode` writes it. -1 when every call is missing.
  int first_allele = -1;
};

// Genotype codes.
constexpr std::uint8_t variant_hom_ref = 0;  // allele[0]/allele[0]
constexpr std::uint8_t variant_het = 1;      // allele[0]/allele[1]
constexpr std::uint8_t variant_hom_alt = 2;  // allele[1]/allele[1]
constexpr std::uint8_t variant_missing = 3;  // no call, or only one allele called

struct variant_table {
  std::vector<std::string> sample;   // sample IDs kept whole, in file order (PLINK: the IID)
  std::vector<variant_site> site;    // kept sites, in file order
  // Genotype of sample s at site k: code[k * sample.size() + s] (one of the codes above).
  large_vector<std::uint8_t> code;
  // PLINK .fam only: the phenotype column as written, per sample; empty for VCF and BCF.
  std::vector<std::string> fam_phenotype;
  // Sites left out because they are multi-allelic, symbolic (<DEL>, *) or structural
  // (breakends); the first few are named by ID, or CHR:POS when they have none.
  int skipped_sites = 0;
  std::vector<std::string> skipped_examples;
  // VCF calls with one allele called and one missing ("0/."), stored as missing: the code has
  // no half-missing value, and PLINK stores such calls as missing too.
  long long half_missing_calls = 0;
};

constexpr int variant_skipped_examples_kept = 5;

// Part of a chromosome, CHR:FROM-TO with both ends included and positions counted from 1.
// An empty chrom means the whole file.
struct genomic_region {
  std::string chrom;
  long long from = 1;
  long long to = 0;  // 0 = to the end of the chromosome
};

// Reads "CHR", "CHR:POS" or "CHR:FROM-TO" (commas in the numbers are allowed, as in genome
// browsers). Returns false with a message naming the text when it is not one of these or
// FROM > TO.
bool parse_region(const std::string& text, genomic_region& region, std::string& message);
// True when the site at chrom:pos lies in the region (always true for the whole file).
bool region_contains(const genomic_region& region, const std::string& chrom, long long pos);
// "CHR:FROM-TO" (or "CHR:FROM" to the end), for messages.
std::string region_text(const genomic_region& region);

// Outcome of a reader: ok, or a message naming the file and the line or site at fault. The
// readers never end the program and never print; the caller reports the message.
struct read_status {
  bool ok = true;
  std::string message;
};

// Shared by the readers: true when an allele cannot be a sequence (symbolic "<DEL>", the
// overlapping-deletion "*", breakend notation with "[" or "]"), so the site is skipped.
bool allele_is_symbolic(const std::string& allele);
// Counts a skipped site and keeps its name among the first few.
void note_skipped_site(variant_table& table, const std::string& id, const std::string& chrom, long long pos);
