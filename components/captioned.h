// A control that shows a caption: labels, group boxes, buttons, the window.
#pragma once

#include <string>

#include "components/control.h"

namespace vcl {

class TCaptionedControl : public TControl {
 public:
  TCaptionedControl(std::string name, TControl* parent, int left, int top, int width, int height,
                    std::string caption = {})
      : TControl(std::move(name), parent, left, top, width, height), caption_(std::move(caption)) {}

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { assign(caption_, caption, Property::Caption); }

 private:
  std::string caption_;
};

}  // namespace vcl
