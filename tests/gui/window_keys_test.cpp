// Keys in the real window: with the viewer shown they reach only what it
// shows, Shift+F10 opens the focused control's menu at its row, the editor's
// history keys take edits back to the loaded bytes; and maximise then
// restore brings the window back where it was.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/editor_view.h"
#include "tests/gui/window_fixture.h"

namespace {

using windowtest::captions;
using windowtest::WindowTest;

using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;

class ViewerKeysTest : public WindowTest {
 protected:
  ViewerKeysTest() {
    dir_.createFile("c/docs/alpha.txt", "Bonjour\r\n");
    window_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  // The source list's current file shown, as "Afficher - Editer - Ecouter" does.
  void show() {
    window_->dispatch([this] { form_->Afficher1.Click(); });
  }

  // Keys as the user presses them: each to the widget that has the focus.
  void press(const Keys& keys) {
    for (const auto& [key, modifiers] : keys) {
      QWidget* focus = window_->focusWidget();
      ASSERT_NE(focus, nullptr) << "no focus before key " << key;
      QTest::keyClick(focus, key, modifiers);
      if (form_->Closed())
        return;
      // The focus is never left where nothing shows it.
      if (QWidget* now = window_->focusWidget()) {
        EXPECT_TRUE(now->isVisible()) << now->objectName().toStdString();
      }
    }
  }

  QWidget* editor() { return widget<gui::EditorView>(form_->RichEdit1)->currentWidget(); }
};

enum class Focus { Editor, Quitter, Outside };

struct ViewerKeyCase {
  const char* name;
  Keys keys;
  bool panelShown;
  Focus focus;
  const char* text;  // the editor's text after "x" was typed, then the keys
};

// With a text shown and "x" typed, no key may reach the covered show button,
// "Fermer" or their access keys: Tab and Shift+Tab go between the editor and
// "Quitter", Space on "Quitter" hides the panel and keeps the text, and Alt
// with any letter does nothing at all.
TEST_F(ViewerKeysTest, KeysReachOnlyWhatTheViewerShows) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  Keys altLetters;
  for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
    altLetters.emplace_back(static_cast<Qt::Key>(k), Qt::AltModifier);
  const std::vector<ViewerKeyCase> cases = {
      {"Shift+Tab goes to Quitter",
       {{Qt::Key_Tab, Qt::ShiftModifier}},
       true,
       Focus::Quitter,
       "xBonjour\n"},
      {"Shift+Tab then Space hides the viewer, keeping the text",
       {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Space, none}},
       false,
       Focus::Outside,
       "xBonjour\n"},
      {"Shift+Tab twice comes back to the editor, where Space types",
       {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Space, none}},
       true,
       Focus::Editor,
       "x Bonjour\n"},
      {"Tab goes to Quitter and back",
       {{Qt::Key_Tab, none}, {Qt::Key_Tab, none}},
       true,
       Focus::Editor,
       "xBonjour\n"},
      {"Ctrl+Tab types a tab",
       {{Qt::Key_Tab, Qt::ControlModifier}},
       true,
       Focus::Editor,
       "x\tBonjour\n"},
      {"Enter breaks the line", {{Qt::Key_Return, none}}, true, Focus::Editor, "x\nBonjour\n"},
      {"Alt+F, the covered Fermer's access key, does nothing",
       {{Qt::Key_F, Qt::AltModifier}},
       true,
       Focus::Editor,
       "xBonjour\n"},
      {"Alt with every letter does nothing", altLetters, true, Focus::Editor, "xBonjour\n"},
      {"from Quitter, Alt+F does nothing either",
       {{Qt::Key_Tab, none}, {Qt::Key_F, Qt::AltModifier}, {Qt::Key_Return, none}},
       true,
       Focus::Quitter,
       "xBonjour\n"},
  };
  QWidget* quitter = widget(form_->Button1);
  for (const ViewerKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    show();
    ASSERT_TRUE(form_->Panel1.Visible());
    ASSERT_EQ(window_->focusWidget(), editor()) << "the shown text takes the focus";
    EXPECT_FALSE(widget(form_->BitBtn1)->isVisible());
    EXPECT_FALSE(widget(form_->BitBtn2)->isVisible());
    QTest::keyClicks(editor(), "x");
    press(c.keys);
    ASSERT_FALSE(form_->Closed());
    EXPECT_EQ(form_->Panel1.Visible(), c.panelShown);
    EXPECT_EQ(form_->RichEdit1.Text(), c.text);
    EXPECT_EQ(form_->ListBox1.Count(), 0);
    if (c.focus == Focus::Editor) {
      EXPECT_EQ(window_->focusWidget(), editor());
    } else if (c.focus == Focus::Quitter) {
      EXPECT_EQ(window_->focusWidget(), quitter);
    }
    if (!c.panelShown) {
      // The covered controls are back, the show button with the focus again.
      EXPECT_TRUE(widget(form_->BitBtn1)->isVisible());
      EXPECT_TRUE(widget(form_->BitBtn2)->isVisible());
    }
    window_->dispatch([this] { form_->Button1Click(nullptr); });
  }
}

