// PLINK 1 binary filesets (.bed + .bim + .fam), read directly.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

// The same reading in two steps, so that a caller can decode the packed rows straight into a
// record of its own: read_plink_layout reads the .fam and .bim and checks the .bed's header and
// size (table gets the samples, sites and .fam phenotypes, but no codes and no first_allele);
// read_plink_rows then hands over the packed .bed row of every kept site in order,
// take(site index, row of ceil(#samples / 4) bytes). Sample s is bits 2(s%4) and 2(s%4)+1 of
// byte s/4: 00 two copies of allele 1, 01 missing, 10 heterozygous, 11 two copies of allele 2.
struct plink_bed_rows {
  std::string bed_path;
  long long samples = 0;
  long long row_bytes = 0;      // bytes of one row
  std::vector<long long> row;   // .bed row of each kept site
};
read_status read_plink_layout(const std::string& path, const genomic_region& region, variant_table& table,
                              plink_bed_rows& rows);
read_status read_plink_rows(const plink_bed_rows& rows,
                            const std::function<void(std::size_t, const unsigned char*)>& take);
