// Picture files of a few bytes or kilobytes that declare 16384 x 16384 pixels
// (a gigabyte once decoded), for the tests and the benchmark: an RLE bitmap
// that ends at once, a bitmap of its headers alone, and icons holding a PNG
// (whose zero pixels are all there, compressed) or a bitmap header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fmtest::bombs {

inline constexpr std::uint32_t kSide = 16384;

inline void putLittle(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void putBig32(std::string& s, std::uint32_t v) {
  for (int i = 3; i >= 0; --i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The 40-byte bitmap information header.
inline std::string infoHeader(std::uint32_t width, std::uint32_t height, int bpp, int compression,
                              int colours) {
  std::string s;
  putLittle(s, 40, 4);
  putLittle(s, width, 4);
  putLittle(s, height, 4);
  putLittle(s, 1, 2);
  putLittle(s, static_cast<std::uint32_t>(bpp), 2);
  putLittle(s, static_cast<std::uint32_t>(compression), 4);
  putLittle(s, 0, 4);
  putLittle(s, 2835, 4);
  putLittle(s, 2835, 4);
  putLittle(s, static_cast<std::uint32_t>(colours), 4);
  putLittle(s, 0, 4);
  return s;
}

// A bitmap file of the given size and header, palette of `colours` and `data`.
inline std::string bitmapOf(std::uint32_t width, std::uint32_t height, int bpp, int compression,
                            int colours, const std::string& data) {
  const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * colours);
  std::string file = "BM";
  putLittle(file, offset + static_cast<std::uint32_t>(data.size()), 4);
  putLittle(file, 0, 4);
  putLittle(file, offset, 4);
  return file + infoHeader(width, height, bpp, compression, colours) +
         std::string(static_cast<std::size_t>(4 * colours), '\0') + data;
}

inline std::string bitmap(int bpp, int compression, int colours, const std::string& data) {
  return bitmapOf(kSide, kSide, bpp, compression, colours, data);
}

// Smaller declarations, each still far beyond what its file holds or what a
// picture may take: 8192 x 8192 and 60,000,000 x 1 uncompressed of 64 bytes,
// 8000 x 8000 in RLE8 of 64 bytes.
inline std::string squareBitmap() {
  return bitmapOf(8192, 8192, 24, 0, 0, std::string(10, '\0'));
}
inline std::string lineBitmap() {
  return bitmapOf(60'000'000, 1, 24, 0, 0, std::string(10, '\0'));
}
inline std::string rleSquareBitmap() {
  return bitmapOf(8000, 8000, 8, 1, 2, std::string{'\0', '\x01'});
}
// The largest kind of picture still shown: an RLE8 square of 7,600 pixels a
// side (220 MiB decoded, under the picture budget) in 64 bytes, for the
// benchmark's memory figure.
inline std::string largestShownBitmap() {
  return bitmapOf(7600, 7600, 8, 1, 2, std::string{'\0', '\x01'});
}

// 8-bit RLE whose data ends the picture at once: 1,080 bytes.
inline std::string rleBitmap() {
  return bitmap(8, 1, 256, std::string{'\0', '\x01'});
}

// 4-bit, uncompressed, no pixel data: 118 bytes.
inline std::string headerOnlyBitmap() {
  return bitmap(4, 0, 16, {});
}

inline std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A zlib stream of `n` zero bytes: one literal, then matches of 258 bytes at
// distance 1, with the fixed Huffman codes (13 bits per 258 bytes).
inline std::string zlibZeros(std::uint64_t n) {
  std::string out = "\x78\x01";
  std::uint32_t acc = 0;
  int bits = 0;
  auto put = [&](std::uint32_t value, int count) {  // least significant bit first
    acc |= value << bits;
    bits += count;
    while (bits >= 8) {
      out += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  auto code = [&](std::uint32_t value, int count) {  // Huffman codes: most significant first
    for (int i = count - 1; i >= 0; --i)
      put((value >> i) & 1u, 1);
  };
  put(1, 1);      // last block
  put(1, 2);      // fixed codes
  code(0x30, 8);  // literal 0
  for (std::uint64_t i = 0; i < (n - 1) / 258; ++i) {
    code(0xC5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  for (std::uint64_t i = 0; i < (n - 1) % 258; ++i)
    code(0x30, 8);
  code(0, 7);  // end of block
  put(0, 7);   // to the byte
  const std::uint32_t adler = static_cast<std::uint32_t>((n % 65521) << 16) | 1u;
  putBig32(out, adler);
  return out;
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
  std::string s;
  putBig32(s, static_cast<std::uint32_t>(data.size()));
  s += type + data;
  putBig32(s, crc32(type + data));
  return s;
}

// A grey PNG of kSide x kSide zero pixels, every row there.
inline std::string png() {
  std::string header;
  putBig32(header, kSide);
  putBig32(header, kSide);
  header += std::string{8, 0, 0, 0, 0};
  const std::uint64_t raw = std::uint64_t{kSide + 1} * kSide;  // a filter byte per row
  return "\x89PNG\r\n\x1A\n" + pngChunk("IHDR", header) + pngChunk("IDAT", zlibZeros(raw)) +
         pngChunk("IEND", "");
}

// An icon file of one picture, whose directory entry says 256 x 256.
inline std::string icon(const std::string& image) {
  std::string s;
  putLittle(s, 0, 2);
  putLittle(s, 1, 2);
  putLittle(s, 1, 2);
  s += std::string(4, '\0');
  putLittle(s, 1, 2);
  putLittle(s, 32, 2);
  putLittle(s, static_cast<std::uint32_t>(image.size()), 4);
  putLittle(s, 22, 4);
  return s + image;
}

inline std::string pngIcon() {
  return icon(png());
}

// A 32-bit bitmap header whose height counts the mask too; no pixels.
inline std::string bitmapIcon() {
  return icon(infoHeader(kSide, 2 * kSide, 32, 0, 0));
}

}  // namespace fmtest::bombs
