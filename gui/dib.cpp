#include "gui/dib.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace gui::dib {

namespace {

constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kCoreHeader = 12;
constexpr std::size_t kInfoHeader = 40;
// Sides beyond this are no picture anyone draws; they also keep the
// arithmetic below far from overflowing.
constexpr std::int64_t kMaxSide = std::int64_t{1} << 28;

std::uint32_t little(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint64_t rowStride(const Layout& l) {
  return (static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.bitCount) + 31) / 32 *
         4;
}

std::uint64_t maskStride(const Layout& l) {
  return (static_cast<std::uint64_t>(l.width) + 31) / 32 * 4;
}

bool validForm(const Layout& l) {
  switch (l.compression) {
    case kNone:
      return l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 || l.bitCount == 16 ||
             l.bitCount == 24 || l.bitCount == 32;
    case kRle8:
      return l.bitCount == 8 && !l.topDown;
    case kRle4:
      return l.bitCount == 4 && !l.topDown;
    case kBitFields:
    case kAlphaBitFields:
      return (l.bitCount == 16 || l.bitCount == 32) && (l.masks[0] | l.masks[1] | l.masks[2]) != 0;
    default:  // JPEG or PNG inside a bitmap, OS/2 Huffman and RLE24: not read
      return false;
  }
}

void defaultMasks(Layout& l) {
  if (l.compression == kBitFields || l.compression == kAlphaBitFields)
    return;
  l.masks = l.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                             : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
}

// The information header at `at` and the masks and palette after it; `at`
// ends past the palette. False when the bytes end inside them.
bool readInfo(std::string_view b, std::size_t& at, Layout& l, bool icon) {
  if (b.size() - at < 4)
    return false;
  const std::uint32_t size = little(b, at, 4);
  if (size < kCoreHeader || size > b.size() - at)
    return false;
  const bool core = size < 16;
  std::int64_t width = 0;
  std::int64_t height = 0;
  if (core) {
    width = little(b, at + 4, 2);
    height = little(b, at + 6, 2);
    l.bitCount = static_cast<int>(little(b, at + 10, 2));
  } else {
    width = static_cast<std::int32_t>(little(b, at + 4, 4));
    height = static_cast<std::int32_t>(little(b, at + 8, 4));
    l.bitCount = static_cast<int>(little(b, at + 14, 2));
    l.compression = size >= 20 ? little(b, at + 16, 4) : kNone;
  }
  l.topDown = height < 0;
  height = height < 0 ? -height : height;
  if (icon)
    height /= 2;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return false;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);
  l.iconMask = icon;
  std::uint32_t colours = !core && size >= 36 ? little(b, at + 32, 4) : 0;
  at += size;
  if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
    // In the header from its fourth version on; after a plain one.
    const int count = l.compression == kAlphaBitFields ? 4 : 3;
    const std::size_t from = size >= kInfoHeader + 12 ? at - size + kInfoHeader : at;
    if (b.size() < from + 4 * static_cast<std::size_t>(count))
      return false;
    for (int i = 0; i < count; ++i)
      l.masks[static_cast<std::size_t>(i)] = little(b, from + 4 * static_cast<std::size_t>(i), 4);
    if (size >= kInfoHeader + 16)
      l.masks[3] = little(b, at - size + kInfoHeader + 12, 4);
    if (from == at)
      at += 4 * static_cast<std::size_t>(count);
  }
  defaultMasks(l);
  if (icon && l.bitCount == 32 && l.compression == kNone)
    l.masks[3] = 0xFF000000u;  // an icon's fourth byte is its transparency
  if (l.bitCount > 8)
    return true;
  const std::uint32_t full = 1u << std::clamp(l.bitCount, 0, 8);
  colours = colours == 0 || colours > full ? full : colours;
  const std::size_t entry = core ? 3 : 4;
  if (b.size() - at < colours * entry)
    return false;
  l.palette.resize(colours);
  for (std::uint32_t i = 0; i < colours; ++i)
    l.palette[i] = kOpaque | little(b, at + i * entry, 3);
  at += colours * entry;
  return true;
}

