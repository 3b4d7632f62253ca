/*
 * Reads a VCF or BCF file through htslib into a variant_table, one record at a time, keeping
 * biallelic or REF-only sites with diploid calls, each call stored as its count of allele[1]
 * copies. read_vcf resets the table, runs read_file and resets the table again on failure, so the
 * caller gets a whole table or an empty one. read_file checks the BGZF end marker, the header and
 * the sample IDs. It then either streams every record or walks an index iterator over the region,
 * filtering by POS in both cases. vcf_handles frees what htslib allocated on every return path,
 * and quiet_htslib keeps htslib's log off for the same span.
 */
#include "input/vcf_reader.h"

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/kseq.h>
#include <htslib/kstring.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

namespace {
// htslib writes warnings to standard error (undeclared contigs, old index files); the reader
// reports through its status only, so they are off while it runs.
struct quiet_htslib {
  // Initialised before the constructor body runs, so the destructor restores whatever level the
  // caller had set, not a default.
  enum htsLogLevel saved = hts_get_log_level();
  quiet_htslib() { hts_set_log_level(HTS_LOG_OFF); }
  ~quiet_htslib() { hts_set_log_level(saved); }
};

// Owns everything htslib hands out during one read.
struct vcf_handles {
  htsFile* file = nullptr;
  bcf_hdr_t* header = nullptr;
  bcf1_t* record = nullptr;
  hts_idx_t* bcf_index = nullptr;
  tbx_t* tabix = nullptr;
  hts_itr_t* iterator = nullptr;
  // The line buffer is refilled by tbx_itr_next for each text record; gt and gt_capacity are grown
  // by bcf_get_genotypes and reused across records.
  kstring_t line = {0, 0, nullptr};
  int32_t* gt = nullptr;
  int gt_capacity = 0;
  // Every member starts null or empty, so this can run after a failure at any step; each pointer
  // is freed only if it was set, the iterator before its index, and the file is closed last.
  ~vcf_handles() {
    std::free(gt);
    std::free(line.s);
    if (iterator != nullptr) hts_itr_destroy(iterator);
    if (tabix != nullptr) tbx_destroy(tabix);
    if (bcf_index != nullptr) hts_idx_destroy(bcf_index);
    if (record != nullptr) bcf_destroy(record);
    if (header != nullptr) bcf_hdr_destroy(header);
    if (file != nullptr) hts_close(file);
  }
};

read_status failure(const std::string& message) { return read_status{false, message}; }

// The ID is appended only when present and not ".": chrom "2", pos 1500, id "rs7" gives "2:1500
// (rs7)"; id "." gives "2:1500".
std::string site_name(const std::string& chrom, long long pos, const char* id) {
  std::string name = chrom + ":" + std::to_string(pos);
  if (id != nullptr && id[0] != '\0' && !(id[0] == '.' && id[1] == '\0')) name += " (" + std::string(id) + ")";
  return name;
}

// Bits are tested in this order, so when several are set the first match names the fault; unlisted
// bits get the generic message with kind.
std::string record_fault(int fault, const char* kind) {
  if (fault & BCF_ERR_NCOLS) return "it has the wrong number of columns.";
  if (fault & BCF_ERR_CHAR) return "it holds a character that is not allowed there.";
  if (fault & BCF_ERR_CTG_INVALID) return "its chromosome name is not valid.";
  if (fault & BCF_ERR_TAG_INVALID) return "one of its INFO or FORMAT fields is not valid.";
  if (fault & BCF_ERR_LIMITS) return "it is larger than htslib can hold.";
  return std::string("the file is damaged, cut short or not valid ") + kind + ".";
}

// bcf_hdr_read fails without saying why. For a text VCF the usual causes are found again here
// by reading the header lines: a sample named twice, or no #CHROM line.
std::string explain_header_failure(const std::string& path) {
  const std::string fallback = "VCF file " + path + " has a header that cannot be read.";
  htsFile* file = hts_open(path.c_str(), "r");
  if (file == nullptr) return fallback;
  std::string message = fallback;
  kstring_t line = {0, 0, nullptr};
  long long number = 0;
  bool chrom_line = false;
  int got;
  // "##" lines are skipped, and the loop stops at the first other line, scanned if it is #CHROM;
  // number then holds that line's number, or the line count at end of file.
  while ((got = hts_getline(file, KS_SEP_LINE, &line)) >= 0) {
    number++;
    if (line.l >= 2 && line.s[0] == '#' && line.s[1] == '#') continue;
    if (line.l >= 6 && std::string(line.s, 6) == "#CHROM") {
      chrom_line = true;
      std::unordered_map<std::string, int> seen;
      const std::string text(line.s, line.l);
      std::size_t start = 0;
      int column = 0;
      // Using <= lets a trailing tab yield a final empty field; once end reaches the size, start
      // passes it and the loop ends.
      while (start <= text.size()) {
        std::size_t end = text.find('\t', start);
        if (end == std::string::npos) end = text.size();
        column++;
        // Columns 1 to 9 are the fixed ones through FORMAT, so column 10 is sample 1: duplicates
        // in columns 10 and 12 are reported as samples 1 and 3.
        if (column >= 10) {
          const std::string sample = text.substr(start, end - start);
          auto [it, fresh] = seen.emplace(sample, column - 9);
          if (!fresh) {
            message = "VCF file " + path + ", line " + std::to_string(number) + ": sample ID '" + sample +
                      "' is given twice (samples " + std::to_string(it->second) + " and " +
                      std::to_string(column - 9) + "); sample IDs must be unique.";
            break;
          }
        }
        start = end + 1;
      }
    }
    break;
  }
  // hts_getline returns -1 at end of file; anything lower is a read error at the line after the
  // last one counted.
  if (got < -1)
    message = "VCF file " + path + " cannot be read within its header (line " + std::to_string(number + 1) +
              "): the file is damaged or cut short.";
  else if (!chrom_line && message == fallback)
    message = "VCF file " + path + " has no #CHROM header line before line " + std::to_string(number) + ".";
  std::free(line.s);
  hts_close(file);
  return message;
}

read_status read_file(const std::string& path, const genomic_region& region, variant_table& table) {
  quiet_htslib quiet;
  vcf_handles h;

  h.file = hts_open(path.c_str(), "r");
  if (h.file == nullptr) return failure("VCF file " + path + " cannot be opened.");
  const htsFormat* format = hts_get_format(h.file);
  const bool is_bcf = format->format == bcf;
  const char* kind = is_bcf ? "BCF" : "VCF";
  if (format->format != vcf && !is_bcf) return failure("File " + path + " is not a VCF or BCF file.");
  // A BGZF file cut at a block boundary reads without error; only the missing end-of-file block
  // shows that sites or samples were lost.
  if (format->compression == bgzf && hts_check_EOF(h.file) == 0)
    return failure(std::string(kind) + " file " + path +
                   " has no BGZF end-of-file marker: it was cut short (an interrupted copy or download?).");

  h.header = bcf_hdr_read(h.file);
  if (h.header == nullptr) {
    // A BCF header is binary and cannot be rescanned line by line; only a text VCF gets the
    // explanation.
    if (is_bcf) return failure("BCF file " + path + " has a header that cannot be read (damaged or cut short).");
    return failure(explain_header_failure(path));
  }
  const int samples = bcf_hdr_nsamples(h.header);
  if (samples <= 0) return failure(std::string(kind) + " file " + path + " has no sample columns: there are no genotypes to read.");
  {
    std::unordered_map<std::string, int> seen;
    for (int s = 0; s < samples; s++) {
      // table.sample is filled in the same loop, so on a duplicate it holds a partial list, which
      // read_vcf clears.
      auto [it, fresh] = seen.emplace(h.header->samples[s], s + 1);
      if (!fresh)
        return failure(std::string(kind) + " file " + path + ": sample ID '" + h.header->samples[s] +
                       "' is given twice (samples " + std::to_string(it->second) + " and " + std::to_string(s + 1) +
                       "); sample IDs must be unique.");
      table.sample.emplace_back(h.header->samples[s]);
    }
  }
  h.record = bcf_init();
  if (h.record == nullptr) return failure("Out of memory reading " + path + ".");

  // Index query when there is an index; the position filter below applies either way.
  bool use_index = false;
  // Only a region asks for an index: .csi for BCF, tabix for BGZF VCF. A plain or gzip VCF is
  // scanned. HTS_IDX_SILENT_FAIL turns a missing index into null and a full scan.
  if (!region.chrom.empty()) {
    if (is_bcf) {
      h.bcf_index = bcf_index_load3(path.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    } else if (format->compression == bgzf) {
      h.tabix = tbx_index_load3(path.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    }
    if (h.bcf_index != nullptr || h.tabix != nullptr) {
      use_index = true;
      const int tid = h.tabix != nullptr ? tbx_name2id(h.tabix, region.chrom.c_str())
                                         : bcf_hdr_name2id(h.header, region.chrom.c_str());
      // Success with no sites: the region's chromosome is absent.
      if (tid < 0) return read_status{};  // chromosome not in the file: no site
      // Converts the 1-based inclusive region to htslib's 0-based half-open query: 1:100-200 gives
      // begin 99, end 200. The query returns overlapping records, which region_contains then
      // narrows to POS within the region.
      const hts_pos_t begin = region.from - 1;
      const hts_pos_t end = region.to == 0 ? HTS_POS_MAX : static_cast<hts_pos_t>(region.to);
      h.iterator = h.tabix != nullptr ? tbx_itr_queryi(h.tabix, tid, begin, end)
                                      : bcf_itr_queryi(h.bcf_index, tid, begin, end);
      if (h.iterator == nullptr) return read_status{};  // in the header but not in the index: no record
    }
  }

  // record_number counts every record read, including those outside the region; previous_site
  // names the last one read, or the header before any.
  long long record_number = 0;
  std::string previous_site = "the header";
  // Through an index the records are counted from the first one of the region.
  const std::string record_tail = use_index ? " of region " + region_text(region) : "";
  // A text VCF read from the start can name the line as an editor shows it.
  const bool lines_known = !is_bcf && !use_index;
  // lineno is reported only for a text VCF read sequentially, where it matches an editor's line.
  const auto at_record = [&]() {
    std::string where = std::string(kind) + " file " + path;
    if (lines_known) where += ", line " + std::to_string(static_cast<long long>(h.file->lineno));
    return where + ", record " + std::to_string(record_number) + record_tail;
  };
  for (;;) {
    int got;
    if (!use_index) {
      got = bcf_read(h.file, h.header, h.record);
    } else if (h.tabix != nullptr) {
      got = tbx_itr_next(h.file, h.tabix, h.iterator, &h.line);
      // A tabix iterator yields text, which vcf_parse turns into the record.
      if (got >= 0) got = vcf_parse(&h.line, h.header, h.record);
    } else {
      got = bcf_itr_next(h.file, h.iterator, h.record);
    }
    // -1 is the normal end; other negative values are read errors, caught below after the record
    // is counted.
    if (got == -1) break;
    record_number++;
    // Contigs and tags missing from the header are added by htslib as bcftools does (hand-made
    // files often lack them); every other fault stops the reading.
    const int fault = h.record->errcode & ~(BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF);
    if (got < 0 || fault != 0)
      return failure(at_record() + " (after " + previous_site + ") cannot be read: " + record_fault(fault, kind));
    // Unpacks ID and allele strings, which d.id and d.allele read below.
    if (bcf_unpack(h.record, BCF_UN_STR) < 0)
      return failure(at_record() + " (after " + previous_site + ") cannot be unpacked: the file is damaged.");

    const std::string chrom = bcf_seqname_safe(h.header, h.record);
    // htslib positions are 0-based; +1 gives POS as written.
    const long long pos = static_cast<long long>(h.record->pos) + 1;
    const char* id = h.record->d.id;
    const std::string site = site_name(chrom, pos, id);
    // Set before the region filter, so a later fault names the last record read even if it lay
    // outside the region.
    previous_site = site;
    if (!region_contains(region, chrom, pos)) continue;

    // n_allele 1 is a site with ALT "." and is kept with allele[1] empty; more than two alleles or
    // any symbolic allele skips the site.
    const int alleles = h.record->n_allele;
    if (alleles < 1) return failure(at_record() + ", site " + site + ": there is no REF allele.");
    bool skip = alleles > 2;
    for (int a = 0; a < alleles && !skip; a++) skip = allele_is_symbolic(h.record->d.allele[a]);
    if (skip) {
      note_skipped_site(table, id != nullptr ? id : "", chrom, pos);
      continue;
    }

    // -1 means GT is not in the header and -3 means it is absent from this record; other results
    // of zero or below mean the values could not be fetched.
    const int values = bcf_get_genotypes(h.header, h.record, &h.gt, &h.gt_capacity);
    if (values == -1 || values == -3)
      return failure(at_record() + ", site " + site + ": there is no GT (genotype) field.");
    if (values <= 0)
      return failure(at_record() + ", site " + site + ": the GT field cannot be decoded (the header gives it another type?).");
    if (values % samples != 0)
      return failure(at_record() + ", site " + site + ": the GT field does not hold one call per sample.");
    // Calls are padded to the largest ploidy, giving values = samples * ploidy_max.
    const int ploidy_max = values / samples;

    variant_site entry;
    entry.chrom = chrom;
    entry.pos = pos;
    entry.id = id != nullptr ? id : ".";
    entry.allele[0] = h.record->d.allele[0];
    if (alleles == 2) entry.allele[1] = h.record->d.allele[1];
    const std::size_t base = table.code.size();
    // The row starts as all missing, so every continue below leaves that sample's call missing.
    table.code.resize(base + samples, variant_missing);
    std::uint8_t* row = table.code.data() + base;

    for (int s = 0; s < samples; s++) {
      const int32_t* call = h.gt + static_cast<std::size_t>(s) * ploidy_max;
      // The common call first: two alleles of the site, neither missing (an allele is stored as
      // (index + 1) * 2 + phased; missing, vector end and padding are below 2).
      if (ploidy_max == 2 && call[0] >= 2 && call[1] >= 2) {
        // Allele indices are 0-based and at most 1 here, so a0 + a1 is the code: "0|1" or "1/0"
        // gives 1, "1/1" gives 2; phase is dropped. At a REF-only site, a call naming allele 1
        // falls through to the error below.
        const int a0 = bcf_gt_allele(call[0]);
        const int a1 = bcf_gt_allele(call[1]);
        if (a0 < alleles && a1 < alleles) {
          // Set from the first called sample's first written allele: "1/0" sets 1.
          if (entry.first_allele < 0) entry.first_allele = a0;
          row[s] = static_cast<std::uint8_t>(a0 + a1);
          continue;
        }
      }
      int ploidy = 0;
      while (ploidy < ploidy_max && call[ploidy] != bcf_int32_vector_end) ploidy++;
      const auto sample_error = [&](const std::string& what) {
        return failure(at_record() + ", site " + site + ", sample " + table.sample[s] + ": " + what);
      };
      if (ploidy == 0) continue;  // nothing written: missing
      if (ploidy == 1) {
        if (bcf_gt_is_missing(call[0])) continue;  // "." is a missing call
        return sample_error("haploid call (one allele); only diploid calls are read.");
      }
      if (ploidy > 2) return sample_error("call with " + std::to_string(ploidy) + " alleles; only diploid calls are read.");
      const bool missing0 = bcf_gt_is_missing(call[0]);
      const bool missing1 = bcf_gt_is_missing(call[1]);
      if (missing0 && missing1) continue;
      // "0/." and "./0" are stored as missing but counted separately.
      if (missing0 || missing1) {
        table.half_missing_calls++;
        continue;
      }
      const int a0 = bcf_gt_allele(call[0]);
      const int a1 = bcf_gt_allele(call[1]);
      if (a0 < 0 || a1 < 0 || a0 >= alleles || a1 >= alleles)
        return sample_error("the call names allele " + std::to_string(a0 >= alleles || a0 < 0 ? a0 : a1) +
                            ", but the site has " + std::to_string(alleles) + " allele(s).");
      if (entry.first_allele < 0) entry.first_allele = a0;
      row[s] = static_cast<std::uint8_t>(a0 + a1);
    }
    table.site.push_back(std::move(entry));
  }
  // A region with no sites still ends here as success.
  return read_status{};
}
}  // namespace

// The table is replaced even on success, so sites from an earlier read never remain.
read_status read_vcf(const std::string& path, const genomic_region& region, variant_table& table) {
  table = variant_table{};
  read_status status = read_file(path, region, table);
  if (!status.ok) table = variant_table{};
  return status;
}
