// Reading the files users bring: 100,000 samples x 1,000 biallelic SNPs (1% missing calls), the
// same simulated genotypes written once as BCF, bgzipped VCF and a PLINK .bed fileset, each read
// into a variant_table in a process of its own.
//
// Figures (Release build, 2026-12-16, a 2-core machine shared with other builds: load average
// about 6.5, so the wall times are about twice the processor times):
//   scenario    wall s   cpu s  peak MiB  added MiB  data MiB   file
//   bcf          4.227   2.017     124.6      123.1      95.4   24.8 MiB
//   vcfgz       10.649   5.121     125.2      123.7      95.4   29.3 MiB (bgzipped VCF text)
//   bed          1.432   0.703     112.2      110.7      95.4   23.8 MiB
// On the same .bed, `plink1.9 --bfile DIR/data --freq --hardy` (run by hand, 3 runs) took
// 0.16-0.19 s wall, 0.07 s processor and 7.9 MiB peak: plink counts on the packed 2-bit rows and
// never holds one byte per call, while the table here is that byte per call by design (the
// data column, 95.4 MiB); about 0.2 s of the .bed read is the 100,000-line .fam.
// The digest in the notes is the same for all three files, since they hold the same calls.
//
// bcf_summary and bed_summary: the file read into the genotype record with its summary, as a run
// does before its first analysis (2026-12-17, load about 15, processor seconds):
//   bed_summary  3.9-4.3 s, 215 MiB peak (read into the variant table, then copied) before;
//                0.75-0.97 s, 120 MiB after (packed rows decoded straight into the record)
//   bcf_summary  4.1-4.4 s before, 2.2-2.9 s after (the summary's byte table), 215 MiB
// Both notes give the same genotype and summary digests, before and after.
// Then (2026-12-17, load 2.5-5): record and variant table on huge pages, ordered rows counted by
// byte comparisons, .bed rows held and transposed by 256 x 256 tiles, .fam lines split into
// views, BCF calls with two called alleles read first:
//   bed_summary  0.27-0.45 s, 144 MiB (the packed rows are held: 1.38 x the record)
//   bcf_summary  0.90-1.21 s, 216 MiB;  plink1.9 --bcf data.bcf --freq --hardy 0.76-0.95 s
// Same digests (genotypes 5c266b724acb8dd0, summary 6f01d4e957779240).
//
// The files are written once to $TMPDIR/haplotrait_reader_bench_<samples> (kept between runs, so
// that plink can be timed on the same .bed by hand) and are not part of the timing.
//
// Usage: haplotrait_reader_bench [--quick] [bcf] [vcfgz] [bed] [bcf_summary] [bed_summary]
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <htslib/hts.h>
#include <htslib/vcf.h>

#include "bench_support.h"
#include "core/option.h"
#include "input/genotype.h"
#include "input/plink_reader.h"
#include "input/variant_table.h"
#include "input/vcf_reader.h"

namespace {
constexpr int site_count = 1000;
constexpr std::uint64_t seed = 20261216;

int sample_count() { return scaled_count(100000); }

std::string data_directory() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/haplotrait_reader_bench_" + std::to_string(sample_count());
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Calls of one site: allele frequency between 0.05 and 0.5, Hardy-Weinberg proportions, 1% of
// the calls missing. Codes as in variant_table (copies of ALT, 3 = missing).
void simulate_site(std::mt19937_64& rng, std::vector<std::uint8_t>& code) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double p = 0.05 + 0.45 * unit(rng);
  for (std::uint8_t& c : code) {
    if (unit(rng) < 0.01) {
      c = variant_missing;
      continue;
    }
    c = static_cast<std::uint8_t>((unit(rng) < p) + (unit(rng) < p));
  }
}

bool write_files(const std::string& dir) {
  if (exists(dir + "/done")) return true;
  ::mkdir(dir.c_str(), 0755);
  const int n = sample_count();
  std::fprintf(stderr, "writing %d samples x %d SNPs to %s\n", n, site_count, dir.c_str());

  // PLINK fileset: REF is allele 2, ALT allele 1.
  {
    std::ofstream fam(dir + "/data.fam");
    for (int s = 0; s < n; s++) fam << "F" << s << " S" << s << " 0 0 0 -9\n";
    std::ofstream bim(dir + "/data.bim");
    for (int k = 0; k < site_count; k++) bim << "1\trs" << k + 1 << "\t0\t" << 1000 + 100 * k << "\tG\tA\n";
  }
  std::FILE* bed = std::fopen((dir + "/data.bed").c_str(), "wb");
  htsFile* bcf_file = hts_open((dir + "/data.bcf").c_str(), "wb");
  htsFile* vcf_file = hts_open((dir + "/data.vcf.gz").c_str(), "wz");
  if (bed == nullptr || bcf_file == nullptr || vcf_file == nullptr) return false;
  const unsigned char magic[3] = {0x6c, 0x1b, 0x01};
  std::fwrite(magic, 1, 3, bed);

  bcf_hdr_t* header = bcf_hdr_init("w");
  bcf_hdr_append(header, "##contig=<ID=1,length=249250621>");
  bcf_hdr_append(header, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">");
  for (int s = 0; s < n; s++) bcf_hdr_add_sample(header, ("S" + std::to_string(s)).c_str());
  if (bcf_hdr_sync(header) != 0) return false;
  if (bcf_hdr_write(bcf_file, header) != 0 || bcf_hdr_write(vcf_file, header) != 0) return false;

  std::mt19937_64 rng(seed);
  std::vector<std::uint8_t> code(static_cast<std::size_t>(n));
  std::vector<std::int32_t> gt(2 * static_cast<std::size_t>(n));
  std::vector<unsigned char> row(static_cast<std::size_t>((n + 3) / 4));
  const unsigned char bed_value[4] = {3, 2, 0, 1};  // hom REF (A2), het, hom ALT (A1), missing
  bcf1_t* record = bcf_init();
  for (int k = 0; k < site_count; k++) {
    simulate_site(rng, code);
    std::fill(row.begin(), row.end(), 0);
    for (int s = 0; s < n; s++) {
      row[s >> 2] |= static_cast<unsigned char>(bed_value[code[s]] << ((s & 3) * 2));
      if (code[s] == variant_missing) {
        gt[2 * s] = gt[2 * s + 1] = bcf_gt_missing;
      } else {
        gt[2 * s] = bcf_gt_unphased(code[s] == 2 ? 1 : 0);
        gt[2 * s + 1] = bcf_gt_unphased(code[s] >= 1 ? 1 : 0);
      }
    }
    std::fwrite(row.data(), 1, row.size(), bed);
    bcf_clear(record);
    record->rid = 0;
    record->pos = 1000 + 100 * k - 1;
    bcf_update_id(header, record, ("rs" + std::to_string(k + 1)).c_str());
    bcf_update_alleles_str(header, record, "A,G");
    bcf_update_genotypes(header, record, gt.data(), static_cast<int>(gt.size()));
    if (bcf_write(bcf_file, header, record) != 0 || bcf_write(vcf_file, header, record) != 0) return false;
  }
  bcf_destroy(record);
  bcf_hdr_destroy(header);
  const bool closed = hts_close(bcf_file) == 0 && hts_close(vcf_file) == 0 && std::fclose(bed) == 0;
  if (closed) std::fclose(std::fopen((dir + "/done").c_str(), "w"));
  return closed;
}