// An uncompressed bitmap's file holds every row it declares (the last one
// may stop at its last pixel); an icon's holds its mask too.
bool holdsPixels(const Layout& l, std::uint64_t available) {
  if (l.compression == kRle8 || l.compression == kRle4)
    return true;
  const std::uint64_t lastRow =
      (static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.bitCount) + 7) / 8;
  return available >= rowStride(l) * static_cast<std::uint64_t>(l.height - 1) + lastRow;
}

// One of the colour masks: its bits scaled to 8.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0)
      return;
    shift = std::countr_zero(m);
    bits = std::bit_width(m >> shift);
  }
  // Wider channels keep their top 8 bits; narrower ones repeat their bits
  // (5 bits abcde give abcdeabc), as image readers widen them.
  std::uint32_t operator()(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8)
      return v >> (bits - 8);
    std::uint32_t wide = 0;
    int filled = 0;
    for (; filled < 8; filled += bits)
      wide = (wide << bits) | v;
    return wide >> (filled - 8);
  }
};

void decodeRows(std::string_view b, const Layout& l, std::uint32_t* out) {
  const std::uint64_t stride = rowStride(l);
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
  const auto* data = reinterpret_cast<const unsigned char*>(b.data() + l.pixelOffset);
  const std::uint32_t black = kOpaque;
  for (int y = 0; y < l.height; ++y) {
    const auto row = static_cast<std::uint64_t>(l.topDown ? y : l.height - 1 - y);
    const unsigned char* src = data + row * stride;
    std::uint32_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width);
    for (int x = 0; x < l.width; ++x) {
      if (l.bitCount <= 8) {
        const int bit = x * l.bitCount;
        const unsigned index =
            (src[bit / 8] >> (8 - l.bitCount - bit % 8)) & ((1u << l.bitCount) - 1);
        dst[x] = index < l.palette.size() ? l.palette[index] : black;
        continue;
      }
      const unsigned char* p = src + static_cast<std::ptrdiff_t>(x) * (l.bitCount / 8);
      if (l.bitCount == 24) {
        dst[x] = kOpaque | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        continue;
      }
      const std::uint32_t v = l.bitCount == 16
                                  ? std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8)
                                  : std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                        (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
      const std::uint32_t a = l.masks[3] != 0 ? alpha(v) : 0xFF;
      dst[x] = (a << 24) | (red(v) << 16) | (green(v) << 8) | blue(v);
    }
  }
}

// RLE8 and RLE4, rows from the bottom: runs, end of line, end of picture,
// moves, and literal pixels padded to a word. Pixels outside the picture are
// dropped; each step reads at least two bytes, so the work follows the input.
void decodeRle(std::string_view b, const Layout& l, std::uint32_t* out) {
  const bool four = l.compression == kRle4;
  const std::uint32_t first = l.palette.empty() ? kOpaque : l.palette[0];
  std::fill_n(out, static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height), first);
  auto put = [&](std::int64_t x, std::int64_t y, unsigned index) {
    if (x < l.width && y < l.height) {
      out[static_cast<std::size_t>(l.height - 1 - y) * static_cast<std::size_t>(l.width) +
          static_cast<std::size_t>(x)] = index < l.palette.size() ? l.palette[index] : kOpaque;
    }
  };
  const auto* p = reinterpret_cast<const unsigned char*>(b.data());
  std::size_t at = static_cast<std::size_t>(l.pixelOffset);
  std::int64_t x = 0;
  std::int64_t y = 0;
  while (at + 2 <= b.size() && y < l.height) {
    const unsigned count = p[at];
    const unsigned code = p[at + 1];
    at += 2;
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i, ++x)
        put(x, y, four ? (i % 2 == 0 ? code >> 4 : code & 0xF) : code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (at + 2 > b.size())
        break;
      x += p[at];
      y += p[at + 1];
      at += 2;
    } else {
      const std::size_t bytes = four ? (code + 1) / 2 : code;
      if (at + bytes > b.size())
        break;
      for (unsigned i = 0; i < code; ++i, ++x)
        put(x, y, four ? (i % 2 == 0 ? p[at + i / 2] >> 4 : p[at + i / 2] & 0xF) : p[at + i]);
      at += bytes + bytes % 2;
    }
  }
}

