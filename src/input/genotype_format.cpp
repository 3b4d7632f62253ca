/*
 * Decides how a genotype path is to be read (VCF, BCF, PLINK binary fileset or a text layout) or
 * refuses it with a message. It first stats the path, and a missing path may still be a PLINK
 * prefix with .bed, .bim and .fam beside it. For a regular file it checks the leading bytes for
 * the .bed magic number and then lets htslib's format detection classify the rest, recording gzip
 * or bgzf compression on the way. For PLINK results, result.path holds the prefix rather than the
 * file.
 */
#include "input/genotype_format.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <htslib/hfile.h>
#include <htslib/hts.h>

namespace {
enum class path_kind { missing, regular, directory, other };

path_kind stat_path(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, and any failed stat counts as missing, including one caused by an
  // unreadable parent directory.
  if (::stat(path.c_str(), &info) != 0) return path_kind::missing;
  if (S_ISREG(info.st_mode)) return path_kind::regular;
  return S_ISDIR(info.st_mode) ? path_kind::directory : path_kind::other;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Up to three leading bytes; returns how many were read.
int leading_bytes(const std::string& path, unsigned char (&bytes)[3]) {
  // Returns -1 when the file cannot be opened; a shorter file gives a count below 3, and the bytes
  // past the count keep the caller's values (zeros in detect_genotype_format).
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  const int count = static_cast<int>(std::fread(bytes, 1, 3, file));
  std::fclose(file);
  return count;
}

bool has_bed_magic(const unsigned char (&bytes)[3], int count) {
  // Only two bytes form the magic number, so a two-byte file still counts as a .bed and
  // plink_from_bed refuses it as ending inside its header.
  return count >= 2 && bytes[0] == 0x6c && bytes[1] == 0x1b;
}

// A file that starts with the .bed magic: check the mode byte and the companions.
genotype_format_result plink_from_bed(const std::string& bed_path, const std::string& prefix,
                                      const unsigned char (&bytes)[3], int count) {
  genotype_format_result result;
  result.path = prefix;
  // Starts as refused so that every early return reports a refusal; only the last step switches to
  // plink_bed.
  result.kind = genotype_file_kind::refused;
  if (count < 3) {
    result.message = "PLINK .bed file " + bed_path + " ends inside its 3-byte header.";
    return result;
  }
  if (bytes[2] == 0x00) {
    result.message = "PLINK .bed file " + bed_path +
                     " is individual-major (written by PLINK before 1.0); only SNP-major files are read. "
                     "Convert it with: plink --bfile " + prefix + " --make-bed --out NEW_PREFIX";
    return result;
  }
  if (bytes[2] != 0x01) {
    result.message = "PLINK .bed file " + bed_path + " has an unknown mode byte " + std::to_string(bytes[2]) +
                     " after its magic number (1 = SNP-major is read).";
    return result;
  }
  // An empty prefix comes from a file with the magic number whose name does not end in ".bed",
  // such as "data.geno".
  if (prefix.empty()) {
    result.message = "PLINK .bed file " + bed_path +
                     " must be named PREFIX.bed so that PREFIX.bim and PREFIX.fam can be found beside it.";
    return result;
  }
  // Both companions must be regular files, and only the first one absent is named, .bim before
  // .fam.
  for (const char* extension : {".bim", ".fam"}) {
    if (stat_path(prefix + extension) != path_kind::regular) {
      result.message = "PLINK .bed file " + bed_path + " has no " + prefix + extension + " beside it.";
      return result;
    }
  }
  result.kind = genotype_file_kind::plink_bed;
  return result;
}
}  // namespace

const char* genotype_file_kind_name(genotype_file_kind kind) {
  switch (kind) {
    case genotype_file_kind::vcf: return "VCF";
    case genotype_file_kind::bcf: return "BCF";
    case genotype_file_kind::plink_bed: return "PLINK binary fileset";
    case genotype_file_kind::text_layout: return "text layout";
    case genotype_file_kind::refused: return "refused";
    case genotype_file_kind::not_found: return "not found";
  }
  // Reached only by a value outside the enumerators, such as one cast from an int.
  return "unknown";
}

genotype_format_result detect_genotype_format(const std::string& path) {
  genotype_format_result result;
  result.path = path;
  unsigned char bytes[3] = {0, 0, 0};
  const path_kind kind = stat_path(path);

  if (kind == path_kind::missing) {
    // A PLINK prefix, as plink's --bfile takes it.
    const bool bed = stat_path(path + ".bed") == path_kind::regular;
    // For path "study", study.bed, study.bim and study.fam must all be regular files; the
    // empty-path check keeps a file named ".bed" from being taken as a fileset.
    if (!path.empty() && bed && stat_path(path + ".bim") == path_kind::regular &&
        stat_path(path + ".fam") == path_kind::regular) {
      const int count = leading_bytes(path + ".bed", bytes);
      // The magic number is checked here; plink_from_bed then checks the mode byte.
      if (has_bed_magic(bytes, count)) return plink_from_bed(path + ".bed", path, bytes, count);
      result.kind = genotype_file_kind::refused;
      result.message = "PLINK .bed file " + path + ".bed does not start with the PLINK magic number (0x6c 0x1b).";
      return result;
    }
    result.kind = genotype_file_kind::not_found;
    result.message = "Genotype file " + path + " does not exist" +
                     (bed ? " (" + path + ".bed is there, but not both of .bim and .fam)." : ".");
    return result;
  }
  if (kind == path_kind::directory) {
    result.kind = genotype_file_kind::not_found;
    result.message = "Genotype file " + path + " is a directory.";
    return result;
  }
  // A pipe or a device is left to the text readers: looking at its first bytes would use them up.
  if (kind == path_kind::other) {
    result.kind = genotype_file_kind::text_layout;
    return result;
  }

  // A negative count means stat saw a regular file that still could not be opened, for example
  // without read permission.
  const int count = leading_bytes(path, bytes);
  if (count < 0) {
    result.kind = genotype_file_kind::not_found;
    result.message = "Genotype file " + path + " cannot be opened.";
    return result;
  }
  if (has_bed_magic(bytes, count)) {
    // "x.bed" gives the prefix "x"; any other name gives an empty prefix, which plink_from_bed
    // refuses.
    const std::string prefix = ends_with(path, ".bed") ? path.substr(0, path.size() - 4) : std::string();
    return plink_from_bed(path, prefix, bytes, count);
  }

  // Named PREFIX.bed with its .bim and .fam beside it, but without the magic number: a damaged
  // .bed rather than a text layout, and the text reader's complaints would not say so.
  if (ends_with(path, ".bed")) {
    const std::string prefix = path.substr(0, path.size() - 4);
    if (stat_path(prefix + ".bim") == path_kind::regular && stat_path(prefix + ".fam") == path_kind::regular) {
      result.kind = genotype_file_kind::refused;
      result.path = prefix;
      result.message = "PLINK .bed file " + path + " does not start with the PLINK magic number (0x6c 0x1b).";
      return result;
    }
  }

  hFILE* file = hopen(path.c_str(), "r");
  if (file == nullptr) {
    result.kind = genotype_file_kind::not_found;
    result.message = "Genotype file " + path + " cannot be opened.";
    return result;
  }
  htsFormat format{};
  // Detection only peeks at the start of the file, so the handle is closed abruptly with nothing
  // to flush.
  const int detected = hts_detect_format(file, &format);
  hclose_abruptly(file);
  if (detected < 0) {
    result.kind = genotype_file_kind::refused;
    result.message = "Genotype file " + path + " cannot be read.";
    return result;
  }
  // Compression is recorded before the format is judged, so a bgzipped VCF returns vcf with bgzf
  // set.
  if (format.compression == gzip) result.compression = genotype_compression::gzip;
  if (format.compression == bgzf) result.compression = genotype_compression::bgzf;

  if (format.format == vcf) {
    result.kind = genotype_file_kind::vcf;
    return result;
  }
  if (format.format == bcf) {
    // Only BCF major version 2 is accepted; every other major version is refused with the BCF 1
    // message.
    if (format.version.major != 2) {
      result.kind = genotype_file_kind::refused;
      result.message = "Genotype file " + path +
                       " is BCF version 1 (samtools before 0.1.19), which is not read; convert it to VCF or BCF 2.";
      return result;
    }
    result.kind = genotype_file_kind::bcf;
    return result;
  }
  // Binary files of the field given by mistake (an index instead of its VCF, reads instead of
  // calls) get a message naming what they are rather than the text reader's complaints.
  // Other binary content goes to the text readers, whose NUL-byte message names the line.
  const bool binary = format.format == bam || format.format == cram || format.format == bai ||
                      format.format == crai || format.format == csi || format.format == tbi ||
                      format.format == gzi;
  if (binary) {
    char* description = hts_format_description(&format);
    result.kind = genotype_file_kind::refused;
    result.message = "Genotype file " + path + " is " + (description ? description : "a binary file") +
                     ", not genotype data.";
    std::free(description);
    return result;
  }
  // Anything compressed that reaches here is neither VCF, BCF nor one of the listed binary
  // formats, and the text readers cannot decompress it.
  if (format.compression != no_compression) {
    char* description = hts_format_description(&format);
    result.kind = genotype_file_kind::refused;
    result.message = "Genotype file " + path + " is compressed (" + (description ? description : "unknown") +
                     ") but is not a VCF or BCF; the text layouts are read uncompressed.";
    std::free(description);
    return result;
  }
  // Uncompressed content that htslib did not classify as VCF, BCF or a listed binary format is
  // left to the text readers.
  result.kind = genotype_file_kind::text_layout;
  return result;
}
