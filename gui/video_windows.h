// The windows the players' videos show in: top-level windows of the program,
// titled with the file's name, with its icon and class, shown at the video's
// size without taking the keyboard focus from the main window. The video
// output draws in them; the window paints nothing itself.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

#include "components/ports.h"

namespace gui {

class QtVideoWindows : public vcl::VideoWindowPort {
 public:
  // `dispatch` runs the user's closing of a window as a user event.
  explicit QtVideoWindows(std::function<void(const std::function<void()>&)> dispatch);
  ~QtVideoWindows() override;

  std::uintptr_t openWindow(const std::string& title, std::function<void()> closed) override;
  void showWindow(std::uintptr_t window, int width, int height) override;
  void closeWindow(std::uintptr_t window) override;

  // The window of a handle, for tests (null once closed).
  QWidget* window(std::uintptr_t handle) const;

 private:
  std::function<void(const std::function<void()>&)> dispatch_;
  std::map<std::uintptr_t, std::unique_ptr<QWidget>> windows_;
};

}  // namespace gui
