// The pictures of -o: drawn as SVG, rendered by rsvg-convert (librsvg2-bin) into PNG, and the pixels
// read back: a picture that renders blank, or without the colours of its cells and lines, fails.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "report/table_sink.h"

namespace {
struct image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, alpha blended on white
};

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Reads the 8-bit RGB or RGBA, non-interlaced PNG that rsvg-convert writes.
bool read_png(const std::string& path, image& out) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 8 || bytes.compare(1, 3, "PNG") != 0) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 8;
  int channels = 0;
  std::string compressed;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = big_endian(data + at);
    const std::string type(bytes, at + 4, 4);
    const unsigned char* body = data + at + 8;
    if (type == "IHDR") {
      out.width = static_cast<int>(big_endian(body));
      out.height = static_cast<int>(big_endian(body + 4));
      if (body[8] != 8 || body[12] != 0) return false;
      channels = body[9] == 6 ? 4 : body[9] == 2 ? 3 : 0;
      if (channels == 0) return false;
    } else if (type == "IDAT") {
      compressed.append(reinterpret_cast<const char*>(body), length);
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(out.width) * channels;
  std::vector<std::uint8_t> raw((stride + 1) * out.height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      size != raw.size()) {
    return false;
  }
  std::vector<std::uint8_t> pixels(stride * out.height);
  for (int y = 0; y < out.height; y++) {
    const std::uint8_t* line = raw.data() + y * (stride + 1);
    std::uint8_t* row = pixels.data() + y * stride;
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; x++) {
      const int a = x >= static_cast<std::size_t>(channels) ? row[x - channels] : 0;
      const int b = above ? above[x] : 0;
      const int c = above && x >= static_cast<std::size_t>(channels) ? above[x - channels] : 0;
      int value = line[1 + x];
      switch (line[0]) {
        case 1: value += a; break;
        case 2: value += b; break;
        case 3: value += (a + b) / 2; break;
        case 4: value += paeth(a, b, c); break;
        default: break;
      }
      row[x] = static_cast<std::uint8_t>(value);
    }
  }
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (std::size_t p = 0; p < static_cast<std::size_t>(out.width) * out.height; p++) {
    const int alpha = channels == 4 ? pixels[p * 4 + 3] : 255;
    for (int k = 0; k < 3; k++) {
      out.rgb[p * 3 + k] = static_cast<std::uint8_t>((pixels[p * channels + k] * alpha + 255 * (255 - alpha)) / 255);
    }
  }
  return true;
}

bool have_rsvg_convert() { return std::system("command -v rsvg-convert >/dev/null 2>&1") == 0; }

// Renders the SVG text and reads the pixels back.
image render(const std::string& svg, const std::string& name) {
  const std::string base = ::testing::TempDir() + name;
  std::ofstream(base + ".svg") << svg;
  const std::string command = "rsvg-convert -o '" + base + ".png' '" + base + ".svg'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  image picture;
  EXPECT_TRUE(read_png(base + ".png", picture)) << base << ".png";
  return picture;
}

struct counts {
  long white = 0, red = 0, grey_or_black = 0, blue = 0, other = 0;
};

counts count_colours(const image& picture) {
  counts c;
  for (std::size_t p = 0; p + 2 < picture.rgb.size(); p += 3) {
    const int r = picture.rgb[p], g = picture.rgb[p + 1], b = picture.rgb[p + 2];
    if (r > 245 && g > 245 && b > 245) {
      c.white++;
    } else if (r > 200 && g < 80 && b < 80) {
      c.red++;
    } else if (std::abs(r - g) < 8 && std::abs(g - b) < 8) {
      c.grey_or_black++;
    } else if (b > 150 && r < 100) {
      c.blue++;
    } else {
      c.other++;
    }
  }
  return c;
}

#define SKIP_WITHOUT_RSVG()                                                                                    \
  if (!have_rsvg_convert()) {                                                                                 \
    GTEST_SKIP() << "rsvg-convert is not installed (package librsvg2-bin; `make deps` installs it), so the "  \
                    "pictures cannot be rendered";                                                            \
  }

// Three loci: 1-2 in complete LD, 1-3 and 2-3 in none. Full red (D') or black (r^2) cells must show,
// beside white ones, and the picture must not be blank.
TEST(Picture, LDTriangleShowsItsCellsInTheirColours) {
  SKIP_WITHOUT_RSVG();
  const std::vector<ld_picture_cell> cells = {{1, 2, 1.0}, {1, 3, 0.0}, {2, 3, 0.0}};
  const counts by_D = count_colours(render(ld_picture_svg(cells, "D'"), "ld_dprime"));
  EXPECT_GT(by_D.red, 200) << "the cell of complete LD is not red";
  EXPECT_GT(by_D.white, by_D.red);
  const counts by_r2 = count_colours(render(ld_picture_svg(cells, "r2"), "ld_r2"));
  EXPECT_LT(by_r2.red, 10) << "the r^2 picture is grey-scale";
  EXPECT_GT(by_r2.grey_or_black, 200) << "the cell of r^2 = 1 is not black";
  // No LD anywhere: only text and white cells, far less ink than one full cell.
  const std::vector<ld_picture_cell> none = {{1, 2, 0.0}, {1, 3, 0.0}, {2, 3, 0.0}};
  EXPECT_EQ(count_colours(render(ld_picture_svg(none, "D'"), "ld_none")).red, 0);
}

// Inputs that name their SNPs label the edge with number and name; a name with characters that
// XML reserves must still give a picture that renders, with room above the triangle for it.
TEST(Picture, LDEdgeNamesTheSNPs) {
  const std::vector<ld_picture_cell> cells = {{1, 2, 1.0}, {1, 3, 0.5}, {2, 3, 0.0}};
  const std::map<int, std::string> names = {{1, "rs2422606"}, {3, "20:6041<&>"}};
  const std::string svg = ld_picture_svg(cells, "D'", names);
  EXPECT_NE(svg.find(">1 rs2422606</text>"), std::string::npos);
  EXPECT_NE(svg.find(">2</text>"), std::string::npos) << "a locus without a name keeps its number";
  EXPECT_NE(svg.find(">3 20:6041&lt;&amp;&gt;</text>"), std::string::npos);
  SKIP_WITHOUT_RSVG();
  const counts c = count_colours(render(svg, "ld_named"));
  EXPECT_GT(c.red, 200) << "the named picture does not render its cells";
}

// The sliding-window picture draws one coloured line per series; a window with p = 0 (no logarithm)
// and one without a p-value must not stop the drawing.
TEST(Picture, WindowLinesAreDrawn) {
  SKIP_WITHOUT_RSVG();
  const std::vector<window_series> series = {
      {"binary dominant", {{1, 0.5}, {2, 1e-4}, {3, 0.0}, {4, 0.2}}},
      {"quantitative dominant", {{1, 0.9}, {2, 0.01}, {3, std::nan("")}, {4, 0.3}}},
  };
  const counts c = count_colours(render(window_picture_svg(series), "windows"));
  EXPECT_GT(c.blue, 100) << "first series not drawn";
  EXPECT_GT(c.red, 100) << "second series not drawn";
  EXPECT_GT(c.white, c.blue + c.red);
}
}  // namespace
