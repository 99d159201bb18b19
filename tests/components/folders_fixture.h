// Components over a real temporary tree: its folder c is drive C: and the
// current folder is C:\docs; a test maps more drives in `moreDrives`.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/filesystem.h"
#include "tests/support/doubles.h"
#include "tests/support/layer_paths.h"
#include "tests/support/temp_tree.h"

namespace componenttest {

class OnFolders : public ::testing::Test {
 protected:
  // `paths` below the tree as TempTree::create makes them.
  OnFolders(
      std::initializer_list<std::string_view> paths,
      const std::function<void(platform::DriveTable&, const fmtest::TempTree&)>& moreDrives = {}) {
    tree_.create(paths);
    platform::DriveTable drives;
    drives.map('C', tree_.path("c"));
    if (moreDrives)
      moreDrives(drives, tree_);
    fs_ = std::make_unique<platform::FileSystem>(std::move(drives));
    EXPECT_EQ(fs_->setCurrentDirectory(fmtest::disk("C:\\docs")), platform::kOk);
  }
  ~OnFolders() override {
    fs_.reset();
    // Leave the folder before it is removed.
    if (chdir("/") != 0) {
    }
  }

  fmtest::TempTree tree_{"components"};
  std::unique_ptr<platform::FileSystem> fs_;
  vcl::FixedTextWidth width_;
};

}  // namespace componenttest
