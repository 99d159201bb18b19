// The modal dialogs the commands open: input, confirmation, information, error
// and save, in French, centred on the screen.
#pragma once

#include <functional>

#include "components/ports.h"

class QString;
class QWidget;

namespace gui {

class QtDialogs : public vcl::DialogPort {
 public:
  // Turns a chosen file's system path into the program's lettered path, and back.
  struct PathMapping {
    std::function<std::string(const std::string&)> toProgram;
    std::function<std::string(const std::string&)> toSystem;
  };

  static constexpr int kInputMaxLength = 255;

  explicit QtDialogs(QWidget* parent = nullptr, PathMapping paths = {});

  void setParent(QWidget* parent) { parent_ = parent; }

  std::string inputQuery(const std::string& title, const std::string& prompt,
                         const std::string& defaultText) override;
  bool confirm(vcl::ConfirmKind kind, const std::string& text) override;
  void information(const std::string& title, const std::string& text) override;
  void error(const std::string& title, const std::string& text) override;
  bool save(const std::string& title, std::string& fileName) override;

 private:
  QWidget* parent_;
  PathMapping paths_;
};

// The width a dialog needs (at least `least`) so that a window manager shows
// its whole title, within the screen.
int titledWidth(const QString& title, int least);

// Moves a top-level dialog to the middle of the screen it is on.
void centreOnScreen(QWidget& dialog);

}  // namespace gui
