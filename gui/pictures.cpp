#include "gui/pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace gui {

namespace {

std::uint32_t little32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t big32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The size that picture `index` of an icon file declares in its own header
// (a PNG's, or a bitmap's whose height counts its mask too): the one its
// reader decodes, which the directory's one-byte figures need not tell.
// Invalid when the header cannot be read.
QSize iconImageSize(std::string_view bytes, int index) {
  const std::size_t entry = 6 + 16 * static_cast<std::size_t>(index);
  if (entry + 16 > bytes.size())
    return {};
  const std::size_t at = little32(bytes, entry + 12);
  if (at > bytes.size() || bytes.size() - at < 24)
    return {};
  constexpr std::string_view kPng = "\x89PNG\r\n\x1A\n";
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  if (bytes.substr(at, kPng.size()) == kPng) {
    width = big32(bytes, at + 16);
    height = big32(bytes, at + 20);
  } else {
    width = static_cast<std::uint64_t>(
        std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(little32(bytes, at + 4)))));
    height = static_cast<std::uint64_t>(std::abs(
                 static_cast<std::int64_t>(static_cast<std::int32_t>(little32(bytes, at + 8))))) /
             2;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<int>::max();
  return QSize(static_cast<int>(std::min(width, kMax)), static_cast<int>(std::min(height, kMax)));
}

// The picture's decoded pixels fit within the limit.
bool fits(QSize size) {
  return size.width() > 0 && size.height() > 0 &&
         static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4 <=
             QtPictures::kMaxDecodedBytes;
}

// The size that `reader`'s current picture declares.
QSize declaredSize(QImageReader& reader, std::string_view bytes, std::string_view format) {
  if (format == "ico") {
    const QSize own = iconImageSize(bytes, reader.currentImageNumber());
    if (own.isValid())
      return own;
  }
  return reader.size();
}

// Of the pictures an icon file holds, the one nearest to the usual 32 x 32.
int bestIconIndex(QImageReader& reader, std::string_view bytes) {
  const int count = reader.imageCount();
  int best = 0;
  int bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i))
      break;
    const QSize size = declaredSize(reader, bytes, "ico");
    const int distance = std::abs(size.width() - 32) + std::abs(size.height() - 32);
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

bool QtPictures::decode(std::string_view bytes, std::string_view format, vcl::Picture& out) {
  out = vcl::Picture{};
  if (bytes.empty() || (format != "bmp" && format != "ico"))
    return false;
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return false;

  // Qt's own guard, in megabytes, for what the header check below cannot see.
  QImageReader::setAllocationLimit(static_cast<int>(kMaxDecodedBytes >> 20));

  const QByteArray data =
      QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly))
    return false;
  const QByteArray formatName(format.data(), static_cast<qsizetype>(format.size()));
  QImageReader reader(&buffer, formatName);
  reader.setDecideFormatFromContent(false);
  if (!reader.canRead())
    return false;

  if (format == "ico") {
    const int index = bestIconIndex(reader, bytes);
    if (!reader.jumpToImage(index))
      return false;
  }
  const QSize size = declaredSize(reader, bytes, format);
  if (size.isValid() && !fits(size))
    return false;

  QImage image;
  if (!reader.read(&image) || image.isNull() || !fits(image.size()))
    return false;
  image.convertTo(QImage::Format_ARGB32);

  out.width = image.width();
  out.height = image.height();
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::copy(line, line + out.width,
              out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return true;
}

}  // namespace gui
