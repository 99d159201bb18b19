// The real window over TForm1 on the offscreen platform, started in a
// temporary folder: clicks, context menus, layout on resize, list models.
#include "gui/main_window.h"

#include <QAbstractItemModelTester>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "tests/gui/window_fixture.h"

namespace {

using windowtest::captions;
using windowtest::WindowTest;

// The window's size is its client area, which is the model's size less the frame. The start folder
// holds three files.
TEST_F(WindowTest, ShowsTheStartFolderWithCaptionAndSize) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Gestionnaire de fichiers Vorel"));
  EXPECT_EQ(window_->size(), QSize(533, 374));  // 543 x 401 less the 10 x 27 frame
  auto* files = widget<QListView>(form_->file1);
  ASSERT_EQ(files->model()->rowCount(), 3);
  // The file list keeps the stored capital in Beta.txt, while the show button and the basket use
  // lower-case names.
  EXPECT_EQ(files->model()->index(1, 0).data().toString(), QStringLiteral("Beta.txt"));
  EXPECT_EQ(widget<QPushButton>(form_->BitBtn2)->text(), QStringLiteral("Afficher alpha.txt"));
  EXPECT_EQ(widget<QPushButton>(form_->BitBtn1)->text(), QStringLiteral("&Fermer"));
  auto* dirs = widget<QListView>(form_->dir1);
  // The folder list starts with the drive root, and its row 2 is the subfolder that the
  // consistency test opens.
  EXPECT_EQ(dirs->model()->index(0, 0).data().toString(), QStringLiteral("c:\\"));
  EXPECT_EQ(dirs->model()->index(2, 0).data().toString(), QStringLiteral("sous"));
  // The viewer panel and Label1 stay hidden until something is shown.
  EXPECT_FALSE(widget(form_->Panel1)->isVisible());
  EXPECT_FALSE(widget(form_->Label1)->isVisible());
}

// The viewer's title grows with the shown path; the count labels keep their
// centred box whatever they hold.
TEST_F(WindowTest, AutoSizedLabelsFitTheirCaptionAndFixedOnesKeepTheirBox) {
  form_->Label7.SetCaption("C:\\docs\\un nom de fichier assez long.txt");
  auto* title = widget<QLabel>(form_->Label7);
  // Label7 sizes itself, so its widget grows past the width stored in the model to fit the longer
  // caption.
  EXPECT_GT(title->width(), form_->Label7.Width());
  EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
  form_->Label3.SetCaption("12345 fichiers\\12345");
  auto* counts = widget<QLabel>(form_->Label3);
  // Label3 does not size itself, so its widget keeps the model's width even for a long caption.
  EXPECT_EQ(counts->width(), form_->Label3.Width());
  EXPECT_EQ(counts->alignment(), Qt::AlignHCenter | Qt::AlignTop);
}

TEST_F(WindowTest, ClickOnASourceRowFillsTheBasketAndRenamesTheShowButton) {
  // A left click on a file row adds that file's full lower-case path to the basket and names it on
  // the show button.
  clickRow(form_->file1, 1);
  auto* basket = widget<QListView>(form_->ListBox1);
  ASSERT_EQ(basket->model()->rowCount(), 1);
  EXPECT_EQ(basket->model()->index(0, 0).data().toString(), QStringLiteral("c:\\docs\\beta.txt"));
  EXPECT_EQ(widget<QPushButton>(form_->BitBtn2)->text(), QStringLiteral("Afficher beta.txt"));
  // A second file goes to its sorted place; the same one again stays single.
  clickRow(form_->file1, 0);
  // Row 1 is Beta again, already in the basket, so the count is 2 rather than 3, and alpha sorts
  // in front of it.
  clickRow(form_->file1, 1);
  ASSERT_EQ(basket->model()->rowCount(), 2);
  EXPECT_EQ(basket->model()->index(0, 0).data().toString(), QStringLiteral("c:\\docs\\alpha.txt"));
}

