// Picture reading with Qt's image readers: BMP and ICO bytes to ARGB pixels.
#pragma once

#include "components/ports.h"

namespace gui {

class QtPictures : public vcl::PicturePort {
 public:
  // Pictures larger than this on either side are refused before any pixel is read.
  static constexpr int kMaxSide = 16384;

  bool decode(std::string_view bytes, std::string_view format, vcl::Picture& out) override;
};

}  // namespace gui
