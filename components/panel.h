// A plain container.
#pragma once

#include <string>

#include "components/control.h"

namespace vcl {

class TPanel : public TControl {
 public:
  using TControl::TControl;
};

}  // namespace vcl