TEST_F(WindowTest, RightClickOpensTheCarriedMenuWithoutMovingTheSelection) {
  // Selects row 2 first so that the end of the test can show that no right click moved it.
  clickRow(form_->file1, 2);
  ASSERT_EQ(form_->file1.ItemIndex(), 2);
  form_->Panel1.SetVisible(true);  // the editor's menu needs the viewer shown
  form_->RichEdit1.SetVisible(true);
  struct Case {
    const vcl::TControl* control;
    QStringList expected;
  };
  const QStringList choix = {"Choix des fichiers"};
  // Each control carries its own menu or none. An empty list expects no menu to open.
  const Case cases[] = {
      {&form_->dir1,
       {"Make Directory", "Efface ce directory", "-", "Choix des fichiers", "  Normal",
        "  Fichiers Archives", "  Fichiers cachés", "  Fichiers en lecture seule",
        "  Fichiers système", "  Tous les fichiers"}},
      {&form_->dir2, {"Make Directory", "Efface ce directory"}},
      {&form_->ListBox1,
       {"Effacer (restrictif)", "Effacer tous les fichiers", "-", "Copier (tous fichiers)", "-",
        "Déplacer (restrictif)", "Move  (Tous fichiers)", "-", "Vider la boite"}},
      {&form_->file1,
       {"Copier tous les fichiers", "Rename", "-", "Effacer le directory",
        "Effacer tous (restrictif)", "Effacer tous les fichiers", "-", "Mettre tous les fichiers",
        "-", "Choix des fichiers", "  Tous les fichiers", "  Normal", "  Fichiers Archives",
        "  Fichiers cachés", "  Fichiers en lecture seule", "  Fichiers système", "-",
        "Afficher - Editer - Ecouter", "Musique CD"}},
      {&form_->RichEdit1,
       {"Copier", "Coller", "Supprimer", "-", "Tout effacer", "-", "Enregistrer",
        "Enregistrer sous", "-", "Quitter"}},
      {&form_->file2, {}},
      {&form_->drive1, {}},
      {&form_->drive2, {}},
      {&form_->FilterComboBox1, {}},
      {&form_->Label3, {}},
      {&form_->Label6, {}},
      {&form_->BitBtn2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->Name());
    QWidget* target = window_->widgetFor(*c.control);
    ASSERT_NE(target, nullptr);
    // List views take mouse events on their viewport, so the right click has to go there rather
    // than to the frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
      target = area->viewport();
    EXPECT_EQ(rightClick(target), c.expected);
  }
  // Opening all these menus changed neither the selection nor the basket, which holds only the
  // file from the left click.
  EXPECT_EQ(form_->file1.ItemIndex(), 2);
  EXPECT_EQ(form_->ListBox1.Count(), 1);
}

TEST_F(WindowTest, RightMouseButtonOnARowLeavesTheSelection) {
  clickRow(form_->file1, 0);
  // Closes the popup once the menu's own event loop runs, so that the right click below returns
  // instead of waiting on an open menu.
  QTimer::singleShot(0, [] {
    if (QWidget* popup = QApplication::activePopupWidget())
      popup->close();
  });
  clickRow(form_->file1, 2, Qt::RightButton);
  QCoreApplication::processEvents();
  // The right-button press on row 2 did not select it, and did not add anything to the basket.
  EXPECT_EQ(form_->file1.ItemIndex(), 0);
  EXPECT_EQ(form_->ListBox1.Count(), 1);
}

TEST_F(WindowTest, ChoosingAMenuItemRunsItsCommand) {
  clickRow(form_->file1, 0);
  ASSERT_EQ(form_->ListBox1.Count(), 1);
  // Runs inside the menu's event loop. An ASSERT failure there leaves only this lambda, and the
  // count checks below then fail.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->text() == QStringLiteral("Vider la boite"))
        action->trigger();
    }
    menu->close();
  });
  QWidget* basket = widget<QListView>(form_->ListBox1)->viewport();
  // Sends the context event itself at (4, 4) inside the viewport. sendEvent returns only after the
  // timer has chosen the item and closed the menu.
  QContextMenuEvent event(QContextMenuEvent::Mouse, {4, 4}, basket->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(basket, &event);
  EXPECT_EQ(form_->ListBox1.Count(), 0);
  // The model emptied along with the form's list, so the view shows no stale rows.
  EXPECT_EQ(widget<QListView>(form_->ListBox1)->model()->rowCount(), 0);
}

TEST_F(WindowTest, WideningMovesTheDestinationAndWidensTheMiddle) {
  auto geometry = [this](const vcl::TControl& c) { return window_->widgetFor(c)->geometry(); };
  const QRect pane1 = geometry(form_->GroupBox1);
  const QRect pane2 = geometry(form_->GroupBox2);
  const QRect basket = geometry(form_->ListBox1);
  const QRect group = geometry(form_->GroupBox3);
  const int buttons = geometry(form_->BitBtn1).width();
  // The width grows by 100 pixels and the height stays the same.
  window_->resize(window_->width() + 100, window_->height());
  // Waits for the layout to follow the resize: the destination pane moves right by the full 100
  // pixels.
  QTRY_COMPARE(geometry(form_->GroupBox2).x(), pane2.x() + 100);
  // The source pane keeps its place and size.
  EXPECT_EQ(geometry(form_->GroupBox1), pane1);
  EXPECT_EQ(geometry(form_->ListBox1).width(), basket.width() + 100);
  EXPECT_EQ(geometry(form_->GroupBox3).width(), group.width() + 100);
  for (const vcl::TControl* c : {static_cast<const vcl::TControl*>(&form_->BitBtn1),
                                 static_cast<const vcl::TControl*>(&form_->BitBtn2),
                                 static_cast<const vcl::TControl*>(&form_->ProgressBar1)}) {
    EXPECT_EQ(geometry(*c).width(), buttons + 100) << c->Name();
  }
  // The model counts the frame: 533 + 100 = 633 client pixels plus the 10-pixel frame gives 643.
  EXPECT_EQ(form_->Width(), 643);
}

