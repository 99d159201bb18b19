// The editor view and its model: edits reach the model at once, the model's
// changes show without echoing back, positions count code points.
#include "gui/rich_edit_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

// The fixture hands the view a function that runs each event it is given at once, on the calling
// thread, so every key click has reached the model by the time the call returns.
class RichEditViewTest : public testing::Test {
 protected:
  RichEditViewTest()
      : view_(
            model_, [](const std::function<void()>& event) { event(); }, nullptr) {
    // Showing the view lets focus, key clicks and the viewport grab act on a real widget.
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
  // A cursor's charFormat is the format of the character just before it, so the +1 lands inside
  // "gras"; at the start of the word it would read the plain space before it.
  cursor.setPosition(static_cast<int>(shown().indexOf("gras")) + 1);
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  model_.Clear();
  EXPECT_EQ(shown(), QString());
}

TEST_F(RichEditViewTest, TypingAndDeletingReachTheModelAtOnce) {
  // "Été" is three code points and three UTF-16 units, so position 3 means the same on both sides
  // here; the emoji test covers where the two counts differ.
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
  // The first backspace removes the empty line and the second removes the "!".
  QTest::keyClick(&view_, Qt::Key_Backspace);
  QTest::keyClick(&view_, Qt::Key_Backspace);
  EXPECT_EQ(model_.Text(), "Été\nfin");
  EXPECT_TRUE(model_.isConsistent());
}

TEST_F(RichEditViewTest, SelectionFollowsInCodePointsBothWays) {
  model_.SetText("a😀b c");
  QTextCursor cursor = view_.textCursor();
  cursor.setPosition(1);
  // UTF-16 positions 1 to 4 cover the emoji's two units and "b". The model counts code points, so
  // it reads start 1 and length 2.
  cursor.setPosition(4, QTextCursor::KeepAnchor);  // the emoji is two UTF-16 units
  view_.setTextCursor(cursor);
  EXPECT_EQ(model_.SelStart(), 1);
  EXPECT_EQ(model_.SelLength(), 2);
  EXPECT_EQ(model_.SelText(), "😀b");
  // In code points, index 4 of "a😀b c" is 'c' (a, 😀, b, space); in the view that same 'c' sits at
  // UTF-16 position 5.
  model_.SetSelection(4, 1);
  EXPECT_EQ(view_.textCursor().selectedText(), QStringLiteral("c"));
}

// The text and the boldness of each code point, read from the view and from
// the model: equal when every edit reached the model whole. A line break
// shows no format: it reads '|'.
struct Shown {
  QString text;
  QString bold;  // 'b', '.' or '|' per code point

  // The defaulted equality compares both strings, and the operator<< below prints them when
  // EXPECT_EQ fails.
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << '"' << s.text.toStdString() << "\" " << s.bold.toStdString();
}

// Both sides are indexed by code point: toUcs4 gives one entry per code point, as the bold marks
// do. Line separators from shift-return become '\n' so the view's text compares with the model's.
void markBreaks(Shown& shown) {
  shown.text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  const QList<uint> points = shown.text.toUcs4();
  for (qsizetype i = 0; i < points.size() && i < shown.bold.size(); ++i) {
    if (points[i] == '\n')
      shown.bold[i] = QLatin1Char('|');
  }
}

Shown fromView(QTextDocument* document) {
  Shown out;
  // Blocks hold no break character in their fragments, so each block after the first adds the '\n'
  // and its '|' here.
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin()) {
      out.text += QLatin1Char('\n');
      out.bold += QLatin1Char('|');
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const bool bold = fragment.charFormat().fontWeight() == QFont::Bold;
      const QString text = fragment.text();
      out.text += text;
      // One mark per code point rather than per UTF-16 unit, so a bold emoji adds one 'b', which
      // lines up with the model's run lengths.
      out.bold += QString(text.toUcs4().size(), QLatin1Char(bold ? 'b' : '.'));
    }
  }
  markBreaks(out);
  return out;
}

