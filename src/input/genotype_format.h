// Which reader a genotype path (`-g`) needs, told from the bytes of the file rather than its
// name: users rename files, and a .gz name says nothing about whether it is BGZF.
#pragma once

#include <string>

enum class genotype_file_kind {
  text_layout,  // anything else: the program's own text layouts ("original", "prefile")
  vcf,          // VCF text, uncompressed, gzip or BGZF
  bcf,          // BCF 2 (BGZF or uncompressed)
  plink_bed,    // PLINK 1 binary fileset, SNP-major .bed with .bim and .fam beside it
  refused,      // recognised but unusable (message says why)
  not_found,    // no such file (or a directory), and no PREFIX.bed/.bim/.fam either
};

enum class genotype_compression { none, gzip, bgzf };

struct genotype_format_result {
  genotype_file_kind kind = genotype_file_kind::not_found;
  genotype_compression compression = genotype_compression::none;
  // The path to hand to the reader: the file itself, or for PLINK the prefix (path without
  // ".bed") whose .bed, .bim and .fam are read.
  std::string path;
  std::string message;  // for refused and not_found
};

// Looks at the first bytes of `path`:
// - 0x6c 0x1b: PLINK .bed; mode byte 0x01 (SNP-major) is read, 0x00 (individual-major, PLINK
//   before 1.0) is refused with the conversion to use. The .bim and .fam are looked for by
//   removing ".bed" from the name.
// - BCF, or text starting "##fileformat=VCF", plain, gzip or BGZF (htslib's detection).
// - Other gzip or BGZF content is refused: the text layouts are read uncompressed.
// - A name ending ".bed" with .bim and .fam beside it but without the magic number is refused
//   as a damaged .bed.
// - A path that does not exist but has PATH.bed, PATH.bim and PATH.fam beside it is a PLINK
//   prefix (its .bed is checked as above).
// - Any other readable file is the text layout; the text readers judge it.
genotype_format_result detect_genotype_format(const std::string& path);

// Name for messages: "VCF", "BCF", "PLINK binary fileset", "text layout".
const char* genotype_file_kind_name(genotype_file_kind kind);
