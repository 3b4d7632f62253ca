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
