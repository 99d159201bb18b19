// The plain-text editor view over its model: keys, mouse, clipboard and input
// methods change the model as a user expects; big texts show at once; in the
// real window a text edited there is what "Enregistrer" writes.
#include "gui/plain_text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <iterator>

#include "components/richtext/rtf_reader.h"
#include "components/richtext/text_codec.h"
#include "gui/editor_view.h"
#include "tests/gui/window_fixture.h"

namespace {

using windowtest::WindowTest;

class PlainTextViewTest : public testing::Test {
 protected:
  PlainTextViewTest()
      : view_(
            model_, [](const std::function<void()>& event) { event(); },
            [this](const QPoint& at) { menus_.push_back(at); }) {
    view_.resize(300, 200);
    view_.show();
    view_.setFocus();
  }

  vcl::TRichEdit model_{"RichEdit1", nullptr, 8, 32, 257, 81};
  std::vector<QPoint> menus_;  // where the editor's menu was asked for
  gui::PlainTextView view_;
};

// Where a picture differs from its top left pixel, the background.
QRect inkOf(const QImage& image) {
  QRect ink;
  const QRgb background = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background)
        ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

void key(gui::PlainTextView& v, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(&v, k, m);
}

void type(gui::PlainTextView& v, const QString& text) {
  QTest::keyClicks(&v, text);
}

// An input method composing a text, then committing what it composed.
void compose(gui::PlainTextView& v, const QString& preedit, const QString& commit) {
  QInputMethodEvent composing(preedit, {});
  QApplication::sendEvent(&v, &composing);
  QInputMethodEvent done;
  done.setCommitString(commit);
  QApplication::sendEvent(&v, &done);
}

// One user action from a caret or selection: `anchor` to `caret` in code
// points; then the model's text and selection (start, length) after it.
struct Step {
  const char* name;
  int anchor;
  int caret;
  std::function<void(gui::PlainTextView&)> act;
  const char* text;
  int selStart;
  int selLength;
};

TEST_F(PlainTextViewTest, KeysClipboardAndInputMethodsEditTheModel) {
  // Lines: "Été 1", "" and "\tfin😀" (the emoji is two UTF-16 units).
  model_.SetText("Été 1\n\n\tfin😀");
  const std::vector<Step> steps = {
      {"type inside a line", 1, 1, [](auto& v) { type(v, "x"); }, "Éxté 1\n\n\tfin😀", 2, 0},
      {"enter breaks the line", 2, 2, [](auto& v) { key(v, Qt::Key_Return); }, "Éx\nté 1\n\n\tfin😀",
       3, 0},
      {"backspace joins lines", 3, 3, [](auto& v) { key(v, Qt::Key_Backspace); },
       "Éxté 1\n\n\tfin😀", 2, 0},
      {"delete at a line's end joins the next", 6, 6, [](auto& v) { key(v, Qt::Key_Delete); },
       "Éxté 1\n\tfin😀", 6, 0},
      {"backspace takes a surrogate pair whole", 12, 12, [](auto& v) { key(v, Qt::Key_Backspace); },
       "Éxté 1\n\tfin", 11, 0},
      {"shift-right selects over an accented letter", 0, 0,
       [](auto& v) {
         key(v, Qt::Key_Right, Qt::ShiftModifier);
         key(v, Qt::Key_Right, Qt::ShiftModifier);
       },
       "Éxté 1\n\tfin", 0, 2},
      {"left collapses a selection to its start", 0, 2, [](auto& v) { key(v, Qt::Key_Left); },
       "Éxté 1\n\tfin", 0, 0},
      {"shift-end then typing replaces the rest of the line", 2, 2,
       [](auto& v) {
         key(v, Qt::Key_End, Qt::ShiftModifier);
         type(v, "!");
       },
       "Éx!\n\tfin", 3, 0},
      {"down keeps the column, home goes to the line start", 1, 1,
       [](auto& v) {
         key(v, Qt::Key_Down);
         key(v, Qt::Key_Home, Qt::ShiftModifier);
       },
       "Éx!\n\tfin", 4, 0},
      {"ctrl-shift-end selects to the text's end", 4, 4,
       [](auto& v) { key(v, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier); }, "Éx!\n\tfin",
       4, 4},
      {"up from the last line", 8, 8, [](auto& v) { key(v, Qt::Key_Up); }, "Éx!\n\tfin", 3, 0},
      {"ctrl-home", 5, 5, [](auto& v) { key(v, Qt::Key_Home, Qt::ControlModifier); }, "Éx!\n\tfin",
       0, 0},
      {"cut then paste restores", 1, 5,
       [](auto& v) {
         key(v, Qt::Key_X, Qt::ControlModifier);
         EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x!\n\t"));
         key(v, Qt::Key_V, Qt::ControlModifier);
       },
       "Éx!\n\tfin", 5, 0},
      {"copy leaves the text; paste over a selection takes CR LF as one break", 0, 1,
       [](auto& v) {
         key(v, Qt::Key_C, Qt::ControlModifier);
         QApplication::clipboard()->setText(QStringLiteral("a\r\nb"));
         key(v, Qt::Key_V, Qt::ControlModifier);
       },
       "a\nbx!\n\tfin", 3, 0},
      {"undo takes the paste back, with its selection; redo does it again", 0, 0,
       [&](auto& v) {
         key(v, Qt::Key_Z, Qt::ControlModifier);
         EXPECT_EQ(model_.Text(), "Éx!\n\tfin");
         EXPECT_EQ(v.selectedText(), QStringLiteral("É"));
         key(v, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
       },
       "a\nbx!\n\tfin", 3, 0},
      {"an input method composes then commits an accented letter", 1, 1,
       [](auto& v) { compose(v, QStringLiteral("e"), QStringLiteral("ê")); }, "aê\nbx!\n\tfin", 2,
       0},
      {"a dead key's commit replaces the selection", 0, 2,
       [](auto& v) { compose(v, QStringLiteral("´"), QStringLiteral("é")); }, "é\nbx!\n\tfin", 1,
       0},
      {"select all and type", 3, 3,
       [](auto& v) {
         key(v, Qt::Key_A, Qt::ControlModifier);
         type(v, "z");
       },
       "z", 1, 0},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": " + step.name);
    model_.SetSelection(step.anchor, step.caret - step.anchor);
    step.act(view_);
    EXPECT_EQ(model_.Text(), step.text);
    EXPECT_EQ(model_.SelStart(), step.selStart);
    EXPECT_EQ(model_.SelLength(), step.selLength);
    EXPECT_TRUE(model_.isConsistent());
  }
}

TEST_F(PlainTextViewTest, MouseClicksAndDragsSelect) {
  model_.SetText("première ligne\nseconde\n");
  const int height = view_.fontMetrics().lineSpacing();
  const auto at = [&](int line, const char* before) {
    return QPoint(4 + view_.fontMetrics().horizontalAdvance(QString::fromUtf8(before)),
                  4 + line * height + height / 2);
  };
  QWidget* port = view_.viewport();
  QTest::mouseClick(port, Qt::LeftButton, {}, at(1, "sec"));
  EXPECT_EQ(model_.SelStart(), 18);
  EXPECT_EQ(model_.SelLength(), 0);
  QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, at(0, "premi"));
  EXPECT_EQ(view_.selectedText(), QStringLiteral("ère ligne\nsec"));
  // A drag from below the last line's end back into the first line.
  QTest::mousePress(port, Qt::LeftButton, {}, at(5, "xxxxxxxxxxxxxxxxxxxxx"));
  QTest::mouseMove(port, at(0, "pre"));
  QTest::mouseRelease(port, Qt::LeftButton, {}, at(0, "pre"));
  EXPECT_EQ(view_.caret(), 3);
  EXPECT_EQ(view_.anchor(), 23);
  QTest::mouseDClick(port, Qt::LeftButton, {}, at(1, "seco"));
  EXPECT_EQ(view_.selectedText(), QStringLiteral("seconde"));
  // The right button opens the window's menu for the editor and leaves the
  // selection for its commands.
  QTest::mouseClick(port, Qt::RightButton, {}, at(0, "p"));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at(0, "p"), port->mapToGlobal(at(0, "p")));
  QApplication::sendEvent(port, &menu);
  EXPECT_EQ(menus_, std::vector<QPoint>{port->mapToGlobal(at(0, "p"))});
  EXPECT_EQ(view_.selectedText(), QStringLiteral("seconde"));
}