Shown fromModel(const vcl::TRichEdit& model) {
  Shown out;
  out.text = QString::fromStdString(model.Text());
  for (const auto& run : model.Runs())
    out.bold += QString(run.length, QLatin1Char(run.format.bold ? 'b' : '.'));
  markBreaks(out);
  return out;
}

// One user edit: where the caret or selection is (view positions), then what
// is done there; `text` is the model's text after it.
struct EditStep {
  const char* name;
  int anchor;
  int position;
  std::function<void(gui::RichEditView&)> act;
  const char* text;
};

// Each UTF-16 unit goes as its own key event carrying that text, so characters with no Qt::Key,
// such as é, can be typed.
void type(gui::RichEditView& view, const QString& text) {
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::KeyAction::Click, &view, Qt::Key_unknown, c, Qt::NoModifier);
}

void key(gui::RichEditView& view, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(&view, k, modifiers);
}

// Going through the clipboard makes the view's own paste path do the insertion.
void paste(gui::RichEditView& view, const QString& text) {
  QApplication::clipboard()->setText(text);
  view.paste();
}

TEST_F(RichEditViewTest, EditsAcrossRunsLeaveTheModelAsTheViewShowsIt) {
  // "ab" plain, "cd" bold, "ef" plain; a second line with an emoji in bold.
  ASSERT_TRUE(model_.LoadFromBytes("{\\rtf1 ab{\\b cd}ef\\par g{\\b \\u-10179?\\u-8704?h}i}"));
  ASSERT_EQ(model_.Text(), "abcdef\ng😀hi");
  view_.setFocus();
  // Positions are UTF-16 and each step starts from the text left by the one before, so the order
  // matters. For example, at step "backspace over a surrogate pair", "aZfg😀" puts the emoji at
  // units 4 and 5; position 6 is after it, and one backspace removes both units.
  const std::vector<EditStep> steps = {
      {"type at the end of a bold run", 4, 4, [](auto& v) { type(v, "X"); }, "abcdXef\ng😀hi"},
      {"type at the start of a bold run", 2, 2, [](auto& v) { type(v, "é"); }, "abécdXef\ng😀hi"},
      {"delete the first character of a run", 3, 3, [](auto& v) { key(v, Qt::Key_Delete); },
       "abédXef\ng😀hi"},
      {"backspace over a run boundary", 6, 6,
       [](auto& v) {
         key(v, Qt::Key_Backspace);
         key(v, Qt::Key_Backspace);
       },
       "abédf\ng😀hi"},
      {"type over a selection across three runs", 1, 4, [](auto& v) { type(v, "Z"); }, "aZf\ng😀hi"},
      {"break a line inside a run", 7, 7, [](auto& v) { key(v, Qt::Key_Return); }, "aZf\ng😀\nhi"},
      {"join two lines", 3, 3, [](auto& v) { key(v, Qt::Key_Delete); }, "aZfg😀\nhi"},
      {"backspace over a surrogate pair", 6, 6, [](auto& v) { key(v, Qt::Key_Backspace); },
       "aZfg\nhi"},
      {"paste lines over a selection across a break", 1, 5, [](auto& v) { paste(v, "1\n2\n3"); },
       "a1\n2\n3hi"},
      {"paste an emoji at the end of a bold run", 7, 7, [](auto& v) { paste(v, "😀"); },
       "a1\n2\n3h😀i"},
      {"cut across runs", 5, 9, [](auto& v) { v.cut(); }, "a1\n2\ni"},
      {"undo takes the cut back with its runs", 0, 0,
       [](auto& v) { key(v, Qt::Key_Z, Qt::ControlModifier); }, "a1\n2\n3h😀i"},
      {"shift-return", 1, 1, [](auto& v) { key(v, Qt::Key_Return, Qt::ShiftModifier); },
       "a\n1\n2\n3h😀i"},
      {"select all and type", 0, 0,
       [](auto& v) {
         v.selectAll();
         type(v, "fin");
       },
       "fin"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const EditStep& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.name);
    QTextCursor cursor = view_.textCursor();
    cursor.setPosition(step.anchor);
    cursor.setPosition(step.position, QTextCursor::KeepAnchor);
    view_.setTextCursor(cursor);
    step.act(view_);
    EXPECT_EQ(model_.Text(), step.text);
    EXPECT_EQ(fromModel(model_), fromView(view_.document()));
    EXPECT_TRUE(model_.isConsistent());
    // The view's caret, in UTF-16, must match the end of the model's selection, converted from
    // code points.
    EXPECT_EQ(view_.textCursor().position(),
              model_.Document().utf16Offset(model_.SelStart() + model_.SelLength()));
  }
}

