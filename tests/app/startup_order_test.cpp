// Which handlers run, and in which order, while the window starts and when the
// user changes a pane's drive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/form_fixture.h"

namespace {

class StartupOrder : public apptest::HeadlessForm {
 protected:
  StartupOrder() {
    form_->SetTracer([this](const std::string& line) {
      handlers_.push_back(line.substr(std::string("handler ").size()));
      // What the labels hold when the window is first laid out, that is shown.
      if (line == "handler FormResize" && firstLayout_.empty()) {
        firstLayout_ = {form_->Label3.Caption(), form_->Label5.Caption(), form_->Label1.Caption(),
                        form_->Label2.Caption()};
      }
    });
  }
  // The window goes before what its tracer writes to.
  ~StartupOrder() override { rig_.close(); }

  std::vector<std::string> take() { return std::exchange(handlers_, {}); }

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
  EXPECT_EQ(rig_.app().Title(), "Gestionnaire de fichiers");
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
    rig_.user([&] { c.combo->userSelect(c.letter); });
    EXPECT_EQ(take(), c.expected) << c.combo->Name() << " -> " << c.letter;
  }
  EXPECT_EQ(form_->Label1.Caption(), "D:\\");
  EXPECT_EQ(form_->Label2.Caption(), "D:\\");
  EXPECT_EQ(form_->dir2.Directory(), "D:\\");
}

}  // namespace
