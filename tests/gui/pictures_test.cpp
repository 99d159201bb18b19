// Picture decoding on bytes made in the test: bitmaps and icons in the forms
// their writers use decode to the pixels ImageMagick reads from the same
// files; an icon shows its entry nearest 32 x 32; what cannot be a picture,
// or would take more memory than a picture may, is refused.
#include "gui/pictures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/picture_bombs.h"
#include "tests/support/temp_tree.h"

namespace {

using fmtest::PrintTo;
using fmtest::bombs::putLittle;

// A 3 x 2 picture with a distinct colour in every pixel.
QImage sample() {
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      image.setPixel(x, y, qRgb(40 * x, 100 * y, 200));
  return image;
}

std::string encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

TEST(QtPicturesTest, DecodesBmpAndIcoToArgbPixels) {
  for (const char* format : {"bmp", "ico"}) {
    SCOPED_TRACE(format);
    gui::QtPictures pictures;
    vcl::Picture picture;
    ASSERT_TRUE(pictures.decode(encode(sample(), format), format, picture));
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(picture.pixels[static_cast<std::size_t>(y * 3 + x)], qRgb(40 * x, 100 * y, 200))
            << x << "," << y;
  }
}

// A bitmap as its writers lay it out: the information header of
// `headerSize` bytes (12 for the oldest form), the colour masks after a
// 40-byte header when `masks` holds any (in a larger header otherwise), the
// palette, then `rows` as given (the bottom row first unless the height is
// negative). `icon` doubles the height, which then counts the mask that
// `rows` must end with.
struct Dib {
  int headerSize = 40;
  int width = 0;
  int height = 0;
  int bpp = 0;
  int compression = 0;
  std::vector<std::uint32_t> masks;
  std::vector<std::uint32_t> palette;
  std::string rows;
  bool icon = false;

  std::string bytes() const {
    std::string s;
    putLittle(s, static_cast<std::uint32_t>(headerSize), 4);
    const int h = icon ? 2 * height : height;
    if (headerSize == 12) {
      putLittle(s, static_cast<std::uint32_t>(width), 2);
      putLittle(s, static_cast<std::uint32_t>(h), 2);
      putLittle(s, 1, 2);
      putLittle(s, static_cast<std::uint32_t>(bpp), 2);
    } else {
      putLittle(s, static_cast<std::uint32_t>(width), 4);
      putLittle(s, static_cast<std::uint32_t>(h), 4);
      putLittle(s, 1, 2);
      putLittle(s, static_cast<std::uint32_t>(bpp), 2);
      putLittle(s, static_cast<std::uint32_t>(compression), 4);
      putLittle(s, static_cast<std::uint32_t>(rows.size()), 4);
      putLittle(s, 2835, 4);
      putLittle(s, 2835, 4);
      putLittle(s, static_cast<std::uint32_t>(palette.size()), 4);
      putLittle(s, 0, 4);
      std::vector<std::uint32_t> inHeader = headerSize > 40 ? masks : std::vector<std::uint32_t>{};
      inHeader.resize(static_cast<std::size_t>(headerSize - 40) / 4, 0);
      if (headerSize >= 108)
        inHeader[4] = 0x73524742;  // "sRGB"
      for (const std::uint32_t v : inHeader)
        putLittle(s, v, 4);
      if (headerSize == 40)
        for (const std::uint32_t m : masks)
          putLittle(s, m, 4);
    }
    for (const std::uint32_t c : palette)
      putLittle(s, c, headerSize == 12 ? 3 : 4);
    return s + rows;
  }

  std::string file() const {
    const std::string dib = bytes();
    const auto offset = static_cast<std::uint32_t>(14 + dib.size() - rows.size());
    std::string s = "BM";
    putLittle(s, static_cast<std::uint32_t>(14 + dib.size()), 4);
    putLittle(s, 0, 4);
    putLittle(s, offset, 4);
    return s + dib;
  }
};

// Rows of `height` x `width` values packed at `bpp` bits each (little-endian
// bytes above 8 bits), each row padded to 4 bytes, the bottom row first.
std::string packedRows(int width, int height, int bpp,
                       const std::function<std::uint32_t(int x, int y)>& value) {
  std::string out;
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int x = 0; x < width; ++x) {
      if (bpp >= 8) {
        putLittle(row, value(x, y), bpp / 8);
        continue;
      }
      acc = (acc << bpp) | value(x, y);
      bits += bpp;
      if (bits == 8) {
        row += static_cast<char>(acc);
        acc = 0;
        bits = 0;
      }
    }
    if (bits > 0)
      row += static_cast<char>(acc << (8 - bits));
    row.resize((row.size() + 3) / 4 * 4, '\0');
    out += row;
  }
  return out;
}

