// Push buttons: the plain one and the one with a picture beside its caption.
#pragma once

#include "components/captioned.h"

namespace vcl {

// The caption is raw: "&" marks the access key.
class TButton : public TCaptionedControl {
 public:
  using TCaptionedControl::TCaptionedControl;

  TNotifyEvent OnClick;

  // The user pressed the button.
  void userClick() {
    if (OnClick)
      OnClick(this);
  }
};

// The picture beside the caption is the view's business; `Kind` only says
// which stock picture and behaviour it carries.
enum class TBitBtnKind { bkCustom, bkClose };

class TBitBtn : public TButton {
 public:
  using TButton::TButton;

  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind) { kind_ = kind; }

 private:
  TBitBtnKind kind_ = TBitBtnKind::bkCustom;
};

}  // namespace vcl
