// The headless window over a temporary folder: drive C: holds docs\lettre.txt
// and the window starts in C:\docs; D: holds the folder sous; A: is not ready.
// Dialogs are scripted and pictures are not read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/form.h"
#include "components/doubles.h"
#include "tests/support/temp_dir.h"

namespace apptest {

class HeadlessForm : public ::testing::Test {
 protected:
  HeadlessForm() {
    std::filesystem::create_directories(root_ / "c" / "docs");
    std::filesystem::create_directories(root_ / "d" / "sous");
    std::ofstream(root_ / "c" / "docs" / "lettre.txt").put('x');
    platform::DriveTable drives;
    drives.map('C', (root_ / "c").string());
    drives.map('D', (root_ / "d").string());
    drives.setNotReady('A');
    fs_ = std::make_unique<platform::FileSystem>(std::move(drives));
    EXPECT_EQ(fs_->setCurrentDirectory("C:\\docs"), platform::kOk);
    form_ = std::make_unique<TForm1>(app_, *fs_, nullptr);
  }
  ~HeadlessForm() override {
    form_.reset();
    fs_.reset();
    // Leave the folder before it is removed.
    if (chdir("/") != 0) {
    }
  }

  fmtest::TempDir dir_{"form"};
  std::filesystem::path root_ = dir_.path();
  vcl::ScriptedDialogs dialogs_;
  vcl::MemoryClipboard clipboard_;
  vcl::FixedTextWidth width_;
  vcl::NullPictures pictures_;
  vcl::Application app_{dialogs_, clipboard_, width_, pictures_};
  std::unique_ptr<platform::FileSystem> fs_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace apptest