std::vector<std::uint32_t> colours(int count) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(static_cast<std::uint32_t>((i * 53 % 256) << 16 | (i * 101 % 256) << 8 |
                                             (255 - i * 37 % 256)));
  return out;
}

// A pattern of palette indexes that uses every colour.
std::uint32_t indexAt(int x, int y, int count) {
  return static_cast<std::uint32_t>((x * 7 + y * 3) % count);
}

Dib indexed(int bpp, int width, int height) {
  const int count = 1 << bpp;
  return Dib{40,
             width,
             height,
             bpp,
             0,
             {},
             colours(count),
             packedRows(width, height, bpp, [=](int x, int y) { return indexAt(x, y, count); })};
}

// 32-bit pixels of three 10-bit channels, as HDR-capable writers store them.
Dib tenBitChannels() {
  return Dib{40,
             4,
             3,
             32,
             3,
             {0x3FF00000, 0x000FFC00, 0x000003FF},
             {},
             packedRows(4, 3, 32, [](int x, int y) {
               return static_cast<std::uint32_t>((x * 300 + y * 40) << 20 | (1023 - x * 200) << 10 |
                                                 (y * 500));
             })};
}

// A transparent ramp in a fifth-version header, as image editors write it.
Dib alphaRamp() {
  return Dib{124,
             4,
             2,
             32,
             3,
             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
             {},
             packedRows(4, 2, 32, [](int x, int y) {
               return static_cast<std::uint32_t>((x * 80) << 24 | (y * 120) << 16 | 0x30 << 8 |
                                                 (200 - x * 40));
             })};
}

// RLE8: a run, a literal of three, a move, the end of a line and of the picture.
Dib rle8() {
  const std::string data = std::string{4, 1} + std::string{0, 3, 2, 3, 4, 0} +
                           std::string{0, 2, 1, 1} + std::string{2, 5, 0, 0} +
                           std::string{6, 2, 0, 0} + std::string{0, 1};
  return Dib{40, 7, 3, 8, 1, {}, colours(6), data};
}

// RLE4: runs of alternating pairs and an odd literal.
Dib rle4() {
  const std::string data = std::string{5, 0x12, 0, 0} +
                           std::string{0, 3, static_cast<char>(0x34), static_cast<char>(0x50)} +
                           std::string{2, static_cast<char>(0xF0), 0, 1};
  return Dib{40, 5, 2, 4, 2, {}, colours(16), data};
}

// An icon entry of `bpp` bits, every pixel set, whose mask clears its four
// corners.
Dib iconEntry(int bpp, int side) {
  Dib d =
      bpp <= 8
          ? indexed(bpp, side, side)
          : Dib{40, side, side, bpp, 0, {}, {}, packedRows(side, side, bpp, [bpp](int x, int y) {
                  return static_cast<std::uint32_t>((x * 40) << 16 | (y * 40) << 8 | 90) |
                         (bpp == 32 ? 0xFF000000u : 0u);
                })};
  d.icon = true;
  d.rows += packedRows(side, side, 1, [side](int x, int y) {
    return (x == 0 || x == side - 1) && (y == 0 || y == side - 1) ? 1u : 0u;
  });
  return d;
}

// An icon entry's bytes with the size and bits its directory entry gives.
struct Entry {
  std::string bytes;
  int side;
  int bits;
};

Entry bitmapEntry(int bits, int side) {
  return {iconEntry(bits, side).bytes(), side, bits};
}

// An icon file of the entries given, in that order, its directory as
// writers fill it (256 written as 0).
std::string iconFile(const std::vector<Entry>& entries) {
  std::string s;
  putLittle(s, 0, 2);
  putLittle(s, 1, 2);
  putLittle(s, static_cast<std::uint32_t>(entries.size()), 2);
  auto offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const Entry& e : entries) {
    const auto side = static_cast<std::uint32_t>(e.side % 256);
    putLittle(s, side, 1);
    putLittle(s, side, 1);
    putLittle(s, e.bits <= 8 ? (1u << e.bits) % 256 : 0, 1);
    putLittle(s, 0, 1);
    putLittle(s, 1, 2);
    putLittle(s, static_cast<std::uint32_t>(e.bits), 2);
    putLittle(s, static_cast<std::uint32_t>(e.bytes.size()), 4);
    putLittle(s, offset, 4);
    offset += static_cast<std::uint32_t>(e.bytes.size());
  }
  for (const Entry& e : entries)
    s += e.bytes;
  return s;
}