TEST_F(WindowTest, ATallerWindowSpringsBackTo401AndAShorterOneStays) {
  window_->resize(window_->width(), window_->height() + 60);
  // A taller window is cut back to the cap: the model returns to 401, and the client to 401 - 27 =
  // 374.
  QTRY_COMPARE(form_->Height(), 401);
  QTRY_COMPARE(window_->height(), 374);
  window_->resize(window_->width(), 300);
  // Below the cap the height is kept: 300 client pixels plus the 27-pixel frame gives 327.
  QTRY_COMPARE(form_->Height(), 327);
  EXPECT_EQ(window_->height(), 300);
  // The viewer panel follows the client height and stays 8 pixels shorter.
  EXPECT_EQ(window_->widgetFor(form_->Panel1)->height(), 300 - 8);
}

// The frame the window system draws, when it draws one, is the model's frame;
// the client area stays the window's, and the height cap counts that frame.
TEST_F(WindowTest, TakesTheFrameTheWindowSystemDraws) {
  // The frame is the difference between the outer geometry and the client geometry. It is zero
  // when no frame is drawn, as on the offscreen platform.
  const QSize drawn = window_->frameGeometry().size() - window_->geometry().size();
  // FM_FRAME_DRAWN set means a frame is expected, so a zero frame then fails the test instead of
  // falling back to the default.
  if (qEnvironmentVariableIsSet("FM_FRAME_DRAWN")) {
    ASSERT_NE(drawn, QSize(0, 0));
  }
  const QSize frame = drawn == QSize(0, 0) ? QSize(10, 27) : drawn;
  QTRY_COMPARE(QSize(form_->FrameWidth(), form_->FrameHeight()), frame);
  // With the default frame this is 543 - 10 by 401 - 27, which is 533 by 374.
  QTRY_COMPARE(window_->size(), QSize(543, 401) - frame);
  EXPECT_EQ(form_->Width(), 543);
  EXPECT_EQ(form_->Height(), 401);

  window_->resize(window_->width(), window_->height() + 60);
  QTRY_COMPARE(form_->Height(), 401);
  // The cap subtracts whatever frame was found, not the default one.
  QTRY_COMPARE(window_->height(), 401 - frame.height());
}

TEST_F(WindowTest, FermerClosesTheWindow) {
  // A left click on Fermer closes the form and hides the window.
  QTest::mouseClick(widget<QPushButton>(form_->BitBtn1), Qt::LeftButton);
  EXPECT_TRUE(form_->Closed());
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(WindowTest, ListModelsStayConsistentThroughInsertsRemovalsAndResets) {
  // Each tester checks its model on every later change and fails at once on an inconsistent
  // signal, so the testers must live until the end of the test.
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  for (const vcl::TComponent* c : {static_cast<const vcl::TComponent*>(&form_->file1),
                                   static_cast<const vcl::TComponent*>(&form_->dir1),
                                   static_cast<const vcl::TComponent*>(&form_->file2),
                                   static_cast<const vcl::TComponent*>(&form_->dir2),
                                   static_cast<const vcl::TComponent*>(&form_->ListBox1)}) {
    testers.push_back(std::make_unique<QAbstractItemModelTester>(
        widget<QListView>(*c)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
  }
  auto* basketView = widget<QListView>(form_->ListBox1);
  clickRow(form_->file1, 2);  // inserted at the end
  clickRow(form_->file1, 0);  // inserted before it
  clickRow(form_->file1, 1);  // inserted between them
  ASSERT_EQ(basketView->model()->rowCount(), 3);
  EXPECT_EQ(basketView->model()->index(1, 0).data().toString(),
            QStringLiteral("c:\\docs\\beta.txt"));
  // Selects Beta in the basket. The double click below removes the row under it, and gamma.bmp
  // moves up to row 1.
  clickRow(form_->ListBox1, 1);
  QTest::mouseDClick(basketView->viewport(), Qt::LeftButton, {},
                     basketView->visualRect(basketView->model()->index(1, 0)).center());
  ASSERT_EQ(basketView->model()->rowCount(), 2);
  EXPECT_EQ(basketView->model()->index(1, 0).data().toString(),
            QStringLiteral("c:\\docs\\gamma.bmp"));
  // Opening the subfolder rebuilds the folder list and rereads the file list.
  auto* dirs = widget<QListView>(form_->dir1);
  // Double-clicks the subfolder row, which changes the folder.
  QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {},
                     dirs->visualRect(dirs->model()->index(2, 0)).center());
  EXPECT_EQ(form_->dir1.Directory(), "C:\\docs\\sous");
  // The subfolder holds no files, and the folder list is rebuilt with three rows for the new path.
  EXPECT_EQ(widget<QListView>(form_->file1)->model()->rowCount(), 0);
  EXPECT_EQ(dirs->model()->rowCount(), 3);
}

TEST_F(WindowTest, ArrowKeysMoveTheSourceSelection) {
  clickRow(form_->file1, 0);
  auto* view = widget<QListView>(form_->file1);
  // The arrow keys move the selection the way a click does: the selection index follows and the
  // show button is renamed.
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(form_->file1.ItemIndex(), 1);
  EXPECT_EQ(widget<QPushButton>(form_->BitBtn2)->text(), QStringLiteral("Afficher beta.txt"));
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(form_->file1.ItemIndex(), 0);
}

}  // namespace