// A picture takes the focus as the text does: Tab goes between it and "Quitter".
TEST_F(ViewerKeysTest, TabGoesBetweenThePictureAndQuitter) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(dir_.path("c/docs/gamma.bmp")), "BMP"));
  clickRow(form_->file1, 2);
  form_->ListBox1.Clear();
  show();
  ASSERT_TRUE(form_->Image1.Visible());
  QWidget* picture = widget(form_->Image1);
  EXPECT_EQ(window_->focusWidget(), picture);
  press({{Qt::Key_Tab, Qt::NoModifier}});
  EXPECT_EQ(window_->focusWidget(), widget(form_->Button1));
  press({{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_F, Qt::AltModifier}});
  EXPECT_EQ(window_->focusWidget(), picture);
  EXPECT_TRUE(form_->Panel1.Visible());
  EXPECT_FALSE(form_->Closed());
}

// The menu that a key opens on the focused control, and where: its captions
// and its top left corner.
struct Opened {
  QStringList captions;
  QRect at;
};

Opened menuOpenedBy(const std::function<void()>& act) {
  Opened seen;
  QTimer::singleShot(0, [&seen] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      seen.captions = captions(*menu);
      seen.at = menu->geometry();
      menu->close();
    }
  });
  act();
  QCoreApplication::processEvents();
  return seen;
}

// Shift+F10 opens the focused control's menu at its focused row, as the menu
// key does; controls that carry none open nothing.
TEST_F(ViewerKeysTest, ShiftF10OpensTheFocusedControlsMenuAtItsRow) {
  struct Case {
    const vcl::TControl* control;
    int row;  // clicked first, or -1
    const char* first;
  };
  clickRow(form_->file1, 0);
  clickRow(form_->file1, 1);
  const Case cases[] = {
      {&form_->file1, 2, "Copier tous les fichiers"},
      {&form_->ListBox1, 1, "Effacer (restrictif)"},
      {&form_->dir1, 1, "Make Directory"},
      {&form_->dir2, 0, "Make Directory"},
      {&form_->file2, 1, nullptr},
      {&form_->drive1, -1, nullptr},
      {&form_->FilterComboBox1, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->Name());
    QWidget* w = widget(*c.control);
    if (c.row >= 0)
      clickRow(*c.control, c.row);
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    w->setFocus();
    ASSERT_TRUE(w->hasFocus());
    const Opened seen = menuOpenedBy([w] { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); });
    if (c.first == nullptr) {
      EXPECT_TRUE(seen.captions.isEmpty()) << seen.captions.join(',').toStdString();
      continue;
    }
    ASSERT_FALSE(seen.captions.isEmpty());
    EXPECT_EQ(seen.captions.front(), QString::fromUtf8(c.first));
    // From the middle of the row, or over it when it would not fit below.
    auto* list = qobject_cast<QListView*>(w);
    const QRect row = list->visualRect(list->model()->index(c.row, 0));
    const QRect onScreen(list->viewport()->mapToGlobal(row.topLeft()), row.size());
    const QPoint middle(seen.at.left(), onScreen.center().y());
    EXPECT_TRUE(onScreen.contains(middle)) << seen.at.left() << " beside the row";
    EXPECT_TRUE(seen.at.top() == middle.y() || seen.at.contains(middle))
        << seen.at.top() << " away from the row at " << middle.y();
  }
  // The editor's menu at the caret.
  window_->dispatch([this] {
    form_->file1.userClick(0);
    form_->Afficher1.Click();
  });
  QWidget* text = editor();
  ASSERT_EQ(window_->focusWidget(), text);
  const Opened seen =
      menuOpenedBy([text] { QTest::keyClick(text, Qt::Key_F10, Qt::ShiftModifier); });
  ASSERT_FALSE(seen.captions.isEmpty());
  EXPECT_EQ(seen.captions.front(), QStringLiteral("Copier"));
  const QRect caret = text->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_EQ(seen.at.topLeft(), text->mapToGlobal(caret.center()));
}