// A PNG entry of `side` pixels in one colour, half transparent.
Entry pngEntry(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(qRgba(10, 200, 30, 128));
  return {encode(image, "png"), side, 32};
}

// RGBA bytes as ImageMagick reads them from a file, or "" without it.
std::string magickPixels(const std::string& path, int frame) {
  // From the root: other tests may leave the process in a folder since removed.
  const std::string command =
      "cd / && convert '" + path + "[" + std::to_string(frame) + "]' -depth 8 rgba:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct Form {
  const char* name;
  std::string bytes;
  const char* format;
  int frame;  // the entry of an icon that ImageMagick reads
};

class ImageMagickPixels : public testing::TestWithParam<Form> {};

TEST_P(ImageMagickPixels, AreThePixelsShown) {
  const Form& f = GetParam();
  if (std::system("cd / && command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ImageMagick's convert absent";
  fmtest::TempTree folder;
  const std::string name = std::string("picture.") + f.format;
  folder.createFile(name, f.bytes);
  const std::string want = magickPixels(folder.path() + "/" + name, f.frame);
  ASSERT_FALSE(want.empty()) << "ImageMagick read nothing";

  gui::QtPictures pictures;
  vcl::Picture picture;
  ASSERT_TRUE(pictures.decode(f.bytes, f.format, picture));
  ASSERT_EQ(want.size(), picture.pixels.size() * 4);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t px = picture.pixels[i];
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(want[4 * i + k]); };
    const int x = static_cast<int>(i) % picture.width;
    const int y = static_cast<int>(i) / picture.width;
    EXPECT_EQ(px >> 24, at(3)) << "alpha at " << x << "," << y;
    if (at(3) == 0)
      continue;  // a transparent pixel's colour shows nowhere
    // Readers round channels wider than 8 bits each their own way.
    EXPECT_NEAR((px >> 16) & 0xFF, at(0), 1) << "red at " << x << "," << y;
    EXPECT_NEAR((px >> 8) & 0xFF, at(1), 1) << "green at " << x << "," << y;
    EXPECT_NEAR(px & 0xFF, at(2), 1) << "blue at " << x << "," << y;
  }
}

Dib topDown(Dib d) {
  std::string flipped;
  const std::size_t stride = d.rows.size() / static_cast<std::size_t>(d.height);
  for (int y = d.height - 1; y >= 0; --y)
    flipped += d.rows.substr(static_cast<std::size_t>(y) * stride, stride);
  d.rows = flipped;
  d.height = -d.height;
  return d;
}

Dib coreHeader(Dib d) {
  d.headerSize = 12;
  return d;
}

Dib shortPalette(Dib d, int count) {
  d.palette.resize(static_cast<std::size_t>(count));
  d.rows =
      packedRows(d.width, d.height, d.bpp, [count](int x, int y) { return indexAt(x, y, count); });
  return d;
}

