/*
 * Prints the opening genotype summary and the table of named sites from an already filled genotype
 * record into a report sink. print_genotype_summary runs the helpers in a fixed order: the
 * missing-data list, the subject and locus counts, then the per-locus allele, polymorphism and
 * genotype-count tables, and, if asked, every subject's genotypes. Each helper writes fixed-width
 * text; the allele and genotype-count helpers also emit a table row when the sink wants rows.
 * print_locus_sites writes nothing unless the input names its sites, and issues its warnings
 * before the table.
 */
#include "report/genotype_report.h"

#include "core/handler.h"

#include <string>
#include <vector>

namespace {
// Allele codes 0 and 1 index a locus's allele_name; code 2 marks a missing allele and prints as
// "*".
constexpr int MISSING_CODE = 2;

// Maps an allele code to its printed name: code 2 gives "*", any other code is used directly as an
// index into allele_name.
const char* code_name(const locus_data& locus, int code) {
  return code == MISSING_CODE ? "*" : locus.allele_name[code].c_str();
}

void print_missing_data(report_sink& sink, const genotype_data& data, const option_data& option) {
  // Counts the subjects listed so far; while it is 0 the heading has not been printed, so a file
  // with no missing data prints neither heading nor total.
  int subjects_with_missing = 0;
  for (int i = 0; i < data.subject_count; i++) {
    const subject_data& subject = data.subject[i];
    if (subject.missing_locus_count == 0) continue;
    if (subjects_with_missing == 0) {
      sink.text("\nMissing data in genotype file\n");
      sink.text("  subject No  subject name  number of loci  number of alleles\n");
    }
    subjects_with_missing++;
    sink.printf("  %10d    %10s  %14d  %17d", i + 1, subject.name.c_str(), subject.missing_locus_count,
                subject.missing_allele_count);
    // A reject_missing of 0 turns the mark off; with reject_missing 3, a subject missing 3 loci is
    // marked and one missing 2 is not.
    if (option.reject_missing >= 1 && subject.missing_locus_count >= option.reject_missing) {
      sink.text(" : may be rejected\n");
    } else {
      sink.text("\n");
    }
  }
  if (subjects_with_missing > 0) {
    sink.printf("Number of subjects which have missing data is %d\n", subjects_with_missing);
  }
}

void print_alleles(report_sink& sink, const genotype_data& data) {
  sink.text("Alleles for each locus\n");
  sink.text("               Major allele          Minor allele        Missing\n");
  sink.text("  locus    name count frequency  name count frequency  name count   total\n");
  for (int l = 0; l < data.locus_count; l++) {
    const locus_data& locus = data.locus[l];
    // Only the major allele frequency is stored; the minor one is printed as its complement, so
    // the two sum to 1.
    const double p = locus.major_allele_frequency;
    // The total column is both allele counts plus the missing alleles, so it counts every allele
    // slot read at the locus.
    sink.printf("%7d   %5s %5d %9.4f %5s %5d %9.4f %5s %5d %7d\n", l + 1, locus.allele_name[0].c_str(),
                locus.allele_total[0], p, locus.allele_name[1].c_str(), locus.allele_total[1], 1.0 - p, "*",
                locus.missing_allele_total,
                locus.allele_total[0] + locus.allele_total[1] + locus.missing_allele_total);
    if (sink.wants_rows()) {
      std::vector<table_cell> cells = {
          cell("locus", l + 1), cell("major_allele", locus.allele_name[0]),
          cell("major_count", locus.allele_total[0]), cell("major_frequency", p),
          cell("minor_allele", locus.allele_name[1]), cell("minor_count", locus.allele_total[1]),
          cell("minor_frequency", 1.0 - p), cell("missing", locus.missing_allele_total),
          cell("total", locus.allele_total[0] + locus.allele_total[1] + locus.missing_allele_total)};
      // Inputs that name their sites add the SNP behind the locus number.
      if (data.names_sites) {
        cells.push_back(cell("chrom", locus.chrom));
        cells.push_back(cell("pos", locus.position));
        // An empty ID is shown as ".", the same placeholder the site table uses.
        cells.push_back(cell("id", locus.id.empty() ? std::string_view(".") : std::string_view(locus.id)));
      }
      sink.row(table_kind::alleles, cells);
    }
  }
}

void print_polymorphism(report_sink& sink, const genotype_data& data) {
  sink.text("Polymorphism parameters for each locus\n");
  sink.text("  locus         PIC  heterozygosity  variance  statistics for HWE    p-value\n");
  for (int l = 0; l < data.locus_count; l++) {
    const locus_data& locus = data.locus[l];
    sink.printf("%7d   %9.4f %15.4f %9.2e %19.4f  %9.2e\n", l + 1, locus.PIC, locus.heterozygosity,
                locus.heterozygosity_variance, locus.HWE_statistic, locus.HWE_p_value);
  }
}

void print_genotype_counts(report_sink& sink, const genotype_data& data) {
  sink.text("Genotype counts for each locus\n");
  sink.text("  locus    genotype count    genotype count    genotype count  total\n");
  for (int l = 0; l < data.locus_count; l++) {
    const locus_data& locus = data.locus[l];
    const std::string& name0 = locus.allele_name[0];
    const std::string& name1 = locus.allele_name[1];
    // With allele names A and G the labels are "A/A", "A/G" and "G/G", in the order of
    // genotype_total.
    const std::string label[3] = {name0 + "/" + name0, name0 + "/" + name1, name1 + "/" + name1};
    const int* count = locus.genotype_total;
    // The genotype total leaves out subjects whose genotype is missing, unlike the allele total
    // above.
    const int total = count[0] + count[1] + count[2];
    if (sink.wants_rows()) {
      // One row per locus joins the polymorphism line and the genotype counts of the same locus.
      std::vector<table_cell> cells = {
          cell("locus", l + 1), cell("PIC", locus.PIC), cell("heterozygosity", locus.heterozygosity),
          cell("variance", locus.heterozygosity_variance), cell("statistic", locus.HWE_statistic),
          cell("p_value", locus.HWE_p_value), cell("genotype_major", label[0]), cell("count_major", count[0]),
          cell("genotypes", total)};
      // A locus with a single allele has only the major-homozygote column, both in the row and in
      // the text line.
      if (locus.allele_count != 1) {
        cells.push_back(cell("genotype_het", label[1]));
        cells.push_back(cell("count_het", count[1]));
        cells.push_back(cell("genotype_minor", label[2]));
        cells.push_back(cell("count_minor", count[2]));
      }
      sink.row(table_kind::hwe, cells);
    }
    if (locus.allele_count == 1) {
      // The blanks stand in for the two absent genotype columns, so the total falls under the same
      // column as in the three-genotype lines.
      sink.printf("%7d %11s %5d                                      %5d\n", l + 1, label[0].c_str(), count[0], total);
    } else {
      sink.printf("%7d %11s %5d %11s %5d %11s %5d  %5d\n", l + 1, label[0].c_str(), count[0], label[1].c_str(),
                  count[1], label[2].c_str(), count[2], total);
    }
  }
}

void print_subject_genotypes(report_sink& sink, const genotype_data& data) {
  sink.text("\nGenotype for each subject\n");
  sink.text("  subject name   genotype\n");
  for (const subject_data& subject : data.subject) {
    sink.printf("  %12s  ", subject.name.c_str());
    for (int l = 0; l < data.locus_count; l++) {
      const locus_data& locus = data.locus[l];
      sink.printf(" %s", code_name(locus, subject.genotype[l] & 0x0F));
      sink.printf("/%s", code_name(locus, subject.genotype[l] >> 4));
    }
    sink.text("\n");
  }
}
}  // namespace