// In either view, Ctrl+Z takes back typing, a line break, a paste over a
// selection, a deleted character and "Tout effacer", one step each, to the
// bytes and formatting loaded; Ctrl+Y and Ctrl+Shift+Z do them again. The
// editor's menu stays as it was.
TEST_F(ViewerKeysTest, HistoryKeysTakeEditsBackToTheLoadedTextInBothViews) {
  struct Case {
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"c/docs/alpha.txt", "caf\xe9\r\nfin\r\n"},
      {"c/docs/alpha.txt", "{\\rtf1 {\\b gras} maigre\\par fin}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    dir_.createFile(c.file, c.bytes);
    show();
    ASSERT_EQ(window_->focusWidget(), editor());
    const std::string loaded = form_->RichEdit1.EncodeLines();
    const auto runs = form_->RichEdit1.Runs();
    const auto z = Qt::Key_Z;
    const auto ctrl = Qt::ControlModifier;
    press({{Qt::Key_A, Qt::NoModifier}, {Qt::Key_B, Qt::NoModifier}, {Qt::Key_Return, {}}});
    QApplication::clipboard()->setText(QStringLiteral("colle"));
    press({{Qt::Key_End, Qt::ShiftModifier},
           {Qt::Key_V, ctrl},
           {Qt::Key_Home, {}},
           {Qt::Key_Delete, {}}});
    window_->dispatch([this] { form_->Touteffacer1.Click(); });
    ASSERT_EQ(form_->RichEdit1.Text(), "");
    press({{z, ctrl}, {z, ctrl}, {z, ctrl}, {z, ctrl}, {z, ctrl}});
    EXPECT_EQ(form_->RichEdit1.EncodeLines(), loaded);
    EXPECT_EQ(form_->RichEdit1.Runs(), runs);
    EXPECT_FALSE(form_->RichEdit1.CanUndo());
    press({{Qt::Key_Y, ctrl},
           {Qt::Key_Y, ctrl},
           {z, ctrl | Qt::ShiftModifier},
           {z, ctrl | Qt::ShiftModifier},
           {z, ctrl | Qt::ShiftModifier}});
    EXPECT_EQ(form_->RichEdit1.Text(), "");
    EXPECT_FALSE(form_->RichEdit1.CanRedo());
    window_->dispatch([this] { form_->Button1Click(nullptr); });
  }
  show();
  EXPECT_EQ(rightClick(editor()),
            (QStringList{"Copier", "Coller", "Supprimer", "-", "Tout effacer", "-", "Enregistrer",
                         "Enregistrer sous", "-", "Quitter"}));
}

// Maximise, as the user asks it: under a window manager by a double click on
// the title bar (the maximise button's action), else through the window.
void toggleMaximised(QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    if (window.isMaximized())
      window.showNormal();
    else
      window.showMaximized();
    return;
  }
  const QRect outer = window.frameGeometry();
  const int titleBar = window.geometry().top() - outer.top();
  QProcess::execute(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(outer.center().x()),
                     QString::number(outer.top() + titleBar / 2), QStringLiteral("click"),
                     QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                     QStringLiteral("80"), QStringLiteral("1")});
}

// Maximised, the layout follows the screen's width while the window stays
// maximised; restored the same way, it has its former size and place.
TEST_F(WindowTest, MaximisedThenRestoredComesBackToItsSizeAndPlace) {
  const bool framed = awaitFrame();
  ASSERT_TRUE(QTest::qWaitFor([&] { return placed(framed); }));
  const QRect before = window_->geometry();
  const QRect outer = window_->frameGeometry();
  toggleMaximised(*window_);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window_->isMaximized() && window_->width() > before.width() + 100; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return widget(form_->GroupBox2)->x() == window_->width() - 189; }, 5000));
  EXPECT_EQ(form_->Height(), 401);
  // Had the window manager dropped the state on the layout's answer, this
  // would maximise it again.
  toggleMaximised(*window_);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window_->geometry() == before; }, 5000))
      << window_->geometry().width() << "x" << window_->geometry().height();
  EXPECT_EQ(window_->frameGeometry(), outer);
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_EQ(form_->Width(), 543);
  EXPECT_EQ(form_->Height(), 401);
  EXPECT_EQ(widget(form_->GroupBox2)->x(), window_->width() - 189);
}

}  // namespace
