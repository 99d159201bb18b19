// The headless window over a temporary folder: drive C: holds docs\lettre.txt
// and the window starts in C:\docs; D: holds the folder sous; A: is not ready.
// Dialogs are scripted and pictures are not read. The window is made, not
// started: each test starts it when it is ready to watch.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/temp_tree.h"
#include "tests/support/window_rig.h"

namespace apptest {

class HeadlessForm : public ::testing::Test {
 protected:
  HeadlessForm() {
    EXPECT_EQ(rig_.enter("C:\\docs"), platform::kOk);
    form_ = &rig_.make();
  }

  static platform::DriveTable drives(const fmtest::TempTree& tree) {
    tree.createFile("c/docs/lettre.txt", "x");
    tree.createDir("d/sous");
    platform::DriveTable table;
    table.map('C', tree.path("c"));
    table.map('D', tree.path("d"));
    table.setNotReady('A');
    return table;
  }

  fmtest::TempTree dir_{"form"};
  fmtest::WindowRig rig_{drives(dir_)};
  vcl::ScriptedDialogs& dialogs_ = rig_.dialogs();
  TForm1* form_ = nullptr;
};

}  // namespace apptest
