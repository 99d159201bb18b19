// The window as a user meets it: painted during a long command, input that
// came meanwhile dropped and a close request kept, the keys of every list, captions in their boxes
// with the real font, titles exactly the captions, and its outer size and place from the start.
#include <QCloseEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "gui/dialogs.h"
#include "gui/list_views.h"
#include "platform/busy.h"
#include "platform/manual_clock.h"
#include "tests/gui/qt_helpers.h"
#include "tests/gui/window_fixture.h"

namespace {

using windowtest::WindowTest;

// Calls `seen` on each paint of a widget.
class PaintWatch : public QObject {
 public:
  PaintWatch(QWidget* widget, std::function<void()> seen) : seen_(std::move(seen)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      seen_();
    return false;
  }

 private:
  std::function<void()> seen_;
};

// Calls `moved` on each change of a progress bar's position.
struct PositionWatch : vcl::ComponentObserver {
  std::function<void()> moved;
  void propertyChanged(vcl::TComponent&, std::string_view property) override {
    if (property == "Position")
      moved();
  }
};

// The window system's name of a window, when the tests run on an X display.
QString x11Title(const QWidget& window) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return window.windowHandle()->title();
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                        QStringLiteral("_NET_WM_NAME")});
  if (!xprop.waitForFinished(5000))
    return {};
  // _NET_WM_NAME(UTF8_STRING) = "..."
  const QString out = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  const qsizetype first = out.indexOf(QLatin1Char('"'));
  if (first < 0)
    return out;
  QString title = out.mid(first + 1, out.lastIndexOf(QLatin1Char('"')) - first - 1);
  // xprop escapes backslashes and quotes.
  title.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
  title.replace(QStringLiteral("\\\""), QStringLiteral("\""));
  return title;
}

// Long commands on a slow file system: each system call waits on a clock
// that the test owns, so a command takes the time the test gives it (which
// paces the painting and the bar) and none of the machine's.
class LongCommandTest : public WindowTest {
 protected:
  static std::int64_t msSince(platform::SteadyTime start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(platform::steadyNow() - start)
        .count();
  }
  platform::ManualClock clock_;
};

// A copy into a folder that holds only témoin.txt: once the copy has re-read
// it, its first row is pièce-0000.txt.
class LongCopyTest : public LongCommandTest {
 protected:
  static constexpr int kFiles = 300;
  LongCopyTest() {
    dir_.createFile("c/dest/témoin.txt", "garde");
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "pièce-%04d.txt", i);
      dir_.createFile(std::string("c/many/") + name, "data");
    }
    window_->dispatch([this] {
      form_->dir1.SetDirectory("C:\\many");
      form_->dir2.SetDirectory("C:\\dest");
    });
    system_.setDelay(std::chrono::milliseconds(1));
  }
};

// A click (or a double click) on row `row` of a list, sent as a user's while a
// command runs: real clicks waiting on the display under X, else posted ones.
void clickLater(QListView* list, int row, int clicks = 1) {
  QWidget* rows = list->viewport();
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  const QPoint global = rows->mapToGlobal(at);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    QProcess::execute(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
         QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks),
         QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
    return;
  }
  for (int i = 0; i < clicks; ++i) {
    const QEvent::Type press = i == 0 ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick;
    for (QEvent::Type type : {press, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          rows, new QMouseEvent(type, at, global, Qt::LeftButton, Qt::LeftButton, {}));
    }
  }
}

// A button's caption (without its access key's mark) in the button's real
// font, beside its icon, and the room the style gives them inside the frame.
int labelWidth(const QPushButton& button) {
  const int text = button.fontMetrics().horizontalAdvance(button.text().remove(QLatin1Char('&')));
  return button.icon().isNull() ? text : text + button.iconSize().width() + 4;
}

int labelRoom(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  if (button.autoDefault())
    option.features |= QStyleOptionButton::AutoDefaultButton;
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
}