template <class Bytes>
std::string digest(const Bytes& bytes) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

double file_mib(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / (1024.0 * 1024.0) : 0.0;
}

template <class Reader>
void time_read(bench_row& row, const std::string& path, Reader reader) {
  // The first scenario writes the files (streamed one site at a time, so its peak memory stays
  // the reader's); the others find them.
  if (!write_files(data_directory())) {
    std::fprintf(stderr, "cannot write the benchmark files in %s\n", data_directory().c_str());
    std::exit(1);
  }
  variant_table table;
  const double wall = wall_seconds();
  const double cpu = cpu_seconds();
  const read_status status = reader(path, genomic_region{}, table);
  row.wall = wall_seconds() - wall;
  row.cpu = cpu_seconds() - cpu;
  if (!status.ok) {
    std::fprintf(stderr, "%s\n", status.message.c_str());
    std::exit(1);
  }
  row.data_mib = static_cast<double>(table.code.size()) / (1024.0 * 1024.0);
  char note[200];
  std::snprintf(note, sizeof note, "%zu samples x %zu sites, file %.1f MiB, codes digest %s", table.sample.size(),
                table.site.size(), file_mib(path), digest(table.code).c_str());
  row.note = note;
}

// What a run does before its first analysis: the file read into the genotype record and the
// genotype summary computed (get_genotype; nothing is printed).
void time_genotype_record(bench_row& row, const std::string& path) {
  if (!write_files(data_directory())) {
    std::fprintf(stderr, "cannot write the benchmark files in %s\n", data_directory().c_str());
    std::exit(1);
  }
  option_data option;
  init_option(option);
  const double wall = wall_seconds();
  const double cpu = cpu_seconds();
  genotype_data* data = get_genotype(path, option);
  row.wall = wall_seconds() - wall;
  row.cpu = cpu_seconds() - cpu;
  if (data == nullptr) std::exit(1);
  row.data_mib = static_cast<double>(genotype_data_bytes(*data)) / (1024.0 * 1024.0);
  std::vector<std::uint8_t> summary;
  for (const locus_data& locus : data->locus)
    for (int c : {locus.allele_total[0], locus.allele_total[1], locus.genotype_total[0], locus.genotype_total[1],
                  locus.genotype_total[2]})
      for (int b = 0; b < 4; b++) summary.push_back(static_cast<std::uint8_t>(c >> (8 * b)));
  char note[200];
  std::snprintf(note, sizeof note, "%d subjects x %d loci, file %.1f MiB, genotypes digest %s, summary digest %s",
                data->subject_count, data->locus_count, file_mib(path), digest(data->genotype_block).c_str(),
                digest(summary).c_str());
  row.note = note;
  free_genotype(data);
}

void run_bcf(bench_row& row) { time_read(row, data_directory() + "/data.bcf", read_vcf); }
void run_vcfgz(bench_row& row) { time_read(row, data_directory() + "/data.vcf.gz", read_vcf); }
void run_bed(bench_row& row) { time_read(row, data_directory() + "/data.bed", read_plink); }
void run_bcf_summary(bench_row& row) { time_genotype_record(row, data_directory() + "/data.bcf"); }
void run_bed_summary(bench_row& row) { time_genotype_record(row, data_directory() + "/data.bed"); }
}  // namespace

int main(int argc, char** argv) {
  const bench_scenario scenarios[] = {{"bcf", run_bcf},
                                      {"vcfgz", run_vcfgz},
                                      {"bed", run_bed},
                                      {"bcf_summary", run_bcf_summary},
                                      {"bed_summary", run_bed_summary}};
  const int count = static_cast<int>(sizeof scenarios / sizeof scenarios[0]);
  return run_bench_table("Readers: 100,000 samples x 1,000 SNPs", scenarios, count, argc, argv);
}
