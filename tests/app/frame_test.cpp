// The frame the window system draws around the window: the outer size stays,
// the client area follows, and the layout runs on the new size.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/form_fixture.h"
#include "tests/support/named_case.h"

namespace {

using fmtest::PrintTo;

// Each case is a frame the window system could draw. The client area is the fixed outer size less
// the frame: ThinBorders gives 543-4=539 by 401-4=397, and TallTitleBar gives 527 by 362.
struct FrameCase {
  const char* name;
  int frameWidth, frameHeight;
  int clientWidth, clientHeight;
  // TheDefaultOne expects 0 because its frame leaves 533 by 374, the client area the window
  // already has after StartUp, so nothing is laid out again.
  int layouts;  // runs of the layout
};

class WindowFrame : public apptest::HeadlessForm, public testing::WithParamInterface<FrameCase> {
 protected:
  // StartUp runs before the tracer is set, so the layouts of the start are not counted in
  // layouts_.
  WindowFrame() {
    form_->StartUp();
    form_->SetTracer([this](const std::string& line) {
      if (line == "handler FormResize")
        ++layouts_;
    });
  }
  // Closing the window here, in the body, comes before layouts_ is destroyed, so the tracer's
  // lambda cannot write to it afterwards.
  ~WindowFrame() override { rig_.close(); }

  int layouts_ = 0;
};

TEST_P(WindowFrame, KeepsTheOuterSizeAndLaysOutTheNewClientArea) {
  const FrameCase& c = GetParam();
  ASSERT_EQ(form_->Width(), 543);
  ASSERT_EQ(form_->Height(), 401);
  form_->SetFrame(c.frameWidth, c.frameHeight);
  EXPECT_EQ(form_->Width(), 543);
  EXPECT_EQ(form_->Height(), 401);
  EXPECT_EQ(form_->ClientWidth(), c.clientWidth);
  EXPECT_EQ(form_->ClientHeight(), c.clientHeight);
  EXPECT_EQ(layouts_, c.layouts);
  // The anchors traced for TallTitleBar: GroupBox2 sits at 527-189=338, Panel1 is 362-8=354 high
  // and RichEdit1 is 362-40=322 high.
  EXPECT_EQ(form_->GroupBox2.Left(), c.clientWidth - 189);
  EXPECT_EQ(form_->Panel1.Height(), c.clientHeight - 8);
  EXPECT_EQ(form_->RichEdit1.Height(), c.clientHeight - 40);
}

INSTANTIATE_TEST_SUITE_P(Frames, WindowFrame,
                         testing::Values(FrameCase{"TheDefaultOne", 10, 27, 533, 374, 0},
                                         FrameCase{"ThinBorders", 4, 4, 539, 397, 1},
                                         FrameCase{"TallTitleBar", 16, 39, 527, 362, 1},
                                         FrameCase{"TitleBarOnly", 0, 30, 543, 371, 1}));

}  // namespace