bool busyCursorShown() {
  return QGuiApplication::overrideCursor() != nullptr &&
         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// The copy starts from the source list's menu; as it begins, part of the
// window wants painting again (as under a menu just closed), a click on the
// first source row and a double click on témoin.txt are already waiting.
// Replayed after the copy, the click would put its file in the emptied basket
// and the double click would ask to delete pièce-0000.txt: both are dropped.
TEST_F(LongCopyTest, PaintsDuringTheCopyAndDropsInputThatCameMeanwhile) {
  ASSERT_EQ(form_->file1.Count(), kFiles);
  ASSERT_EQ(form_->file2.Count(), 1);
  auto* files = widget<QListView>(form_->file1);
  QWidget* bar = window_->widgetFor(form_->ProgressBar1);
  bool started = false;
  platform::SteadyTime start;
  int windowPaints = 0, barPaints = 0;
  bool busy = false;
  auto copying = [&] { return started && form_->ListBox1.Count() > 0; };
  PositionWatch watch;
  watch.moved = [&] {
    if (started)
      return;
    started = true;
    start = platform::steadyNow();
    window_->update();
    clickLater(files, 0);
    clickLater(widget<QListView>(form_->file2), 0, 2);
  };
  form_->ProgressBar1.addObserver(&watch);
  PaintWatch onWindow(window_.get(), [&] {
    if (!copying())
      return;
    ++windowPaints;
    busy = busy || busyCursorShown();
  });
  PaintWatch onBar(bar, [&] { barPaints += copying() ? 1 : 0; });

  window_->dispatch([this] { form_->Copier1.Click(); });
  const std::int64_t ms = msSince(start);
  form_->ProgressBar1.removeObserver(&watch);

  ASSERT_GT(ms, 2 * gui::MainWindow::kPaintIntervalMs) << "the copy was too short to tell";
  EXPECT_GT(windowPaints, 0) << "no paint reached the window during " << ms << " ms";
  EXPECT_TRUE(busy);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // What came during the copy was dropped at its end: nothing was asked (the
  // dialogs answer nothing unasked), deleted or added to the basket.
  QCoreApplication::processEvents();
  EXPECT_EQ(dir_.names("c/dest").size(), std::size_t{kFiles} + 1);
  EXPECT_EQ(dir_.read("c/dest/témoin.txt"), "garde");
  EXPECT_EQ(form_->ListBox1.Count(), 0);
  // Input after the command is the user's again.
  clickRow(form_->file1, 1);
  EXPECT_EQ(form_->ListBox1.Count(), 1);
  // At most one paint of the bar a frame (one more for the first).
  const double rate = window_->screen()->refreshRate() > 1 ? window_->screen()->refreshRate() : 60;
  EXPECT_LE(barPaints, static_cast<int>(static_cast<double>(ms) * rate / 1000) + 2)
      << barPaints << " paints in " << ms << " ms";
  EXPECT_GT(barPaints, 0);
}

// Asked to close in the middle of the copy, the window says so in its title,
// lets the copy end, then closes.
TEST_F(LongCopyTest, ACloseRequestWaitsForTheCommandAndTheTitleSaysSo) {
  bool asked = false;
  std::string titleDuring;
  PositionWatch watch;
  watch.moved = [&] {
    if (!asked)
      QCoreApplication::postEvent(window_.get(), new QCloseEvent);
    asked = true;
    titleDuring = window_->windowTitle().toStdString();
  };
  form_->ProgressBar1.addObserver(&watch);
  window_->dispatch([this] { form_->Copier1.Click(); });
  form_->ProgressBar1.removeObserver(&watch);
  EXPECT_EQ(titleDuring, "Gestionnaire de fichiers Vorel (fermeture à la fin de la commande)");
  EXPECT_EQ(dir_.names("c/dest").size(), std::size_t{kFiles} + 1);
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(window_->isVisible());
}

// Long commands whose bar never moves: their work below the window beats now
// and then (platform/busy.h), and the window paints on those beats.
class LongWorkTest : public LongCommandTest {
 protected:
  // What reached the window while `command` ran as one user event: from its
  // first beat, part of the window wants painting again and a click on the
  // first source row is sent.
  struct Seen {
    std::int64_t ms = 0;
    int paints = 0;
    bool busyCursor = false;
    bool clickRan = false;  // the click put its file in the basket
  };
  Seen duringCommand(const std::function<void()>& command) {
    Seen seen;
    bool started = false, done = false;
    platform::SteadyTime start;
    std::function<void()> window = platform::setBusyHandler({});
    platform::setBusyHandler([&] {
      if (!started) {
        started = true;
        start = platform::steadyNow();
        window_->update();
        clickLater(widget<QListView>(form_->file1), 0);
      }
      window();
    });
    PaintWatch onWindow(window_.get(), [&] {
      if (started && !done) {
        ++seen.paints;
        seen.busyCursor = seen.busyCursor || busyCursorShown();
      }
    });
    struct Added : vcl::ComponentObserver {
      std::function<void()> added;
      void rowsInserted(vcl::TComponent&, int, int) override { added(); }
    } basket;
    basket.added = [&] { seen.clickRan = true; };
    form_->ListBox1.addObserver(&basket);
    window_->dispatch([&] {
      command();
      seen.ms = started ? msSince(start) : 0;
      done = true;
    });
    // The click came during the command: dropped at its end.
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen.clickRan);
    form_->ListBox1.removeObserver(&basket);
    platform::setBusyHandler(std::move(window));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    return seen;
  }
};

