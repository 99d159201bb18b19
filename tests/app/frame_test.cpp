// The frame the window system draws around the window: the client area keeps
// its size, the outer size follows, and the layout runs on the new size.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/form_fixture.h"

namespace {

struct FrameCase {
  const char* name;
  int frameWidth, frameHeight;
  int width, height;  // outer size afterwards
  int clientHeight;
  int layouts;  // runs of the layout
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowFrame : public apptest::HeadlessForm, public testing::WithParamInterface<FrameCase> {
 protected:
  WindowFrame() {
    form_->StartUp();
    form_->SetTracer([this](const std::string& line) {
      if (line == "handler FormResize")
        ++layouts_;
    });
  }
  ~WindowFrame() override { form_.reset(); }

  int layouts_ = 0;
};

TEST_P(WindowFrame, KeepsTheClientAreaAndLaysOutTheNewSize) {
  const FrameCase& c = GetParam();
  ASSERT_EQ(form_->Width(), 543);
  ASSERT_EQ(form_->Height(), 401);
  form_->SetFrame(c.frameWidth, c.frameHeight);
  EXPECT_EQ(form_->Width(), c.width);
  EXPECT_EQ(form_->Height(), c.height);
  EXPECT_EQ(form_->ClientWidth(), 533);
  EXPECT_EQ(form_->ClientHeight(), c.clientHeight);
  EXPECT_EQ(layouts_, c.layouts);
  EXPECT_EQ(form_->GroupBox2.Left(), 344);
  EXPECT_EQ(form_->Panel1.Height(), c.clientHeight - 8);
  EXPECT_EQ(form_->RichEdit1.Height(), c.clientHeight - 40);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, WindowFrame,
    testing::Values(FrameCase{"TheDefaultOne", 10, 27, 543, 401, 374, 0},
                    FrameCase{"ThinBorders", 4, 4, 537, 378, 374, 1},
                    // The outer height would pass 401: the cap takes it from the client area.
                    FrameCase{"TallTitleBar", 16, 39, 549, 401, 362, 2},
                    FrameCase{"TitleBarOnly", 0, 30, 533, 401, 371, 2}));

}  // namespace
