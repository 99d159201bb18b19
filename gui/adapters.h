// Small adapters from the ports to Qt: the system clipboard, text measuring in
// the labels' font, and posting work to the user-interface thread.
#pragma once

#include <QFont>

#include <functional>

#include "components/ports.h"

namespace gui {

class QtClipboard : public vcl::ClipboardPort {
 public:
  std::string text() override;
  void setText(const std::string& text) override;
};

class QtTextWidth : public vcl::TextWidthPort {
 public:
  QtTextWidth();
  explicit QtTextWidth(QFont font) : font_(std::move(font)) {}
  int textWidth(std::string_view text) override;

 private:
  QFont font_;
};

// Queues a task behind the events already waiting on the application's thread.
// With a runner (the window's dispatch), the task runs as a user event does:
// after the command under way, its errors in the error box.
class QtUiPoster : public vcl::UiPoster {
 public:
  using Runner = std::function<void(const std::function<void()>&)>;
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void post(std::function<void()> task) override;

 private:
  Runner runner_;
};

}  // namespace gui