// One file of three pieces of the copy, each a tenth of a second on the
// slow system: the basket copy moves the bar at most from 0 to 0.
TEST_F(LongWorkTest, PaintsDuringTheCopyOfOneLargeFile) {
  const std::string copy = dir_.path("c/dest/grand.bin");
  dir_.createDir("c/dest");
  dir_.createFile("c/large/grand.bin", std::string(40u << 20, 'x'));
  window_->dispatch([this] {
    form_->dir1.SetDirectory("C:\\large");
    form_->dir2.SetDirectory("C:\\dest");
  });
  system_.setDelay(std::chrono::milliseconds(100));
  const Seen seen = duringCommand([this] { form_->Copier1.Click(); });
  system_.setDelay({});
  EXPECT_EQ(std::filesystem::file_size(copy), 40u << 20);
  ASSERT_GT(seen.ms, 2 * gui::MainWindow::kPaintIntervalMs) << "the copy was too short to tell";
  EXPECT_GT(seen.paints, 0) << "no paint reached the window during " << seen.ms << " ms";
  EXPECT_TRUE(seen.busyCursor);
  EXPECT_EQ(form_->ListBox1.Count(), 0);  // the copy emptied it; the click was dropped
}

// Files deleted one by one on a file system slowed to 2 ms a call: no bar, no
// single long call, only the run of them.
TEST_F(LongWorkTest, PaintsDuringALongRunOfCallsWithoutTheBar) {
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i)
    dir_.createFile("c/some/f" + std::to_string(1000 + i) + ".dat", "data");
  window_->dispatch([this] { form_->dir1.SetDirectory("C:\\some"); });
  // All but the first selected: each selection also puts its file in the
  // basket, which "Effacer" needs to hold something.
  for (int i = 1; i < kFiles; ++i)
    form_->file1.userCtrlClick(i);
  widget<QListView>(form_->file1)->scrollToTop();  // the first row where the click goes
  system_.setDelay(std::chrono::milliseconds(2));
  const Seen seen = duringCommand([this] { form_->Effacer1.Click(); });
  system_.setDelay({});
  EXPECT_EQ(dir_.names("c/some"), std::vector<std::string>{"f1000.dat"});
  ASSERT_GT(seen.ms, 2 * gui::MainWindow::kPaintIntervalMs);
  EXPECT_GT(seen.paints, 0) << "no paint reached the window during " << seen.ms << " ms";
  EXPECT_TRUE(seen.busyCursor);
}

