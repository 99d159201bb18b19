// The headless window over a real temporary folder mapped as drive C:, with
// scripted dialogs, an in-memory clipboard, Qt's picture readers and, when
// given, media devices whose sinks discard what they play.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "components/doubles.h"
#include "gui/pictures.h"
#include "platform/failing_system.h"
#include "platform/filesystem.h"
#include "tests/media/media_kit.h"
#include "tests/support/temp_dir.h"

namespace viewertest {

class TempFolder {
 public:
  std::string path(const std::string& rel = {}) const {
    return rel.empty() ? dir_.path().string() : (dir_.path() / rel).string();
  }
  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories((dir_.path() / rel).parent_path());
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every name in a folder, to see that nothing was left beside a file.
  std::vector<std::string> names(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path() / rel))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fmtest::TempDir dir_{"fm-viewer"};
};

// Drive C: is `root`; the window starts in `startFolder` (a lettered path).
class Window {
 public:
  Window(const std::string& root, const std::string& startFolder, media::Backend* backend = nullptr)
      : fs_(drives(root), faults_), app_(dialogs_, clipboard_, textWidth_, pictures_, &ui_) {
    dialogs_.onShown = [this](const std::string& line) { shown.push_back(line); };
    dialogs_.onProblem = [](const std::string& problem) { ADD_FAILURE() << problem; };
    EXPECT_EQ(fs_.setCurrentDirectory(startFolder), platform::kOk);
    form_ = std::make_unique<TForm1>(app_, fs_, backend);
    form_->StartUp();
  }
  ~Window() {
    form_.reset();
    // Leave the folder before the test removes it.
    std::error_code ec;
    std::filesystem::current_path("/", ec);
  }

  TForm1& form() { return *form_; }
  platform::FileSystem& fs() { return fs_; }
  platform::FailingSystem& faults() { return faults_; }
  vcl::ScriptedDialogs& dialogs() { return dialogs_; }
  vcl::MemoryClipboard& clipboard() { return clipboard_; }
  mediatest::QueuePoster& ui() { return ui_; }

  // The user's actions, through the application as the window sends them.
  void pick(const std::string& name) {
    const auto& items = form_->file1.Items();
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    const int index = static_cast<int>(it - items.begin());
    app_.Dispatch([&] { form_->file1.userClick(index); });
  }
  void show() {
    app_.Dispatch([&] { form_->BitBtn2.userClick(); });
  }
  void menu(vcl::TMenuItem& item) {
    app_.Dispatch([&] { item.Click(); });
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
  platform::FileSystem fs_;
  vcl::ScriptedDialogs dialogs_;
  vcl::MemoryClipboard clipboard_;
  vcl::FixedTextWidth textWidth_;
  gui::QtPictures pictures_;
  mediatest::QueuePoster ui_;
  vcl::Application app_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace viewertest
