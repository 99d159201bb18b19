// Device-independent bitmaps, the pixels of BMP files and of icon entries,
// decoded straight into the one buffer that the picture keeps and the view
// draws. Our own reader rather than Qt's: Qt 6.4 draws 10-bit colour masks
// black, ignores the transparency mask of 24-bit icon entries, and decodes
// indexed and RLE bitmaps into an indexed copy converted afterwards; here the
// headers are checked against the bytes before any pixel is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "components/ports.h"

namespace gui::dib {

// What a bitmap's headers declare.
struct Layout {
  int width = 0;
  int height = 0;  // rows of the picture (an icon's mask not counted)
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = 0;         // 0 none, 1 RLE8, 2 RLE4, 3 and 6 masks
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha (0: no alpha)
  std::vector<std::uint32_t> palette;    // opaque ARGB colours
  std::uint64_t pixelOffset = 0;         // where the pixels start in the bytes
  bool iconMask = false;                 // a 1-bit transparency mask follows the pixels
};

// Reads the headers of a BMP file; `head` holds at least its headers and
// palette (or the whole file), `fileSize` is the whole file's size. False
// when they are not a bitmap's this reader decodes, or when an uncompressed
// bitmap's file cannot hold its declared pixels.
bool readFileHeaders(std::string_view head, std::uint64_t fileSize, Layout& out);

// Reads the headers of an icon entry stored as a bitmap: no file header, a
// height that counts the transparency mask too. False as above.
bool readIconHeaders(std::string_view entry, Layout& out);

// The bytes the decoded picture takes: 4 a pixel.
std::uint64_t decodedBytes(const Layout& layout);

// Decodes the pixels of `bytes` (the file, or the icon entry) as `layout`
// says, into 32-bit ARGB rows from the top. RLE pixels the data never
// reaches take the first colour of the palette.
bool decode(std::string_view bytes, const Layout& layout, vcl::Picture& out);

}  // namespace gui::dib