Dib direct(int bpp, int compression, std::vector<std::uint32_t> masks) {
  return Dib{
      40, 5, 3, bpp, compression, std::move(masks), {}, packedRows(5, 3, bpp, [bpp](int x, int y) {
        const auto v = static_cast<std::uint32_t>(x * 53 + y * 71 + 9);
        return bpp == 16 ? (v * 977) & 0x7FFF : (v * 40503) & 0xFFFFFF;
      })};
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ImageMagickPixels,
    testing::Values(Form{"OneBit", indexed(1, 9, 3).file(), "bmp", 0},
                    Form{"FourBits", indexed(4, 7, 3).file(), "bmp", 0},
                    Form{"EightBitsShortPalette", shortPalette(indexed(8, 6, 4), 20).file(), "bmp",
                         0},
                    Form{"EightBitsTopDown", topDown(indexed(8, 5, 3)).file(), "bmp", 0},
                    Form{"OldestHeader", coreHeader(indexed(8, 5, 3)).file(), "bmp", 0},
                    Form{"Sixteen555", direct(16, 0, {}).file(), "bmp", 0},
                    Form{"Sixteen565", direct(16, 3, {0xF800, 0x07E0, 0x001F}).file(), "bmp", 0},
                    Form{"TwentyFour", direct(24, 0, {}).file(), "bmp", 0},
                    Form{"ThirtyTwo", direct(32, 0, {}).file(), "bmp", 0},
                    Form{"TenBitChannels", tenBitChannels().file(), "bmp", 0},
                    Form{"AlphaInFifthHeader", alphaRamp().file(), "bmp", 0},
                    Form{"Rle8", rle8().file(), "bmp", 0}, Form{"Rle4", rle4().file(), "bmp", 0},
                    Form{"IconOneBit", iconFile({bitmapEntry(1, 16)}), "ico", 0},
                    Form{"IconEightBits", iconFile({bitmapEntry(8, 16)}), "ico", 0},
                    Form{"IconTwentyFourBits", iconFile({bitmapEntry(24, 16)}), "ico", 0},
                    Form{"IconThirtyTwoBits", iconFile({bitmapEntry(32, 16)}), "ico", 0},
                    Form{"IconPng", iconFile({pngEntry(20)}), "ico", 0}));

// Of several entries, the one nearest 32 x 32 shows, of the most colours,
// whatever their order; the entry's own header tells its size.
struct Choice {
  const char* name;
  std::vector<std::pair<int, int>> entries;  // side, bits
  int side;
  int bits;
};

class IconChoice : public testing::TestWithParam<Choice> {};

TEST_P(IconChoice, ShowsTheEntryNearest32Of32) {
  std::vector<Entry> entries;
  for (const auto& [side, bits] : GetParam().entries)
    entries.push_back(side > 64 ? pngEntry(side) : bitmapEntry(bits, side));
  gui::QtPictures pictures;
  vcl::Picture picture;
  ASSERT_TRUE(pictures.decode(iconFile(entries), "ico", picture));
  EXPECT_EQ(picture.width, GetParam().side);
  EXPECT_EQ(picture.height, GetParam().side);
  // Each entry's colours tell it apart: the 8-bit palette, the 24-bit ramp.
  const std::uint32_t centre =
      picture.pixels[static_cast<std::size_t>(picture.width * (picture.height / 2) + 1)];
  vcl::Picture alone;
  ASSERT_TRUE(
      pictures.decode(iconFile({bitmapEntry(GetParam().bits, GetParam().side)}), "ico", alone));
  EXPECT_EQ(centre, alone.pixels[static_cast<std::size_t>(alone.width * (alone.height / 2) + 1)]);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, IconChoice,
    testing::Values(Choice{"LargestFirst", {{256, 32}, {48, 32}, {32, 24}, {16, 8}}, 32, 24},
                    Choice{"SmallestFirst", {{16, 8}, {32, 24}, {48, 32}, {256, 32}}, 32, 24},
                    Choice{"NoneAt32", {{48, 8}, {16, 8}, {24, 8}}, 24, 8},
                    Choice{"MostColoursAtTheSameSize", {{32, 4}, {32, 32}, {32, 8}}, 32, 32}));

struct BadCase {
  const char* name;
  std::string bytes;
  const char* format;
};

class QtPicturesRejectTest : public testing::TestWithParam<BadCase> {};

TEST_P(QtPicturesRejectTest, RefusesAndLeavesAnEmptyPicture) {
  gui::QtPictures pictures;
  vcl::Picture picture;
  picture.width = 7;
  EXPECT_FALSE(pictures.decode(GetParam().bytes, GetParam().format, picture));
  EXPECT_TRUE(picture.empty());
  EXPECT_TRUE(picture.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QtPicturesRejectTest,
    testing::Values(BadCase{"empty", "", "bmp"},
                    BadCase{"text as bmp", "not a picture at all", "bmp"},
                    BadCase{"text as ico", "not a picture at all", "ico"},
                    BadCase{"bmp read as ico", encode(sample(), "bmp"), "ico"},
                    BadCase{"cut bmp", encode(sample(), "bmp").substr(0, 30), "bmp"},
                    BadCase{"png bytes", encode(sample(), "png"), "png"},
                    BadCase{"rows missing", direct(24, 0, {}).file().substr(0, 80), "bmp"},
                    BadCase{"rle top down",
                            [] {
                              Dib d = rle8();
                              d.height = -d.height;
                              return d.file();
                            }(),
                            "bmp"}));

}  // namespace
