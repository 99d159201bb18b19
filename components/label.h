// A static text of the window. It has no system window of its own.
#pragma once

#include "components/captioned.h"

namespace vcl {

class TLabel : public TCaptionedControl {
 public:
  using TCaptionedControl::TCaptionedControl;
};

}  // namespace vcl
