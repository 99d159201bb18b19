// A framed container with a caption.
#pragma once

#include "components/captioned.h"

namespace vcl {

class TGroupBox : public TCaptionedControl {
 public:
  using TCaptionedControl::TCaptionedControl;
};

}  // namespace vcl
