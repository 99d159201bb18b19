// Which handlers run, and in which order, while the window starts and when the
// user changes a pane's drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/form.h"
#include "components/doubles.h"
#include "tests/support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;

class StartupOrder : public ::testing::Test {
 protected:
  StartupOrder() {
    stdfs::create_directories(root_ / "c" / "docs");
    stdfs::create_directories(root_ / "d" / "sous");
    std::ofstream(root_ / "c" / "docs" / "lettre.txt").put('x');
    platform::DriveTable drives;
    drives.map('C', (root_ / "c").string());
    drives.map('D', (root_ / "d").string());
    drives.setNotReady('A');
    fs_ = std::make_unique<platform::FileSystem>(std::move(drives));
    EXPECT_EQ(fs_->setCurrentDirectory("C:\\docs"), platform::kOk);
    form_ = std::make_unique<TForm1>(app_, *fs_, nullptr);
    form_->SetTracer([this](const std::string& line) {
      handlers_.push_back(line.substr(std::string("handler ").size()));
      // What the labels hold when the window is first laid out, that is shown.
      if (line == "handler FormResize" && firstLayout_.empty()) {
        firstLayout_ = {form_->Label3.Caption(), form_->Label5.Caption(), form_->Label1.Caption(),
                        form_->Label2.Caption()};
      }
    });
  }
  ~StartupOrder() override {
    form_.reset();
    fs_.reset();
    if (chdir("/") != 0) {
    }
  }

  std::vector<std::string> take() { return std::exchange(handlers_, {}); }

  fmtest::TempDir dir_{"order"};
  stdfs::path root_ = dir_.path();
  vcl::ScriptedDialogs dialogs_;
  vcl::MemoryClipboard clipboard_;
  vcl::FixedTextWidth width_;
  vcl::NullPictures pictures_;
  vcl::Application app_{dialogs_, clipboard_, width_, pictures_};
  std::unique_ptr<platform::FileSystem> fs_;
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> handlers_;
  std::vector<std::string> firstLayout_;
};

using Handlers = std::vector<std::string>;

TEST_F(StartupOrder, StartUpRunsTheChangeHandlersOfBothPanesBeforeTheFirstLayout) {
  form_->StartUp();
  EXPECT_EQ(take(), (Handlers{"FormCreate", "file1Change", "drive1Change", "file2Change",
                              "drive2Change", "FormResize", "FormResize"}));
  // The design placeholders are gone before the window is shown.
  EXPECT_EQ(firstLayout_, (Handlers{"1 fichier\\1", "1 fichier", "C:\\docs\\", "C:\\docs\\"}));
  EXPECT_EQ(app_.Title(), "Gestionnaire de fichiers");
}

TEST_F(StartupOrder, DriveChangeRunsTheListChangeThenTheDirectoryChangeInsideTheDriveHandler) {
  form_->StartUp();
  take();
  struct Case {
    vcl::TDriveComboBox* combo;
    char letter;
    Handlers expected;
  };
  const Case cases[] = {
      {&form_->drive1, 'd', {"drive1Change", "file1Change", "dir1Change"}},
      {&form_->drive2, 'd', {"drive2Change", "file2Change", "dir2Change"}},
      // The drive already shown: the handler alone.
      {&form_->drive1, 'd', {"drive1Change"}},
      // A drive that is not ready: the handler alone, and its notice.
      {&form_->drive2, 'a', {"drive2Change"}},
  };
  for (const Case& c : cases) {
    app_.Dispatch([&] { c.combo->userSelect(c.letter); });
    EXPECT_EQ(take(), c.expected) << c.combo->Name() << " -> " << c.letter;
  }
  EXPECT_EQ(form_->Label1.Caption(), "D:\\");
  EXPECT_EQ(form_->Label2.Caption(), "D:\\");
  EXPECT_EQ(form_->dir2.Directory(), "D:\\");
}

}  // namespace
