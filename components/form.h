// The main window's own behaviour: caption, frame, first showing and the
// resize notice; and what a view needs of any window: the application that
// runs its events, its controls and its menus. The frame is 10 pixels wide
// and 27 high in all until the window system reports its own.
#pragma once

#include <string>
#include <vector>

#include "components/application.h"
#include "components/captioned.h"
#include "components/menu.h"

namespace vcl {

class TForm : public TCaptionedControl {
 public:
  static constexpr int kDefaultFrameWidth = 10;
  static constexpr int kDefaultFrameHeight = 27;
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  TForm(std::string name, Application& application, int left, int top, int width, int height)
      : TCaptionedControl(std::move(name), nullptr, left, top, width, height), app_(application) {}

  Application& App() { return app_; }
  // The controls of the window in design order (containers before their contents).
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The window's menus in order.
  const std::vector<TPopupMenu*>& Menus() const { return menus_; }

  int ClientWidth() const { return Width() - frameWidth_; }
  int ClientHeight() const { return Height() - frameHeight_; }

  // The frame around the client area, in all (both borders, title bar).
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  // The window system tells the frame it really draws. The outer size stays
  // the window's own; the client area follows, with a size notice.
  void SetFrame(int width, int height) {
    if (width == frameWidth_ && height == frameHeight_)
      return;
    frameWidth_ = width;
    frameHeight_ = height;
    notifyProperty(Property::Frame);
    Resized();
  }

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
  Application& app_;
  // The window's own, set once when it is built.
  void SetControls(std::vector<TControl*> controls) { controls_ = std::move(controls); }
  void SetMenus(std::vector<TPopupMenu*> menus) { menus_ = std::move(menus); }

  void Resized() override {
    if (shown_ && OnResize)
      OnResize(this);
  }

 private:
  std::vector<TControl*> controls_;
  std::vector<TPopupMenu*> menus_;
  int frameWidth_ = kDefaultFrameWidth;
  int frameHeight_ = kDefaultFrameHeight;
  bool shown_ = false;
  bool closed_ = false;
};

}  // namespace vcl
