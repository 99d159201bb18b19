// Picture reading: BMP files and the entries of icon files to ARGB pixels,
// bitmaps by our own reader (dib.h), icon entries stored as PNG by Qt's.
#pragma once

#include <cstdint>

#include "components/ports.h"

namespace gui {

class QtPictures : public vcl::PicturePort {
 public:
  // A BMP file's headers are read from its first bytes; an icon file is
  // checked whole, since its entries may stand anywhere in it.
  bool admits(std::string_view head, std::uint64_t size, std::string_view format) override;
  // An icon file shows its entry nearest 32 x 32, of the most colours.
  bool decode(std::string_view bytes, std::string_view format, vcl::Picture& out) override;
};

}  // namespace gui