// Each key in each list: the current entry it leaves and the list's events it
// raises, through the real view.
TEST_F(WindowTest, ListKeysMoveTheCurrentEntryWithTheListsEvents) {
  for (int row : {0, 1, 2})
    clickRow(form_->file1, row);
  ASSERT_EQ(form_->ListBox1.Count(), 3);
  std::string events;
  auto record = [&events](vcl::TNotifyEvent& event, const char* name) {
    event = [&events, name, handler = event](vcl::TObject* sender) {
      events += name;
      if (handler)
        handler(sender);
    };
  };
  record(form_->file1.OnClick, "click ");
  record(form_->file1.OnChange, "change ");
  record(form_->dir1.OnClick, "click ");
  record(form_->dir1.OnChange, "change ");
  record(form_->ListBox1.OnClick, "click ");
  struct Case {
    const vcl::TControl* list;
    int key;  // or 0 with a letter
    const char* letter;
    int current;
    const char* events;
  };
  const Case cases[] = {
      {&form_->file1, Qt::Key_Home, "", 0, "click change "},
      {&form_->file1, Qt::Key_End, "", 2, "click change "},
      {&form_->file1, Qt::Key_End, "", 2, ""},
      {&form_->file1, Qt::Key_PageUp, "", 0, "click change "},
      {&form_->file1, 0, "b", 1, "click change "},
      {&form_->file1, 0, "e", 1, "click "},  // "be": still Beta.txt
      {&form_->file1, Qt::Key_Down, "", 2, "click change "},
      {&form_->file1, Qt::Key_PageDown, "", 2, ""},
      {&form_->dir1, Qt::Key_End, "", 2, "click "},
      {&form_->dir1, Qt::Key_Home, "", 0, "click "},
      {&form_->dir1, 0, "s", 2, "click "},
      {&form_->ListBox1, Qt::Key_Home, "", 0, "click "},
      {&form_->ListBox1, Qt::Key_End, "", 2, "click "},
      {&form_->ListBox1, Qt::Key_PageUp, "", 0, "click "},
      {&form_->ListBox1, 0, "c", 1, "click "},
  };
  auto current = [this](const vcl::TControl* list) {
    if (list == &form_->file1)
      return form_->file1.ItemIndex();
    if (list == &form_->dir1)
      return form_->dir1.ItemIndex();
    return form_->ListBox1.ItemIndex();
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto* view = widget<QListView>(*c.list);
    events.clear();
    if (c.key != 0)
      QTest::keyClick(view, static_cast<Qt::Key>(c.key));
    else
      QTest::keyClicks(view, QString::fromUtf8(c.letter));
    EXPECT_EQ(current(c.list), c.current) << "case " << i;
    EXPECT_EQ(events, c.events) << "case " << i;
  }
  EXPECT_EQ(form_->dir1.Directory(), "C:\\docs");  // the keys never open a folder
  EXPECT_EQ(widget<QPushButton>(form_->BitBtn2)->text(), QStringLiteral("Regarder gamma.bmp"));
}

TEST_F(WindowTest, TheFocusedListShowsItsFocus) {
  auto* files = widget<QListView>(form_->file1);
  auto* dirs = widget<QListView>(form_->dir1);
  window_->activateWindow();
  files->setFocus();
  QTRY_VERIFY(files->hasFocus());
  const QImage focused = files->grab().toImage();
  dirs->setFocus();
  QTRY_VERIFY(dirs->hasFocus());
  const QImage unfocused = files->grab().toImage();
  EXPECT_NE(focused, unfocused);
}

