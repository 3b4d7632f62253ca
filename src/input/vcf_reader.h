// VCF (plain, gzip or BGZF) and BCF genotypes through htslib.
#pragma once

#include <string>

#include "input/variant_table.h"

// Reads the file at `path` into `table` (replaced; left empty on failure). Kept: biallelic
// sites whose alleles are sequences of any length (SNPs and indels) and sites with no ALT allele. Skipped and counted:
// multi-allelic sites and sites with a symbolic or breakend allele. Calls: phased calls read as
// unphased; "./." and "." are missing; one allele missing ("0/.") is missing and counted in
// half_missing_calls. Refused: a haploid or polyploid call (message names the site and the
// sample), a kept site without GT, repeated sample IDs, a file with no sample, a BGZF file
// without its end-of-file marker (cut short), and anything htslib cannot parse. Messages name
// the file, the record (counted from 1; within the region when read through an index), the line
// for a text VCF read from its start, and the site (CHR:POS and ID) or the one before it.
//
// With a region (non-empty chrom) only the sites whose POS lies in it are kept. A BGZF VCF with
// a .tbi or .csi index, or a BCF with a .csi index, is queried through the index; otherwise the
// whole file is scanned. Both ways keep the same sites (a deletion starting before the region
// is not kept even though it overlaps). A region with no site leaves the table without sites and
// is not an error here.
//
// Never prints and never ends the program; htslib's own warnings are silenced while it runs.
read_status read_vcf(const std::string& path, const genomic_region& region, variant_table& table);
