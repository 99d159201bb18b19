// The real window over TForm1 on the offscreen platform (or the display the
// tests run on), started in a temporary folder holding C:\docs with three files
// and a subfolder.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gui/adapters.h"
#include "gui/main_window.h"
#include "gui/pictures.h"
#include "platform/failing_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/window_rig.h"

namespace windowtest {

// A menu as the user sees it: captions in order, "-" for a separator, a
// submenu's items after its caption, indented by two spaces.
inline QStringList captions(const QMenu& menu, const QString& indent = {}) {
  QStringList out;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      out << indent + "-";
    } else {
      out << indent + action->text();
      if (action->menu() != nullptr)
        out << captions(*action->menu(), indent + "  ");
    }
  }
  return out;
}

class WindowTest : public testing::Test {
 protected:
  // With players on `backend` when given.
  explicit WindowTest(media::Backend* backend = nullptr) {
    dialogs_.onProblem = [](const std::string& what) { ADD_FAILURE() << "dialog: " << what; };
    EXPECT_EQ(rig_.enter("C:\\docs"), platform::kOk);
    form_ = &rig_.make(backend);
    window_ = std::make_unique<gui::MainWindow>(*form_);
    form_->StartUp();
    window_->showCentred();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  static platform::DriveTable drives(const fmtest::TempTree& tree) {
    tree.createDir("c/docs/sous");
    for (const char* name : {"alpha.txt", "Beta.txt", "gamma.bmp"})
      tree.createFile(std::string("c/docs/") + name, "x");
    platform::DriveTable table;
    table.map('C', tree.path("c"));
    return table;
  }

  // Whether a window manager frames the window (FM_FRAME_DRAWN); it does just
  // after the window maps, and this waits until it has.
  bool awaitFrame() {
    if (!qEnvironmentVariableIsSet("FM_FRAME_DRAWN"))
      return false;
    EXPECT_TRUE(QTest::qWaitFor([this] { return window_->frameGeometry() != window_->geometry(); }))
        << "no frame came";
    return true;
  }

  // Where the window system puts the window once the frame is known (the
  // window is sized and centred again with it): outer size 543 x 401 when
  // framed, centred on the screen's free area.
  bool placed(bool framed) const {
    const QRect area = window_->screen()->availableGeometry();
    const QRect outer = window_->frameGeometry();
    return (!framed || outer.size() == QSize(543, 401)) &&
           std::abs(outer.center().x() - area.center().x()) <= 1 &&
           std::abs(outer.center().y() - area.center().y()) <= 1;
  }

  template <typename W = QWidget>
  W* widget(const vcl::TComponent& component) {
    auto* w = qobject_cast<W*>(window_->widgetFor(component));
    EXPECT_NE(w, nullptr) << component.Name();
    return w;
  }

  // Clicks row `row` of a list's view with the left or right button.
  void clickRow(const vcl::TComponent& list, int row, Qt::MouseButton button = Qt::LeftButton) {
    auto* view = widget<QListView>(list);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), button, {}, rect.center());
  }

  // A right click on a widget as the window system reports it; returns the
  // captions of the menu it opened (closing it), or nothing when none opened.
  QStringList rightClick(QWidget* target, QPoint pos = {4, 4}) {
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        seen = captions(*menu);
        menu->close();
      }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    QCoreApplication::processEvents();
    return seen;
  }

  fmtest::TempTree dir_{"fm-gui"};
  gui::QtTextWidth width_;
  gui::QtPictures pictures_;
  // Passes every call on; a test may slow it down (setDelay).
  platform::FailingSystem system_;
  fmtest::WindowRig rig_{drives(dir_),
                         {.textWidth = &width_, .pictures = &pictures_, .system = &system_}};
  vcl::ScriptedDialogs& dialogs_ = rig_.dialogs();
  TForm1* form_ = nullptr;
  std::unique_ptr<gui::MainWindow> window_;
};

}  // namespace windowtest
