// PLINK 1 binary filesets (.bed + .bim + .fam), read directly.
#pragma once

#include <string>

#include "input/variant_table.h"

// `path` is the .bed file ("data.bed") or the prefix ("data"); the .bim and .fam are the
// prefix's. Reads into `table` (replaced; left empty on failure).
//
// .fam: six columns, family ID, individual ID (IID), father, mother, sex, phenotype. The sample
// ID is the IID alone: that is the name users see in their own lists, and the text layouts have a
// single name column; so IIDs must be unique across families (an IID met twice is refused, naming
// both lines). The phenotype column is kept as written in fam_phenotype (PLINK: 1 control,
// 2 case, 0 or -9 unknown, or a number for a quantitative trait).
// .bim: six columns, chromosome, variant ID, genetic distance (not read), position, allele 1,
// allele 2. allele[1] is allele 1 and allele[0] allele 2 (see variant_table.h); an allele written
// "0" (PLINK's unknown allele, as on monomorphic sites) is kept as "". A negative position
// (PLINK's mark of an excluded variant) is refused rather than silently dropped. Sites with a
// symbolic allele are skipped as in VCF.
// .bed: the 3-byte header 0x6c 0x1b 0x01 (SNP-major) and exactly #sites x ceil(#samples / 4)
// bytes after it; anything else is refused (individual-major files with the conversion to use).
//
// Blank lines are skipped in .bim and .fam; CR-LF line ends are accepted. IDs are kept as bytes:
// UTF-8 and other non-ASCII names are accepted, control characters and NUL bytes are refused.
// Messages name the file and line.
//
// With a region (non-empty chrom) the .bim is scanned and only the rows of sites in it are read
// from the .bed. Never prints and never ends the program.
read_status read_plink(const std::string& path, const genomic_region& region, variant_table& table);