// Every fixed box with the longest caption the program puts in it, in the
// real font: none is cut. A longer one is, and shows whole in a tooltip.
TEST_F(WindowTest, CaptionsFitTheirBoxesInTheDesignFont) {
  EXPECT_EQ(QFontInfo(widget(form_->Label3)->font()).family(), QStringLiteral("Liberation Sans"));
  struct Case {
    vcl::TControl* control;
    const char* caption;
  };
  const Case cases[] = {
      {&form_->Label3, "20000 fichiers\\20000"},
      {&form_->Label5, "20000 fichiers"},
      {&form_->Label6, "Fichiers Normaux"},
      {&form_->Label6, "Fichiers Archives"},
      {&form_->Label6, "Fichiers cachés"},
      {&form_->Label6, "F. en lecture seule"},
      {&form_->Label6, "Fichiers système"},
      {&form_->Label6, "Tous les fichiers"},
      {&form_->BitBtn2, "Afficher abcdefgh.txt"},
      {&form_->BitBtn2, "Regarder abcdefgh.bmp"},
      {&form_->BitBtn2, " Ecouter abcdefgh.wav"},
      {&form_->BitBtn1, "&Fermer"},
      {&form_->Button1, "Quitter"},
  };
  auto setCaption = [](vcl::TControl* c, const std::string& text) {
    if (auto* label = dynamic_cast<vcl::TLabel*>(c))
      label->SetCaption(text);
    else
      dynamic_cast<vcl::TButton*>(c)->SetCaption(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    setCaption(c.control, c.caption);
    QWidget* w = window_->widgetFor(*c.control);
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                label->contentsRect().width());
      // Not under its neighbour: the count label ends before the drive selector.
      if (c.control == &form_->Label3) {
        EXPECT_LE(label->geometry().right(), widget(form_->drive1)->geometry().left());
      }
    } else {
      EXPECT_LE(labelWidth(*qobject_cast<QPushButton*>(w)),
                labelRoom(*qobject_cast<QPushButton*>(w)));
    }
    EXPECT_TRUE(w->toolTip().isEmpty());
  }
  const std::string longName = "Afficher un nom de fichier vraiment très long.txt";
  form_->BitBtn2.SetCaption(longName);
  EXPECT_EQ(widget(form_->BitBtn2)->toolTip().toStdString(), longName);
  form_->Label3.SetCaption("123456789 fichiers\\123456789");
  EXPECT_EQ(widget(form_->Label3)->toolTip().toStdString(), "123456789 fichiers\\123456789");

  // A basket entry too long for its row shows whole in a tooltip; a short one
  // has none.
  dir_.createDir("c/docs/un dossier au nom assez long");
  const std::string deep = "c:\\docs\\un dossier au nom assez long\\et un fichier.txt";
  window_->dispatch([&] { form_->ListBox1.Add(deep, deep); });
  window_->dispatch([&] { form_->ListBox1.Add("c:\\a.txt", "c:\\a.txt"); });
  auto* basket = widget<QListView>(form_->ListBox1);
  auto tip = [basket](int row) {
    const QPoint at = basket->visualRect(basket->model()->index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, basket->viewport()->mapToGlobal(at));
    QApplication::sendEvent(basket->viewport(), &help);
    return QToolTip::text().toStdString();
  };
  EXPECT_EQ(tip(0), "");  // before any other: a tip stays a moment once hidden
  EXPECT_EQ(tip(1), deep);
  QToolTip::hideText();
}

// Titles as the window system holds them, nothing appended; the rename
// dialog wide enough for its whole title: the title in a bold face beside the
// three buttons of its title bar, each as wide as the bar is high (none
// without a window manager).
TEST_F(WindowTest, TitlesAreExactlyTheCaptions) {
  EXPECT_EQ(x11Title(*window_), QStringLiteral("Gestionnaire de fichiers Vorel"));
  gui::QtDialogs dialogs(window_.get());
  const QString title = QStringLiteral("Renommer c:\\docs\\un nom de fichier assez long.txt");
  QString seen;
  int width = 0, titleBar = 0;
  testing_gui::answerNextModal([&](QWidget& w) {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      seen = w.isVisible() ? x11Title(w) : QString();
      return seen == title;
    }));
    width = w.width();
    titleBar = w.geometry().top() - w.frameGeometry().top();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  dialogs.inputQuery(title.toStdString(), "Nouveau nom", "");
  EXPECT_EQ(seen, title);
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 3 * titleBar);
}

// Outer size 543 x 401 and centred from the first show, with a window
// manager's frame as without.
TEST_F(WindowTest, OuterSizeAndPlaceFromTheFirstShow) {
  QTRY_VERIFY(window_->isVisible());
  const bool framed = awaitFrame();
  EXPECT_EQ(form_->Width(), 543);
  EXPECT_EQ(form_->Height(), 401);
  // The window system moves and sizes the framed window when it gets to it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return placed(framed); }))
      << window_->frameGeometry().x() << "," << window_->frameGeometry().y() << " "
      << window_->frameGeometry().width() << "x" << window_->frameGeometry().height();
}

}  // namespace
