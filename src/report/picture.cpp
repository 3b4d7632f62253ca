// The pictures of the tables, written as SVG text so that no plotting runtime is needed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "report/table_sink.h"

namespace {
// Four doubles are always passed, and the pattern uses as many as it needs. Output longer than 159
// characters is cut short by snprintf.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern, a, b, c, d);
  return buffer;
}

// Haploview's colours: white for no LD to full red (D') or black (r^2); grey when undefined.
std::string fill_of(double value, bool grey_scale) {
  if (!std::isfinite(value)) return "#c0c0c0";
  // Out-of-range values are clamped. For example, 0.25 gives fade lround(191.25)=191 (bf), which
  // yields #ffbfbf in red or #bfbfbf in grey, while 1 gives fade 0, pure red or black.
  const double v = std::clamp(value, 0.0, 1.0);
  const int fade = static_cast<int>(std::lround(255.0 * (1.0 - v)));
  char buffer[16];
  if (grey_scale) {
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", fade, fade, fade);
  } else {
    std::snprintf(buffer, sizeof buffer, "#ff%02x%02x", fade, fade);
  }
  return buffer;
}
}  // namespace

// Text for an SVG text node: the characters XML gives a meaning are written as entities.
static std::string xml_text(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string ld_picture_svg(const std::vector<ld_picture_cell>& cells, const char* measure,
                           const std::map<int, std::string>& names) {
  // Both loci of every pair are collected, then sorted and deduplicated. position maps each locus
  // to its column.
  std::vector<int> loci;
  for (const ld_picture_cell& c : cells) {
    loci.push_back(c.locus1);
    loci.push_back(c.locus2);
  }
  std::sort(loci.begin(), loci.end());
  loci.erase(std::unique(loci.begin(), loci.end()), loci.end());
  std::map<int, int> position;
  for (std::size_t k = 0; k < loci.size(); k++) position[loci[k]] = static_cast<int>(k);

  // Each locus is labelled by its number, then its SNP's name when the input gives one.
  std::vector<std::string> label;
  std::size_t longest = 0;
  for (int locus : loci) {
    const auto name = names.find(locus);
    label.push_back(std::to_string(locus) + (name != names.end() ? " " + name->second : std::string()));
    longest = std::max(longest, label.back().size());
  }

  // n is at least 1, so an empty cell list does not divide by zero below.
  const int n = std::max<int>(1, static_cast<int>(loci.size()));
  // The cells share about 800 units. For example, 10 loci give 80, clamped to 36; 100 loci give 8;
  // 400 loci give 2, raised to 4.
  const double size = std::clamp(800.0 / n, 4.0, 36.0);
  const double margin = 20.0;
  const double font = std::min(12.0, size * 0.8);
  // The labels stand upright above the triangle: room for the longest one (a sans-serif
  // character is about 0.6 of the font size wide).
  const double top = std::max(60.0, 30.0 + 0.62 * font * static_cast<double>(longest) + 8.0);
  // Wide enough for the title line too.
  const double width = std::max(2 * margin + n * size, 400.0);
  const double height = top + n * size / 2 + margin + 30.0;
  // Only the exact string "r2" selects the grey scale; any other measure is drawn in red.
  const bool grey = std::string(measure) == "r2";

  std::string svg;
  svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                "viewBox=\"0 0 %.0f %.0f\">\n",
                width, height, width, height);
  svg += format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
  svg += "<text x=\"" + format("%.1f", margin) + "\" y=\"16\" font-family=\"sans-serif\" font-size=\"13\">"
         "Pairwise LD, coloured by " + (grey ? std::string("r&#178;") : std::string("|D&#8242;|")) +
         " (white 0, " + (grey ? "black" : "red") + " 1)</text>\n";
  // Locus labels along the top edge, above the cells of their pairs.
  for (std::size_t k = 0; k < loci.size(); k++) {
    // x is the centre of column k. The label is rotated -90 degrees about its own anchor at top-4,
    // so it reads upward, away from the triangle.
    const double x = margin + (static_cast<double>(k) + 0.5) * size;
    svg += format("<text x=\"%.2f\" y=\"%.2f\" font-family=\"sans-serif\" font-size=\"%.1f\" text-anchor=\"start\" "
                  "transform=\"rotate(-90 %.2f ",
                  x + font / 3, top - 4, font, x + font / 3);
    svg += format("%.2f)\">", top - 4) + xml_text(label[k]) + "</text>\n";
  }
  for (const ld_picture_cell& c : cells) {
    // Sorting the two columns makes the order of locus1 and locus2 irrelevant. Each diamond is
    // centred midway between the columns and sits deeper as b-a grows; with size 36, a=0 and b=2,
    // cx is margin+54 and cy is top+36.
    const int a = std::min(position[c.locus1], position[c.locus2]);
    const int b = std::max(position[c.locus1], position[c.locus2]);
    const double cx = margin + ((a + b) / 2.0 + 0.5) * size;
    const double cy = top + (b - a) * size / 2.0;
    const double h = size / 2.0;
    svg += format("<polygon points=\"%.2f,%.2f %.2f,%.2f ", cx, cy - h, cx + h, cy);
    svg += format("%.2f,%.2f %.2f,%.2f\" fill=\"", cx, cy + h, cx - h, cy) + fill_of(c.value, grey) +
           "\" stroke=\"white\" stroke-width=\"0.5\"/>\n";
    // Haploview writes 100 x the value in a cell, and nothing for complete LD.
    if (size >= 18.0 && std::isfinite(c.value) && c.value < 0.995) {
      // The digits turn white only on dark grey cells; red cells always get black text.
      const bool dark = c.value > 0.6;
      svg += format("<text x=\"%.2f\" y=\"%.2f\" font-family=\"sans-serif\" font-size=\"%.1f\" "
                    "text-anchor=\"middle\" fill=\"",
                    cx, cy + size * 0.12, size * 0.32);
      svg += std::string(dark && grey ? "white" : "black") + "\">" +
             std::to_string(static_cast<int>(std::lround(100.0 * c.value))) + "</text>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}

std::string window_picture_svg(const std::vector<window_series>& series) {
  static const char* const colour[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                       "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
  // Starting at one window and height 1.0 means an empty series list still draws axes.
  int last = 1;
  double highest = 1.0;
  // A p-value of 0 has no logarithm; it is drawn at the top of the axis.
  auto height_of = [](double p) { return p > 0.0 ? -std::log10(p) : 300.0; };
  for (const window_series& s : series) {
    for (const auto& [window, p] : s.points) {
      last = std::max(last, window);
      // A p of zero does not raise highest. Its height of 300 is then clamped by y_of to highest.
      if (std::isfinite(p) && p > 0.0) highest = std::max(highest, height_of(p));
    }
  }
  // Rounding up to a whole number lets the ticks end on the top; for example, a smallest p of 3e-5
  // gives 4.52, rounded up to 5.
  highest = std::ceil(highest);
  const double left = 60, right = 180, top = 30, bottom = 50;
  const double plot_width = 640, plot_height = 320;
  const double width = left + plot_width + right, height = top + plot_height + bottom;
  auto x_of = [&](int window) {
    // Windows 1 to last span the plot width linearly, and a single window is centred.
    return last == 1 ? left + plot_width / 2 : left + plot_width * (window - 1) / static_cast<double>(last - 1);
  };
  auto y_of = [&](double value) { return top + plot_height * (1.0 - std::min(value, highest) / highest); };

  std::string svg;
  svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                "viewBox=\"0 0 %.0f %.0f\">\n",
                width, height, width, height);
  svg += format("<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
  svg += format("<text x=\"%.0f\" y=\"18\" font-family=\"sans-serif\" font-size=\"13\">"
                "Sliding window test: -log10 p of the best haplotype set per window</text>\n",
                left);
  // Axes with ticks.
  svg += format("<path d=\"M%.1f %.1f V%.1f H%.1f\" stroke=\"black\" fill=\"none\"/>\n", left, top,
                top + plot_height, left + plot_width);
  // This gives at most about ten ticks: a highest value of 23 gives step 3 and ticks 0 to 21.
  const double y_step = highest <= 10 ? 1.0 : std::ceil(highest / 10.0);
  for (double v = 0.0; v <= highest + 1e-9; v += y_step) {
    const double y = y_of(v);
    svg += format("<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" stroke=\"black\"/>", left - 4, y, left, y);
    svg += format("<text x=\"%.1f\" y=\"%.2f\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"end\">%g"
                  "</text>\n",
                  left - 6, y + 4, v);
  }
  // A last window of 25 gives step 3, so the ticks fall at windows 1, 4, …, 25.
  const int x_step = std::max(1, (last + 9) / 10);
  for (int w = 1; w <= last; w += x_step) {
    const double x = x_of(w);
    svg += format("<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"black\"/>", x, top + plot_height, x,
                  top + plot_height + 4);
    svg += format("<text x=\"%.2f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"middle\">"
                  "%.0f</text>\n",
                  x, top + plot_height + 16, w);
  }
  svg += format("<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\">"
                "window</text>\n",
                left + plot_width / 2, height - 10);
  svg += format("<text x=\"16\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"12\" text-anchor=\"middle\" "
                "transform=\"rotate(-90 16 %.1f)\">-log10 p</text>\n",
                top + plot_height / 2, top + plot_height / 2);
  for (std::size_t s = 0; s < series.size(); s++) {
    // Colours repeat after the eighth series.
    const char* c = colour[s % (sizeof colour / sizeof colour[0])];
    std::string points;
    for (const auto& [window, p] : series[s].points) {
      // Non-finite p values are left out of both the line and the dots.
      if (!std::isfinite(p)) continue;
      points += format("%.2f,%.2f ", x_of(window), y_of(height_of(p)));
    }
    svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + c + "\" stroke-width=\"2\"/>\n";
    for (const auto& [window, p] : series[s].points) {
      if (!std::isfinite(p)) continue;
      svg += format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3\" fill=\"", x_of(window), y_of(height_of(p))) + c +
             "\"/>\n";
    }
    // Legend entries stack 18 units apart in the right margin, one per series.
    const double ly = top + 10 + 18.0 * static_cast<double>(s);
    svg += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke-width=\"2\" stroke=\"",
                  left + plot_width + 10, ly, left + plot_width + 30, ly) + c + "\"/>";
    svg += format("<text x=\"%.1f\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"11\">",
                  left + plot_width + 35, ly + 4) + series[s].name + "</text>\n";
  }
  svg += "</svg>\n";
  return svg;
}
