// The headless window over a real temporary folder mapped as drive C:, with
// scripted dialogs, an in-memory clipboard, Qt's picture readers and, when
// given, media devices whose sinks discard what they play.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/pictures.h"
#include "platform/failing_system.h"
#include "tests/support/window_rig.h"

namespace viewertest {

// Drive C: is `root`; the window starts in `startFolder` (a lettered path).
class Window {
 public:
  Window(const std::string& root, const std::string& startFolder, media::Backend* backend = nullptr)
      : rig_(drives(root), {.pictures = &pictures_, .system = &faults_}) {
    rig_.dialogs().onShown = [this](const std::string& line) { shown.push_back(line); };
    rig_.dialogs().onProblem = [](const std::string& problem) { ADD_FAILURE() << problem; };
    EXPECT_EQ(rig_.start(startFolder, backend), platform::kOk);
  }

  TForm1& form() { return rig_.form(); }
  platform::FileSystem& fs() { return rig_.fs(); }
  platform::FailingSystem& faults() { return faults_; }
  vcl::ScriptedDialogs& dialogs() { return rig_.dialogs(); }
  vcl::MemoryClipboard& clipboard() { return rig_.clipboard(); }
  vcl::QueuePoster& ui() { return rig_.ui(); }

  // The user's actions, through the application as the window sends them.
  void pick(const std::string& name) {
    const auto& items = form().file1.Items();
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    const int index = static_cast<int>(it - items.begin());
    rig_.user([&] { form().file1.userClick(index); });
  }
  void show() {
    rig_.user([&] { form().BitBtn2.userClick(); });
  }
  void menu(vcl::TMenuItem& item) {
    rig_.user([&] { item.Click(); });
  }

  // Dialogs shown since the last call.
  std::vector<std::string> takeShown() { return std::exchange(shown, {}); }
  std::vector<std::string> shown;

 private:
  static platform::DriveTable drives(const std::string& root) {
    platform::DriveTable table;
    table.map('C', root);
    return table;
  }

  platform::FailingSystem faults_;
  gui::QtPictures pictures_;
  fmtest::WindowRig rig_;
};

}  // namespace viewertest
