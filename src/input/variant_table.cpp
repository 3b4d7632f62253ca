/*
 * Turns region text into a genomic_region, tests sites against it and formats it back, and lets
 * readers recognise symbolic alleles and count the sites they skip. An empty chrom means no
 * region, so every site is inside; a to of 0 leaves the end open. Skipped sites are all counted,
 * but only a bounded number of examples is kept.
 */
#include "input/variant_table.h"

#include <cctype>
#include <limits>

namespace {
// Reads a position with optional thousands commas; false when nothing but digits and commas
// is there, or it does not fit.
bool parse_position(const std::string& text, long long& value) {
  value = 0;
  bool digit = false;
  for (char c : text) {
    if (c == ',') continue;
    if (c < '0' || c > '9') return false;
    // Checks before multiplying, so value * 10 + digit never passes the long long maximum; "1,234"
    // reads 1234.
    if (value > (std::numeric_limits<long long>::max() - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
    digit = true;
  }
  // Text of commas alone, or empty text, holds no digit and is refused.
  return digit;
}
}  // namespace

bool parse_region(const std::string& text, genomic_region& region, std::string& message) {
  region = genomic_region{};
  const auto bad = [&](const char* why) {
    message = "Region '" + text + "' " + why + "; write CHR, CHR:POS or CHR:FROM-TO (positions from 1, both ends included).";
    return false;
  };
  if (text.empty()) return bad("is empty");
  for (unsigned char c : text)
    if (std::isspace(c)) return bad("holds a blank");
  // The last colon starts the positions, so a contig name holding a colon needs them written.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    region.chrom = text;
    return true;
  }
  region.chrom = text.substr(0, colon);
  if (region.chrom.empty()) return bad("has no chromosome");
  const std::string range = text.substr(colon + 1);
  const std::size_t dash = range.find('-');
  long long from = 0, to = 0;
  if (dash == std::string::npos) {
    // A single position is a one-base region: "chr1:500" gives from = to = 500.
    if (!parse_position(range, from) || from < 1) return bad("has no valid position");
    to = from;
  } else {
    if (!parse_position(range.substr(0, dash), from) || from < 1) return bad("has no valid start");
    if (!parse_position(range.substr(dash + 1), to) || to < 1) return bad("has no valid end");
    if (from > to) return bad("starts after it ends");
  }
  region.from = from;
  region.to = to;
  return true;
}

bool region_contains(const genomic_region& region, const std::string& chrom, long long pos) {
  if (region.chrom.empty()) return true;
  if (chrom != region.chrom) return false;
  // Both ends count as inside: with from 100 and to 200, positions 100 and 200 match.
  return pos >= region.from && (region.to == 0 || pos <= region.to);
}

std::string region_text(const genomic_region& region) {
  std::string text = region.chrom + ":" + std::to_string(region.from);
  if (region.to != 0) text += "-" + std::to_string(region.to);
  return text;
}

bool allele_is_symbolic(const std::string& allele) {
  if (allele.empty()) return false;
  // Angle-bracket alleles, the star allele and breakend notation with square brackets are all
  // symbolic.
  if (allele[0] == '<' || allele == "*") return true;
  return allele.find('[') != std::string::npos || allele.find(']') != std::string::npos;
}

void note_skipped_site(variant_table& table, const std::string& id, const std::string& chrom, long long pos) {
  table.skipped_sites++;
  // The count above still rises once the list of examples is full.
  if (static_cast<int>(table.skipped_examples.size()) >= variant_skipped_examples_kept) return;
  // Without a usable ID, the example is written as chrom:pos.
  if (!id.empty() && id != ".")
    table.skipped_examples.push_back(id);
  else
    table.skipped_examples.push_back(chrom + ":" + std::to_string(pos));
}
