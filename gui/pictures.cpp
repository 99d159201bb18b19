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

// Of the pictures an icon file holds, the one nearest to the usual 32 x 32.
int bestIconIndex(QImageReader& reader) {
  const int count = reader.imageCount();
  int best = 0;
  int bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    if (!reader.jumpToImage(i))
      break;
    const QSize size = reader.size();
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

  // Enough for the largest picture accepted below, in 32-bit pixels.
  QImageReader::setAllocationLimit(1024);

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
    const int index = bestIconIndex(reader);
    if (!reader.jumpToImage(index))
      return false;
  }
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide || size.isEmpty())) {
    return false;
  }

  QImage image;
  if (!reader.read(&image) || image.isNull())
    return false;
  if (image.width() > kMaxSide || image.height() > kMaxSide)
    return false;
  image = image.convertToFormat(QImage::Format_ARGB32);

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
