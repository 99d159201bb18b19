// A static text of the window. It has no system window of its own.
#pragma once

#include "components/captioned.h"

namespace vcl {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TLabel : public TCaptionedControl {
 public:
  using TCaptionedControl::TCaptionedControl;

  // An auto-sized label is as wide as its caption (the view measures it); a
  // fixed one keeps its box and places its caption in it.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { assign(autoSize_, v, Property::AutoSize); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { assign(alignment_, v, Property::Alignment); }

 private:
  bool autoSize_ = true;
  TAlignment alignment_ = TAlignment::taLeftJustify;
};

}  // namespace vcl