// The selection goes to the X11 primary selection; a middle click pastes it
// at the pointer (where the platform has a primary selection: under X).
TEST_F(PlainTextViewTest, SelectionGoesToThePrimarySelectionAndAMiddleClickPastesIt) {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->supportsSelection())
    GTEST_SKIP() << "no primary selection on " << QGuiApplication::platformName().toStdString();
  model_.SetText("un deux\ntrois");
  QWidget* port = view_.viewport();
  const int height = view_.fontMetrics().lineSpacing();
  const QPoint deux(4 + view_.fontMetrics().horizontalAdvance(QStringLiteral("un d")),
                    4 + height / 2);
  QTest::mouseDClick(port, Qt::LeftButton, {}, deux);
  QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("deux"));
  const QPoint trois(4 + view_.fontMetrics().horizontalAdvance(QStringLiteral("tr")),
                     4 + height + height / 2);
  QTest::mouseClick(port, Qt::MiddleButton, {}, trois);
  EXPECT_EQ(model_.Text(), "un deux\ntrdeuxois");
  key(view_, Qt::Key_Home, Qt::ShiftModifier);
  QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("trdeux"));
  // One step: Ctrl+Z takes the paste back.
  key(view_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model_.Text(), "un deux\ntrois");
}

// What a screen reader reads through Qt's accessibility: the text in UTF-16
// offsets, lines, words and characters around an offset, the caret and the
// selection (set from there too), and edits made from there. (The events of
// typing are heard through AT-SPI: accessibility.py.)
TEST_F(PlainTextViewTest, AssistiveTechnologyReadsAndEditsTheText) {
  // Lines "Été 1", "" and "\tfin😀 x": the emoji is two UTF-16 units.
  model_.SetText("Été 1\n\n\tfin😀 x");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view_);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::EditableText);
  EXPECT_TRUE(a->state().multiLine && a->state().editable);
  QAccessibleTextInterface* text = a->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 15);
  EXPECT_EQ(text->text(0, 15), QStringLiteral("Été 1\n\n\tfin😀 x"));
  struct Boundary {
    int offset;
    QAccessible::TextBoundaryType type;
    int at;  // -1 before, 0 at, 1 after the offset
    QString text;
    int start, end;
  };
  const Boundary cases[] = {
      {9, QAccessible::LineBoundary, 0, QStringLiteral("\tfin😀 x"), 7, 15},
      {1, QAccessible::LineBoundary, 0, QStringLiteral("Été 1\n"), 0, 6},
      {1, QAccessible::LineBoundary, 1, QStringLiteral("\n"), 6, 7},
      {8, QAccessible::ParagraphBoundary, -1, QStringLiteral("\n"), 6, 7},
      {9, QAccessible::WordBoundary, 0, QStringLiteral("fin"), 8, 11},
      {9, QAccessible::WordBoundary, 1, QStringLiteral("😀"), 11, 13},
      {11, QAccessible::CharBoundary, 0, QStringLiteral("😀"), 11, 13},
      {13, QAccessible::CharBoundary, -1, QStringLiteral("😀"), 11, 13},
      {4, QAccessible::NoBoundary, 0, QStringLiteral("Été 1\n\n\tfin😀 x"), 0, 15},
  };
  for (const Boundary& c : cases) {
    SCOPED_TRACE(c.offset);
    int start = 0, end = 0;
    const QString got = c.at < 0   ? text->textBeforeOffset(c.offset, c.type, &start, &end)
                        : c.at > 0 ? text->textAfterOffset(c.offset, c.type, &start, &end)
                                   : text->textAtOffset(c.offset, c.type, &start, &end);
    EXPECT_EQ(got, c.text);
    EXPECT_EQ(std::pair(start, end), std::pair(c.start, c.end));
  }
  EXPECT_EQ(text->cursorPosition(), 15);

  // Selected from the reader: the model selects in code points.
  text->setSelection(0, 11, 13);
  EXPECT_EQ(model_.SelStart(), 11);
  EXPECT_EQ(model_.SelLength(), 1);
  int from = 0, to = 0;
  text->selection(0, &from, &to);
  EXPECT_EQ(std::pair(from, to), std::pair(11, 13));
  const QRect box = text->characterRect(11);
  EXPECT_EQ(text->offsetAtPoint(box.center()), 11);
  // An edit from the reader reaches the model as the user's would.
  a->editableTextInterface()->replaceText(11, 13, QStringLiteral("!"));
  a->editableTextInterface()->insertText(0, QStringLiteral("« "));
  EXPECT_EQ(model_.Text(), "« Été 1\n\n\tfin! x");
  key(view_, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(model_.Text(), "Été 1\n\n\tfin! x");
}