// Ends the process if a test runs past a bound it can only reach by hanging.
class HangGuard {
 public:
  // The watcher thread waits with a predicate, so neither a spurious wakeup nor a notify sent
  // before the wait began is missed. Abort ends the whole process, because a hung test thread
  // could never fail the test itself.
  explicit HangGuard(std::chrono::seconds bound)
      : thread_([this, bound] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, bound, [this] { return finished_; })) {
            std::cerr << "hung: still running after " << bound.count() << " s\n";
            std::abort();
          }
        }) {}
  ~HangGuard() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Declared last, so the mutex, condition and flag exist before the thread that uses them starts.
  std::thread thread_;
};

// Pictures inside RTF: a PNG drawn at its own size, a metafile kept as a box
// of its goal size.
TEST_F(RichEditViewTest, PicturesShowInTheText) {
  // A 6 x 4 image: exactly 24 pure red pixels on screen means it was drawn unscaled.
  QImage red(6, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  ASSERT_TRUE(model_.LoadFromBytes("{\\rtf1 a{\\pict\\pngblip " + png.toHex().toStdString() +
                                   "}b{\\pict\\wmetafile8\\picwgoal450\\pichgoal600 0100}c}"));
  // Each picture stands in the plain text as one U+FFFC object replacement character.
  EXPECT_EQ(shown(), QStringLiteral("a\uFFFCb\uFFFCc"));
  view_.resize(300, 200);
  // The short wait lets the resize and the relayout run before the grab.
  QTest::qWait(1);
  const QImage shot = view_.viewport()->grab().toImage();
  int reds = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      reds += shot.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
  EXPECT_EQ(reds, 6 * 4);
  const QTextBlock block = view_.document()->firstBlock();
  EXPECT_GE(view_.document()->documentLayout()->blockBoundingRect(block).height(), 40);
}

TEST_F(RichEditViewTest, BigTextsShowWhole) {
  const HangGuard guard(std::chrono::seconds(180));
  // One million line breaks make 1,000,001 blocks, one more than the breaks.
  ASSERT_TRUE(model_.LoadFromBytes(std::string(1'000'000, '\n')));
  EXPECT_EQ(view_.document()->blockCount(), 1'000'001);

  // One paragraph of 15,000 runs, bold and plain in turn.
  std::string rtf = "{\\rtf1 ";
  // Each pair adds two runs and 10 code points ("gras" plus "maigre"), so pair k starts at 10k.
  for (int i = 0; i < 7'500; ++i)
    rtf += "{\\b gras}{maigre}";
  ASSERT_TRUE(model_.LoadFromBytes(rtf + "}"));
  ASSERT_EQ(model_.Runs().size(), 15'000u);
  EXPECT_EQ(view_.document()->blockCount(), 1);
  EXPECT_EQ(fromModel(model_), fromView(view_.document()));
  // Typing in its middle reaches the model with the runs around it kept.
  QTextCursor cursor = view_.textCursor();
  // 50,002 is two code points into the "gras" of pair 5,000, the middle of a bold run.
  cursor.setPosition(5 * 10'000 + 2);
  view_.setTextCursor(cursor);
  type(view_, "x");
  EXPECT_EQ(fromModel(model_), fromView(view_.document()));
  EXPECT_TRUE(model_.isConsistent());
}

}  // namespace
