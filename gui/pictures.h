// Picture reading with Qt's image readers: BMP and ICO bytes to ARGB pixels.
#pragma once

#include <cstdint>

#include "components/ports.h"

namespace gui {

class QtPictures : public vcl::PicturePort {
 public:
  // Pictures whose decoded pixels (4 bytes each) would take more memory than
  // this are refused from their header, before any pixel is read; a long thin
  // picture of any side's length is shown. Qt's readers default to this too.
  static constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{256} << 20;

  bool decode(std::string_view bytes, std::string_view format, vcl::Picture& out) override;
};

}  // namespace gui