TEST_F(PlainTextViewTest, BigTextsShowAtOnceAndScrollToTheCaret) {
  ASSERT_TRUE(model_.LoadFromBytes(std::string(1'000'000, '\n')));
  QScrollBar* bar = view_.verticalScrollBar();
  EXPECT_EQ(bar->maximum(), 1'000'001 - bar->pageStep());
  key(view_, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(view_.firstShownLine(), bar->maximum());
  type(view_, "fin");
  key(view_, Qt::Key_PageUp);
  EXPECT_EQ(model_.SelStart(), 1'000'000 - bar->pageStep());
  EXPECT_EQ(model_.Lines()[999'999], "");
  EXPECT_EQ(model_.Text().substr(999'999), "\nfin");
  // Painted at its end: "fin" on the last line, at the foot of the view.
  key(view_, Qt::Key_End, Qt::ControlModifier);
  const QImage shown = view_.viewport()->grab().toImage();
  const QRect ink = inkOf(shown);
  const QFontMetrics metrics = view_.fontMetrics();
  EXPECT_GE(ink.top(), shown.height() - 2 * metrics.lineSpacing()) << ink.top();
  EXPECT_NEAR(ink.width(), metrics.horizontalAdvance(QStringLiteral("fin")), 2);  // and the caret
}

// Where the caret stands on screen.
QRect caretRect(const gui::PlainTextView& v) {
  const QWidget& widget = v;  // the query is public on QWidget
  return widget.inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// A line of 10 MB costs what is shown of it: only the pieces on screen are
// laid out, wherever the caret goes, and a key typed in it moves only what
// follows it on screen.
TEST_F(PlainTextViewTest, ALongLineCostsWhatIsShownOfIt) {
  std::string line;
  for (int i = 0; line.size() < 10'000'000; ++i)
    line += "mot" + std::to_string(i) + (i % 7 == 0 ? " été " : " ");
  ASSERT_TRUE(model_.LoadFromBytes(line + "\nfin\n"));
  const int length = vcl::richtext::codePointCount(line);
  constexpr std::size_t kShown = 64 * 1024;  // a few pieces, far below the line
  QTest::qWait(1);
  EXPECT_LT(view_.laidOutUnits(), kShown);

  for (const int at : {length / 2, length, 3}) {
    SCOPED_TRACE(at);
    model_.SetSelection(at, 0);
    QTest::qWait(1);
    EXPECT_TRUE(view_.viewport()->rect().contains(caretRect(view_).center()));
    // The caret's place in the scrolled text.
    const auto placed = [this] {
      return caretRect(view_).left() + view_.horizontalScrollBar()->value();
    };
    const int before = placed();
    type(view_, "w");
    QTest::qWait(1);
    EXPECT_EQ(model_.SelStart(), at + 1);
    EXPECT_NEAR(placed(), before + view_.fontMetrics().horizontalAdvance(QLatin1Char('w')), 1);
    key(view_, Qt::Key_Backspace);
    EXPECT_NEAR(placed(), before, 1);
    EXPECT_LT(view_.laidOutUnits(), kShown);
  }
  EXPECT_EQ(model_.Text(), line + "\nfin\n");
  // Up and Down keep the column; the end of the line is reached by End.
  key(view_, Qt::Key_Down);
  EXPECT_EQ(model_.SelStart(), length + 4);
  key(view_, Qt::Key_Up);
  key(view_, Qt::Key_End);
  EXPECT_EQ(model_.SelStart(), length);
  EXPECT_LT(view_.laidOutUnits(), kShown);
}

// Runs of formatting over a piece, in its UTF-16 units (an emoji counts
// two), with a line's height kept: weight, slant, underline and colour only.
TEST(LineLayoutsTest, RunsShowOverThePiecesTheyCover) {
  const vcl::richtext::Document doc =
      vcl::richtext::readRtf(
          R"({\rtf1{\colortbl;\red255\green0\blue0;}\'e9{\b gras}\u-10179?\u-8704?{\i\fs40 pen}{\cf1 x}})")
          .document;
  QWidget device;
  gui::LineLayouts lines(doc, &device);
  lines.setLook(QFont(), 80);
  const QList<QTextLayout::FormatRange> formats = lines.layout(0, 0).formats();
  ASSERT_EQ(formats.size(), 3);
  EXPECT_EQ(formats[0].start, 1);
  EXPECT_EQ(formats[0].length, 4);
  EXPECT_EQ(formats[0].format.fontWeight(), QFont::Bold);
  EXPECT_EQ(formats[1].start, 7);
  EXPECT_EQ(formats[1].length, 3);
  EXPECT_TRUE(formats[1].format.fontItalic());
  EXPECT_FALSE(formats[1].format.hasProperty(QTextFormat::FontPointSize));
  EXPECT_EQ(formats[2].start, 10);
  EXPECT_EQ(formats[2].format.foreground().color(), QColor(255, 0, 0));
}

// A formatted paragraph too long for the rich view shows in the plain view,
// in pieces, its runs kept through typing.
TEST_F(WindowTest, AVeryLongFormattedParagraphShowsInPieces) {
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (int i = 0; i < 40'000; ++i)
    rtf += "{\\b gras} maigre ";
  dir_.createFile("c/docs/alpha.txt", rtf + "}");  // the first file listed
  clickRow(form_->file1, 0);
  QTest::mouseClick(widget<QPushButton>(form_->BitBtn2), Qt::LeftButton);
  auto* editor = widget<gui::EditorView>(form_->RichEdit1);
  ASSERT_EQ(form_->RichEdit1.Runs().size(), 80'000u);
  ASSERT_EQ(editor->currentWidget(), editor->plainView());
  gui::PlainTextView* view = editor->plainView();
  view->setFocus();
  form_->RichEdit1.SetSelection(300'000, 0);
  QTest::keyClicks(view, "x");
  QTest::qWait(1);
  EXPECT_LT(view->laidOutUnits(), 64u * 1024);
  EXPECT_EQ(form_->RichEdit1.Text().substr(0, 12), "gras maigre ");
  EXPECT_EQ(form_->RichEdit1.Runs().size(), 80'000u);
  EXPECT_TRUE(form_->RichEdit1.isConsistent());
}

// Right-to-left lines stand against the right edge, the view unscrolled, and
// a line's start (its right end) is where the caret starts.
TEST_F(PlainTextViewTest, RightToLeftLinesStartAtTheRightEdge) {
  model_.SetText("مرحبا بالعالم\nسطر ثان أطول قليلا\nhello");
  model_.SetSelection(0, 0);
  QTest::qWait(1);
  EXPECT_EQ(view_.horizontalScrollBar()->value(), 0);
  const int right = view_.viewport()->width() - 4;
  EXPECT_NEAR(caretRect(view_).left(), right, 3);
  model_.SetSelection(14, 0);  // the second line's start
  EXPECT_NEAR(caretRect(view_).left(), right, 3);
  model_.SetSelection(33, 0);  // the left-to-right line's start
  EXPECT_NEAR(caretRect(view_).left(), 4, 2);
  EXPECT_EQ(view_.horizontalScrollBar()->value(), 0);
  // Home and End reach a right-to-left line's logical ends.
  model_.SetSelection(3, 0);
  key(view_, Qt::Key_End);
  EXPECT_EQ(model_.SelStart(), 13);
  EXPECT_LT(caretRect(view_).left(), right - 40);
}

// The window as the user meets it: a text shown with "Afficher", edited with
// the keyboard and saved with "Enregistrer", then an RTF file shown in the
// rich view and a plain text in the plain view again.
TEST_F(WindowTest, TextEditedInTheEditorIsWhatTheSaveWrites) {
  dir_.createFile("c/docs/alpha.txt", "caf\r\nfin\r\n");
  dir_.createFile("c/docs/Beta.txt", "{\\rtf1 {\\b gras} maigre}");
  clickRow(form_->file1, 0);
  QTest::mouseClick(widget<QPushButton>(form_->BitBtn2), Qt::LeftButton);
  auto* editor = widget<gui::EditorView>(form_->RichEdit1);
  ASSERT_EQ(editor->currentWidget(), editor->plainView());
  gui::PlainTextView* view = editor->plainView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End);
  compose(*view, QStringLiteral("e"), QStringLiteral("é"));
  QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClicks(view, "!");
  dialogs_.queue(vcl::ScriptedDialogs::Answer::Yes);
  form_->Enregistrer2Click(nullptr);
  EXPECT_EQ(dir_.read("c/docs/alpha.txt"), "caf\xC3\xA9\r\nfin!\r\n");

  clickRow(form_->file1, 1);
  QTest::mouseClick(widget<QPushButton>(form_->BitBtn2), Qt::LeftButton);
  EXPECT_EQ(editor->currentWidget(), editor->richView());
  EXPECT_EQ(editor->richView()->toPlainText(), QStringLiteral("gras maigre"));
  clickRow(form_->file1, 0);
  QTest::mouseClick(widget<QPushButton>(form_->BitBtn2), Qt::LeftButton);
  EXPECT_EQ(editor->currentWidget(), editor->plainView());
  EXPECT_TRUE(editor->richView()->toPlainText().isEmpty());
}

}  // namespace