// The missing-data list comes first, before the counts line; the per-subject genotypes come last
// and only when extra_message is exactly 1.
void print_genotype_summary(report_sink& sink, const genotype_data& data, const option_data& option) {
  print_missing_data(sink, data, option);
  sink.printf("\nNumber of subjects = %d, number of loci = %d in genotype file\n\n", data.subject_count,
              data.locus_count);
  print_alleles(sink, data);
  print_polymorphism(sink, data);
  print_genotype_counts(sink, data);
  if (option.extra_message == 1) print_subject_genotypes(sink, data);
}

void print_locus_sites(report_sink& sink, const genotype_data& data) {
  // Inputs without site names have no chromosome or position to show, so neither the warnings nor
  // the table is printed.
  if (!data.names_sites) return;
  if (data.skipped_sites > 0) {
    std::string examples;
    // Joins the stored example sites with ", ", with no separator before the first.
    for (const std::string& example : data.skipped_examples) examples += (examples.empty() ? "" : ", ") + example;
    warning_message(format_message("%d multi-allelic, symbolic or structural sites of the genotype file were left "
                                   "out (first: %s).",
                                   data.skipped_sites, examples.c_str()));
  }
  if (data.half_missing_calls > 0) {
    warning_message(format_message("%lld calls with one allele missing were read as missing at both alleles.",
                                   data.half_missing_calls));
  }
  sink.printf("\nLoci of the genotype file\n");
  sink.printf("  locus  chromosome    position  ID                    allele 0  allele 1\n");
  for (int l = 0; l < data.locus_count; l++) {
    const locus_data& locus = data.locus[l];
    // Same "." placeholder for an empty ID as in the allele rows, so both outputs agree.
    const std::string id = locus.id.empty() ? "." : locus.id;
    sink.printf("%7d  %-10s %11lld  %-20s  %-8s  %s\n", l + 1, locus.chrom.c_str(), locus.position, id.c_str(),
                locus.allele_name[0].c_str(), locus.allele_name[1].c_str());
  }
}
