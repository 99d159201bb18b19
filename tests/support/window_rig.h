// The headless window as tests, the scenario driver and the benchmark build
// it: a file system over a drive table, the doubles of the ports (scripted
// dialogs, an in-memory clipboard, fixed text widths, no picture reader, a
// user-interface queue for the players' notices), the application and TForm1.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/form.h"
#include "components/application.h"
#include "platform/filesystem.h"
#include "tests/support/doubles.h"

namespace media {
class Backend;
}

namespace fmtest {

// Ports the caller owns, in place of the doubles: Qt's text widths for the
// real window, Qt's picture readers where pictures are shown.
struct RigPorts {
  vcl::TextWidthPort* textWidth = nullptr;
  vcl::PicturePort* pictures = nullptr;
  // The system calls the file layer makes; the kernel's when not given (tests
  // give one that fails chosen calls).
  platform::System* system = nullptr;
};

class WindowRig {
 public:
  explicit WindowRig(platform::DriveTable drives = {}, RigPorts ports = {});
  // Closes the window and leaves its folder, which the caller may remove next.
  ~WindowRig();
  WindowRig(const WindowRig&) = delete;
  WindowRig& operator=(const WindowRig&) = delete;

  // Enters `folder` (a lettered path) and makes and starts the window there,
  // with players on `backend` when given; returns the code of entering.
  platform::ErrorCode start(const std::string& folder, media::Backend* backend = nullptr);
  // The steps of start(), for a caller that comes between them.
  platform::ErrorCode enter(const std::string& folder);
  // Makes a new window, not yet started, closing the one before.
  TForm1& make(media::Backend* backend = nullptr);
  void close();

  // The window and its application, once made.
  bool made() const { return form_ != nullptr; }
  TForm1& form() { return *form_; }
  platform::FileSystem& fs() { return fs_; }
  vcl::ScriptedDialogs& dialogs() { return dialogs_; }
  vcl::MemoryClipboard& clipboard() { return clipboard_; }
  vcl::QueuePoster& ui() { return ui_; }
  vcl::Application& app() { return *app_; }

  // Runs one user event as the window does: an error it lets through is shown.
  void user(const std::function<void()>& event) { app_->Dispatch(event); }

 private:
  platform::FileSystem fs_;
  vcl::ScriptedDialogs dialogs_;
  vcl::MemoryClipboard clipboard_;
  vcl::FixedTextWidth fixedWidth_;
  vcl::NullPictures noPictures_;
  vcl::QueuePoster ui_;
  vcl::TextWidthPort& textWidth_;
  vcl::PicturePort& pictures_;
  std::unique_ptr<vcl::Application> app_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace fmtest