// An icon's 1-bit mask after its pixels: a set bit is a transparent pixel.
// A 32-bit entry carries its own transparency unless every alpha is zero.
void applyIconMask(std::string_view b, const Layout& l, std::uint32_t* out) {
  const std::size_t count = static_cast<std::size_t>(l.width) * static_cast<std::size_t>(l.height);
  if (l.bitCount == 32 && std::any_of(out, out + count, [](std::uint32_t px) { return px >> 24; }))
    return;
  const std::uint64_t at = l.pixelOffset + rowStride(l) * static_cast<std::uint64_t>(l.height);
  const std::uint64_t stride = maskStride(l);
  if (b.size() < at || b.size() - at < stride * static_cast<std::uint64_t>(l.height)) {
    if (l.bitCount == 32)  // no mask to tell: shown opaque
      std::for_each(out, out + count, [](std::uint32_t& px) { px |= kOpaque; });
    return;
  }
  const auto* mask = reinterpret_cast<const unsigned char*>(b.data() + at);
  for (int y = 0; y < l.height; ++y) {
    const unsigned char* row = mask + static_cast<std::uint64_t>(l.height - 1 - y) * stride;
    std::uint32_t* dst = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width);
    for (int x = 0; x < l.width; ++x) {
      const bool clear = (row[x / 8] >> (7 - x % 8)) & 1;
      dst[x] = clear ? dst[x] & 0xFFFFFF : dst[x] | kOpaque;
    }
  }
}

}  // namespace

bool readFileHeaders(std::string_view head, std::uint64_t fileSize, Layout& out) {
  out = Layout{};
  if (head.size() < kFileHeader + 4 || head.substr(0, 2) != "BM" || fileSize < head.size())
    return false;
  std::size_t at = kFileHeader;
  if (!readInfo(head, at, out, false) || !validForm(out))
    return false;
  // Pixels where the file header says, unless that is inside the headers or
  // past the end: then right after the palette, where writers put them.
  const std::uint64_t offset = little(head, 10, 4);
  out.pixelOffset = offset >= at && offset < fileSize ? offset : at;
  return holdsPixels(out, fileSize - out.pixelOffset);
}

bool readIconHeaders(std::string_view entry, Layout& out) {
  out = Layout{};
  std::size_t at = 0;
  if (!readInfo(entry, at, out, true) || !validForm(out) || out.compression == kRle8 ||
      out.compression == kRle4)
    return false;
  out.pixelOffset = at;
  return holdsPixels(out, entry.size() - at);
}

std::uint64_t decodedBytes(const Layout& layout) {
  return 4 * static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
}

bool decode(std::string_view bytes, const Layout& layout, vcl::Picture& out) {
  out = vcl::Picture{};
  if (layout.width <= 0 || layout.height <= 0 || layout.pixelOffset > bytes.size() ||
      !holdsPixels(layout, bytes.size() - layout.pixelOffset))
    return false;
  const std::uint64_t count = decodedBytes(layout) / 4;
  if (count > std::numeric_limits<std::size_t>::max() / 4)
    return false;
  out.pixels.resize(static_cast<std::size_t>(count));
  if (layout.compression == kRle8 || layout.compression == kRle4)
    decodeRle(bytes, layout, out.pixels.data());
  else
    decodeRows(bytes, layout, out.pixels.data());
  if (layout.iconMask)
    applyIconMask(bytes, layout, out.pixels.data());
  out.width = layout.width;
  out.height = layout.height;
  return true;
}

}  // namespace gui::dib
