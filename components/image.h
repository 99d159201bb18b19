// The picture view. With AutoSize it takes the size of its picture.
#pragma once

#include <string>

#include "components/control.h"
#include "components/ports.h"

namespace vcl {

class TImage : public TControl {
 public:
  using TControl::TControl;

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }

  const Picture& GetPicture() const { return picture_; }
  void SetPicture(Picture picture) {
    picture_ = std::move(picture);
    notifyProperty(Property::Picture);
    if (autoSize_ && !picture_.empty()) {
      SetWidth(picture_.width);
      SetHeight(picture_.height);
    }
  }

 private:
  bool autoSize_ = false;
  Picture picture_;
};

}  // namespace vcl
