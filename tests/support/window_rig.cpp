/*
 * Builds a headless window. Each port given in RigPorts replaces its double. make() tears down the
 * previous form before creating a fresh application and form, and settles the start folder before
 * the form is built.
 */
#include "tests/support/window_rig.h"

#include <unistd.h>

namespace fmtest {

// The references bind to doubles declared earlier, so those doubles already exist here.
WindowRig::WindowRig(platform::DriveTable drives, RigPorts ports)
    : fs_(std::move(drives), ports.system != nullptr ? *ports.system : platform::System::host()),
      textWidth_(ports.textWidth != nullptr ? *ports.textWidth : fixedWidth_),
      pictures_(ports.pictures != nullptr ? *ports.pictures : noPictures_) {}

WindowRig::~WindowRig() {
  close();
  // Leave the folder before it is removed.
  if (chdir("/") != 0) {
  }
}

platform::ErrorCode WindowRig::start(const std::string& folder, media::Backend* backend) {
  const platform::ErrorCode entered = enter(folder);
  // The window is made and started even when entering fails; the caller reads the returned code.
  make(backend).StartUp();
  return entered;
}

platform::ErrorCode WindowRig::enter(const std::string& folder) {
  return fs_.setCurrentDirectory(platform::Path::onDisk(folder));
}

TForm1& WindowRig::make(media::Backend* backend) {
  // Destroys the old form before the application it was built on is replaced.
  close();
  // A fresh application for each window: nothing of the last one's title.
  app_ = std::make_unique<vcl::Application>(dialogs_, clipboard_, textWidth_, pictures_, &ui_);
  TForm1::SettleStartFolder(*app_, fs_);
  form_ = std::make_unique<TForm1>(*app_, fs_, backend);
  return *form_;
}

void WindowRig::close() {
  // The application stays until make() or the rig goes.
  form_.reset();
}

}  // namespace fmtest
