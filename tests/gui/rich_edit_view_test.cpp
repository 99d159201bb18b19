// The editor view and its model: edits reach the model at once, the model's
// changes show without echoing back, positions count code points.
#include "gui/rich_edit_view.h"

#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

class RichEditViewTest : public testing::Test {
 protected:
  RichEditViewTest()
      : view_(
            model_, [](const std::function<void()>& event) { event(); }, nullptr) {
    view_.show();
  }
  QString shown() const { return view_.toPlainText(); }

  vcl::TRichEdit model_{"RichEdit1", nullptr, 8, 32, 257, 81};
  gui::RichEditView view_;
};

TEST_F(RichEditViewTest, ShowsTheModelTextAndItsFormatting) {
  ASSERT_TRUE(model_.LoadFromBytes("{\\rtf1 normal \\b gras\\b0\\par ligne}"));
  EXPECT_EQ(shown(), QString::fromStdString(model_.Text()));
  QTextCursor cursor(view_.document());
  cursor.setPosition(static_cast<int>(shown().indexOf("gras")) + 1);
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  model_.Clear();
  EXPECT_EQ(shown(), QString());
}

TEST_F(RichEditViewTest, TypingAndDeletingReachTheModelAtOnce) {
  model_.SetText("Été\nfin");
  EXPECT_TRUE(model_.isConsistent());
  view_.setFocus();
  QTextCursor cursor = view_.textCursor();
  cursor.setPosition(3);  // after "Été"
  view_.setTextCursor(cursor);
  EXPECT_EQ(model_.SelStart(), 3);
  QTest::keyClicks(&view_, "!");
  EXPECT_EQ(model_.Text(), "Été!\nfin");
  QTest::keyClick(&view_, Qt::Key_Return);
  EXPECT_EQ(model_.Text(), "Été!\n\nfin");
  QTest::keyClick(&view_, Qt::Key_Backspace);
  QTest::keyClick(&view_, Qt::Key_Backspace);
  EXPECT_EQ(model_.Text(), "Été\nfin");
  EXPECT_TRUE(model_.isConsistent());
}

TEST_F(RichEditViewTest, SelectionFollowsInCodePointsBothWays) {
  model_.SetText("a😀b c");
  QTextCursor cursor = view_.textCursor();
  cursor.setPosition(1);
  cursor.setPosition(4, QTextCursor::KeepAnchor);  // the emoji is two UTF-16 units
  view_.setTextCursor(cursor);
  EXPECT_EQ(model_.SelStart(), 1);
  EXPECT_EQ(model_.SelLength(), 2);
  EXPECT_EQ(model_.SelText(), "😀b");
  model_.SetSelection(4, 1);
  EXPECT_EQ(view_.textCursor().selectedText(), QStringLiteral("c"));
}

TEST(CodePointTest, CountsSurrogatePairsOnce) {
  const QString text = QString::fromUtf8("x😀y");
  EXPECT_EQ(gui::codePointsBefore(text, 3), 2);
  EXPECT_EQ(gui::unitsBefore(text, 2), 3);
  EXPECT_EQ(gui::unitsBefore(text, 10), 4);
}

}  // namespace
