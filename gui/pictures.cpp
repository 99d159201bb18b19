/*
 * Decodes BMP files and icon files into the ARGB pixels of a vcl::Picture for the picture port.
 * admits decides from a file's size, and for a BMP from its first bytes, whether decoding would
 * stay within vcl::kPictureMemory. decode resets the output, dispatches on the format, and clears
 * the output again on any failure. For an icon, the directory is turned into IconEntry records
 * taken from each entry's own header, one entry is chosen by its nearness to 32 x 32 and then by
 * its colour depth, and that entry goes either to Qt's PNG reader or to dib::decode. Each decoding
 * path checks the memory bound before it decodes.
 */
#include "gui/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "gui/dib.h"

namespace gui {

namespace {

// The leading bytes that mark an icon entry stored as a PNG rather than as a bitmap.
constexpr std::string_view kPng = "\x89PNG\r\n\x1A\n";
// The directory header is 6 bytes and each directory record is 16, so record i starts at 6 + 16 *
// i; record 2, for example, starts at 38.
constexpr std::size_t kIconDirectory = 6;
constexpr std::size_t kIconEntry = 16;

// Reads `bytes` bytes at `at` as a little-endian number, taking the last byte first, so the bytes
// 0x34 0x12 give 0x1234. The caller must make sure the bytes lie inside `b`.
std::uint32_t little(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Reads four bytes at `at` as a big-endian number, as the PNG header stores its width and height.
std::uint32_t big32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// An entry of an icon file, with what its own header declares (the
// directory's one-byte figures say 0 for 256 and need not be right).
struct IconEntry {
  std::string_view bytes;
  bool png = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  int bits = 0;  // per pixel
};

// A PNG's size and bits per pixel from its header; nullopt when it has none.
std::optional<IconEntry> pngEntry(std::string_view bytes) {
  // The 33-byte minimum covers the IHDR fields read below, which run up to byte 25. An entry whose
  // first chunk is not IHDR gives nullopt, and iconEntries then leaves that entry out.
  if (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  // Bits per pixel are the bit depth at byte 24 times the channel count this table gives for the
  // colour type at byte 25. A colour type the table does not list gives 0 bits, and such an entry
  // loses every tie on colours.
  static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  const auto type = static_cast<unsigned char>(bytes[25]);
  const int channels = type < std::size(kChannels) ? kChannels[type] : 0;
  return IconEntry{bytes, true, big32(bytes, 16), big32(bytes, 20),
                   static_cast<unsigned char>(bytes[24]) * channels};
}

// The entries whose headers can be read, in the directory's order.
std::vector<IconEntry> iconEntries(std::string_view file) {
  std::vector<IconEntry> entries;
  // A file that is too short, whose first field is not 0, or whose type is neither 1 nor 2 yields
  // no entries, and decodeIcon then fails.
  if (file.size() < kIconDirectory || little(file, 0, 2) != 0 ||
      (little(file, 2, 2) != 1 && little(file, 2, 2) != 2))
    return entries;
  const std::size_t count = little(file, 4, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kIconDirectory + kIconEntry * i;
    // A directory that declares more records than the file holds is read only as far as its
    // records fit.
    if (file.size() < at + kIconEntry)
      break;
    const std::uint32_t size = little(file, at + 8, 4);
    const std::uint32_t offset = little(file, at + 12, 4);
    // An entry that starts past the file is skipped. substr clips `size` to the bytes that remain,
    // so an oversized length only shortens the view.
    if (offset >= file.size())
      continue;
    const std::string_view bytes = file.substr(offset, size);
    if (bytes.starts_with(kPng)) {
      if (const auto entry = pngEntry(bytes))
        entries.push_back(*entry);
    } else if (dib::Layout layout; dib::readIconHeaders(bytes, layout)) {
      entries.push_back(IconEntry{bytes, false, static_cast<std::uint64_t>(layout.width),
                                  static_cast<std::uint64_t>(layout.height), layout.bitCount});
    }
  }
  return entries;
}

// The entry nearest 32 x 32, the size the view shows; of those, the one of
// the most colours; of those, the first.
const IconEntry* bestIconEntry(const std::vector<IconEntry>& entries) {
  const IconEntry* best = nullptr;
  std::uint64_t bestDistance = 0;
  for (const IconEntry& e : entries) {
    // The distance is the sum of each side's distance from 32. A 48 x 48 entry and a 16 x 16 entry
    // both score 32, a 256 x 256 entry scores 448, and a tie goes to the greater bit count, or
    // else to the earlier entry.
    const auto off = [](std::uint64_t side) { return side > 32 ? side - 32 : 32 - side; };
    const std::uint64_t distance = off(e.width) + off(e.height);
    if (best == nullptr || distance < bestDistance ||
        (distance == bestDistance && e.bits > best->bits)) {
      best = &e;
      bestDistance = distance;
    }
  }
  return best;
}

// A PNG entry through Qt's reader: its decoded picture and our copy of it
// live at once, so it may take twice the pixels' bytes.
bool decodePng(const IconEntry& entry, std::uint64_t fileBytes, vcl::Picture& out) {
  // Eight bytes a pixel covers the two 4-byte ARGB copies that live at once, plus the file itself.
  // A zero side is rejected before the reader runs.
  if (entry.width == 0 || entry.height == 0 ||
      fileBytes + 8 * entry.width * entry.height > vcl::kPictureMemory)
    return false;
  // Qt's allocation limit is given in megabytes, so the byte budget is shifted down by 20 bits.
  QImageReader::setAllocationLimit(static_cast<int>(vcl::kPictureMemory >> 20));
  QBuffer buffer;
  // fromRawData wraps the entry's bytes without copying them, so `file` must outlive the reader,
  // which it does within this call.
  buffer.setData(
      QByteArray::fromRawData(entry.bytes.data(), static_cast<qsizetype>(entry.bytes.size())));
  if (!buffer.open(QIODevice::ReadOnly))
    return false;
  QImageReader reader(&buffer, "png");
  // The reader is held to the PNG plugin whatever the content looks like.
  reader.setDecideFormatFromContent(false);
  QImage image;
  // A decoded picture whose size differs from what the header declared is rejected, since the
  // memory check above was made from the header.
  if (!reader.read(&image) || image.isNull() || image.width() != static_cast<int>(entry.width) ||
      image.height() != static_cast<int>(entry.height))
    return false;
  image.convertTo(QImage::Format_ARGB32);
  out.width = image.width();
  out.height = image.height();
  // Rows are copied one scanline at a time into a dense width-by-height buffer.
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(line, line + out.width,
              out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return true;
}

bool decodeIcon(std::string_view file, vcl::Picture& out) {
  const std::vector<IconEntry> entries = iconEntries(file);
  const IconEntry* best = bestIconEntry(entries);
  if (best == nullptr)
    return false;
  if (best->png)
    return decodePng(*best, file.size(), out);
  // Only the dimensions were kept in IconEntry, so the bitmap headers are read again into a full
  // Layout for the budget check and for dib::decode.
  dib::Layout layout;
  return dib::readIconHeaders(best->bytes, layout) &&
         file.size() + dib::decodedBytes(layout) <= vcl::kPictureMemory &&
         dib::decode(best->bytes, layout, out);
}

bool bitmapFits(std::string_view head, std::uint64_t size, dib::Layout& layout) {
  return dib::readFileHeaders(head, size, layout) &&
         size + dib::decodedBytes(layout) <= vcl::kPictureMemory;
}

}  // namespace

// For "bmp" the headers are read from `head` with the declared `size`. An "ico" file passes on its
// total size alone, and any other format is refused.
bool QtPictures::admits(std::string_view head, std::uint64_t size, std::string_view format) {
  dib::Layout layout;
  if (format == "bmp")
    return bitmapFits(head, size, layout);
  return format == "ico" && size <= vcl::kPictureMemory;
}

bool QtPictures::decode(std::string_view bytes, std::string_view format, vcl::Picture& out) {
  // Clearing `out` first, and again after a failed decode, means a caller never sees a partly
  // filled picture.
  out = vcl::Picture{};
  bool decoded = false;
  if (format == "bmp") {
    dib::Layout layout;
    decoded = bitmapFits(bytes, bytes.size(), layout) && dib::decode(bytes, layout, out);
  } else if (format == "ico") {
    decoded = decodeIcon(bytes, out);
  }
  if (!decoded)
    out = vcl::Picture{};
  return decoded;
}

}  // namespace gui
