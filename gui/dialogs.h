// The modal dialogs the commands open: input, confirmation, information, error
// and save, in French, centred on the screen.
#pragma once

#include "components/ports.h"
#include "platform/filesystem.h"

class QString;
class QWidget;

namespace gui {

class QtDialogs : public vcl::DialogPort {
 public:
  static constexpr int kInputMaxLength = 255;

  // The save dialog shows and takes the lettered paths of `fs`; without one
  // it answers as if cancelled.
  explicit QtDialogs(QWidget* parent = nullptr, platform::FileSystem* fs = nullptr);

  void setParent(QWidget* parent) { parent_ = parent; }

  std::string inputQuery(const std::string& title, const std::string& prompt,
                         const std::string& defaultText) override;
  bool confirm(vcl::ConfirmKind kind, const std::string& text) override;
  void information(const std::string& title, const std::string& text) override;
  void error(const std::string& title, const std::string& text) override;
  bool save(const std::string& title, std::string& fileName) override;

 private:
  QWidget* parent_;
  platform::FileSystem* fs_;
};

// Moves a top-level dialog to the middle of the screen it is on.
void centreOnScreen(QWidget& dialog);

}  // namespace gui
