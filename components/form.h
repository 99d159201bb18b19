// The main window's own behaviour: caption, frame, first showing and the
// resize notice. Headless, the frame is 10 pixels wide and 27 high in all.
#pragma once

#include <string>

#include "components/captioned.h"

namespace vcl {

class TForm : public TCaptionedControl {
 public:
  static constexpr int kFrameWidth = 10;
  static constexpr int kFrameHeight = 27;
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  TForm(std::string name, int left, int top, int width, int height)
      : TCaptionedControl(std::move(name), nullptr, left, top, width, height) {}

  int ClientWidth() const { return Width() - kFrameWidth; }
  int ClientHeight() const { return Height() - kFrameHeight; }

  // Runs on every size notice once the window has been shown.
  TNotifyEvent OnResize;
  // Told when the window has been closed (the view ends the message loop).
  TNotifyEvent OnClose;

  bool Shown() const { return shown_; }
  bool Closed() const { return closed_; }

  // Centres the window on the screen and shows it; showing gives it its size,
  // which is its first size notice.
  void Show() {
    SetLeft((kScreenWidth - Width()) / 2);
    SetTop((kScreenHeight - Height()) / 2);
    shown_ = true;
    Resized();
  }
  void Close() {
    if (closed_)
      return;
    closed_ = true;
    if (OnClose)
      OnClose(this);
  }

  // The user drags the frame to an outer size.
  void userResize(int width, int height) { SetBounds(Left(), Top(), width, height); }

 protected:
  void Resized() override {
    if (shown_ && OnResize)
      OnResize(this);
  }

 private:
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace vcl
