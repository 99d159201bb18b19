// Push buttons: the plain one and the one with a picture beside its caption.
#pragma once

#include <string>

#include "components/control.h"

namespace vcl {

class TButton : public TControl {
 public:
  TButton(std::string name, TControl* parent, int left, int top, int width, int height,
          std::string caption = {})
      : TControl(std::move(name), parent, left, top, width, height), caption_(std::move(caption)) {}

  // Raw caption: "&" marks the access key.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption) { assign(caption_, caption, "Caption"); }

  TNotifyEvent OnClick;

  // The user pressed the button.
  void userClick() {
    if (OnClick)
      OnClick(this);
  }

 private:
  std::string caption_;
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
