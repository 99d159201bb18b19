// The small Qt adapters: clipboard, text width and posting to the UI thread.
#include "gui/adapters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// setText followed by text must round-trip the accented UTF-8 and the CR LF pair unchanged, and
// setting an empty string must read back as empty rather than as the earlier text.
TEST(QtClipboardTest, KeepsAccentedTextAndLineBreaks) {
  gui::QtClipboard clipboard;
  clipboard.setText("Déjà vu\r\nligne deux");
  EXPECT_EQ(clipboard.text(), "Déjà vu\r\nligne deux");
  clipboard.setText("");
  EXPECT_EQ(clipboard.text(), "");
}

TEST(QtTextWidthTest, GrowsWithTheTextAndIsZeroWhenEmpty) {
  gui::QtTextWidth width;
  EXPECT_EQ(width.textWidth(""), 0);
  const int one = width.textWidth("C:\\home");
  const int two = width.textWidth("C:\\home\\C:\\home");
  EXPECT_GT(one, 0);
  EXPECT_GT(two, one);
  EXPECT_GT(width.textWidth("é"), 0);
}

// post only queues the task: nothing runs until processEvents pumps the event loop, and then both
// tasks run in the order they were posted.
TEST(QtUiPosterTest, RunsTasksLaterInOrder) {
  gui::QtUiPoster poster;
  std::string ran;
  poster.post([&] { ran += 'a'; });
  poster.post([&] { ran += 'b'; });
  EXPECT_EQ(ran, "");
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, "ab");
}

}  // namespace
