// The genotype summary that opens every report, printed from the genotype record once the reader
// and input/polymeasure.h have filled it.
#pragma once

#include "core/option.h"
#include "input/genotype.h"
#include "report/sink.h"

// The subjects with missing genotypes (marked when reject_missing may leave them out), then per
// locus the alleles, the polymorphism measures and the genotype counts; with extra_message every
// subject's genotypes, major allele first.
void print_genotype_summary(report_sink& sink, const genotype_data& data, const option_data& option);
// For inputs that name their sites (VCF, BCF, PLINK): the sites left out, the calls read as missing
// for a missing allele, and the table of the loci (number, chromosome, position, ID, the names of
// allele codes 0 and 1), so that every locus number of the report can be traced to its SNP.
void print_locus_sites(report_sink& sink, const genotype_data& data);
