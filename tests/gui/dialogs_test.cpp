// The real dialogs on the offscreen platform, answered the way a user would.
#include "gui/dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/gui/qt_helpers.h"
#include "tests/support/layer_paths.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_tree.h"

namespace {

using fmtest::PrintTo;

using testing_gui::answerNextModal;

// What the next message box shows, read as it opens; `answer` then ends it.
struct BoxSeen {
  // Filled by answerNextBox from the open box before the answer ends it, so the test can check
  // what the user saw after the dialog has returned.
  QString title, text, defaultText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // sorted
};

void answerNextBox(BoxSeen& seen, std::function<void(QMessageBox&)> answer) {
  // seen is captured by reference, so it must outlive the dialog call; each test keeps both in one
  // scope. The box's state is copied before answer runs, because answer ends the box.
  answerNextModal([&seen, answer = std::move(answer)](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons())
      seen.buttons << b->text();
    // Sorted because the order of the buttons depends on the platform style; after sorting, &Non
    // comes before &Oui.
    seen.buttons.sort();
    // A box without a default button leaves defaultText empty instead of dereferencing null.
    seen.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
    answer(*box);
  });
}

struct ConfirmCase {
  const char* name;
  vcl::ConfirmKind kind;
  QString title;
  QMessageBox::Icon icon;
  int answerKey;  // a key, or 0 to close the box with its close box
  bool expected;
};
class ConfirmTest : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmTest, ShowsTitleIconTextAndButtonsAndAnswers) {
  const ConfirmCase& c = GetParam();
  BoxSeen seen;
  answerNextBox(seen, [&c](QMessageBox& box) {
    if (c.answerKey == 0) {
      box.close();
    } else {
      // O and N answer Yes and No because the French button texts carry accelerators, &Oui and
      // &Non.
      QTest::keyClick(&box, static_cast<Qt::Key>(c.answerKey));
    }
  });
  gui::QtDialogs dialogs;
  // The message separates its lines with \r; the box is expected to show that break as \n.
  const bool answer = dialogs.confirm(c.kind, "Effacer\rphoto.bmp");
  EXPECT_EQ(answer, c.expected);
  EXPECT_EQ(seen.title, c.title);
  EXPECT_EQ(seen.icon, c.icon);
  EXPECT_EQ(seen.text, QStringLiteral("Effacer\nphoto.bmp"));
  EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Non"), QStringLiteral("&Oui")}));
  // Oui is the default, so Return answers true, while Escape and the close box answer false.
  EXPECT_EQ(seen.defaultText, QStringLiteral("&Oui"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConfirmTest,
    testing::Values(ConfirmCase{"WarningEscape", vcl::ConfirmKind::Warning, "Avertissement",
                                QMessageBox::Warning, Qt::Key_Escape, false},
                    ConfirmCase{"ConfirmationEscape", vcl::ConfirmKind::Confirmation,
                                "Confirmation", QMessageBox::Question, Qt::Key_Escape, false},
                    ConfirmCase{"ConfirmationEnter", vcl::ConfirmKind::Confirmation, "Confirmation",
                                QMessageBox::Question, Qt::Key_Return, true},
                    ConfirmCase{"WarningKeyN", vcl::ConfirmKind::Warning, "Avertissement",
                                QMessageBox::Warning, Qt::Key_N, false},
                    ConfirmCase{"WarningKeyO", vcl::ConfirmKind::Warning, "Avertissement",
                                QMessageBox::Warning, Qt::Key_O, true},
                    ConfirmCase{"WarningCloseBox", vcl::ConfirmKind::Warning, "Avertissement",
                                QMessageBox::Warning, 0, false}));

// How the user ends the input dialog after typing.
enum class InputEnd { Ok, Enter, Annuler, Escape, CloseBox };

struct InputCase {
  const char* name;
  const char* typed;
  InputEnd end;
  std::string expected;
};
class InputQueryTest : public testing::TestWithParam<InputCase> {};

// inputQuery gives the typed text only when the dialog ends with OK or Enter; Annuler, Escape and
// the close box all give an empty string, the same as an empty entry.
TEST_P(InputQueryTest, ReturnsTheTextOnlyOnOk) {
  const InputCase& c = GetParam();
  QString title, prompt, defaultButton;
  QStringList buttons;
  answerNextModal([&](QWidget& w) {
    auto* edit = w.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    title = w.windowTitle();
    prompt = w.findChild<QLabel*>()->text();
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      buttons << b->text();
      if (b->isDefault())
        defaultButton = b->text();
    }
    edit->setText(QString::fromUtf8(c.typed));
    // Finds a push button by its exact text, or null. Both returns must share one type for the
    // lambda's return type to be deduced; a bare nullptr would be std::nullptr_t, hence the cast.
    auto button = [&](const char* text) {
      for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == QLatin1String(text))
          return b;
      return static_cast<QPushButton*>(nullptr);
    };
    switch (c.end) {
      case InputEnd::Ok:
        QTest::mouseClick(button("OK"), Qt::LeftButton);
        break;
      case InputEnd::Enter:
        // Return in the line edit triggers the default button, which the test checks is OK, so
        // Enter acts like a click on OK.
        QTest::keyClick(edit, Qt::Key_Return);
        break;
      case InputEnd::Annuler:
        QTest::mouseClick(button("Annuler"), Qt::LeftButton);
        break;
      case InputEnd::Escape:
        QTest::keyClick(edit, Qt::Key_Escape);
        break;
      case InputEnd::CloseBox:
        w.close();
        break;
    }
  });
  gui::QtDialogs dialogs;
  EXPECT_EQ(dialogs.inputQuery("Nouveau répertoire", "Nom :", ""), c.expected);
  EXPECT_EQ(title, QStringLiteral("Nouveau répertoire"));
  EXPECT_EQ(prompt, QStringLiteral("Nom :"));
  EXPECT_TRUE(buttons.contains(QStringLiteral("OK")));
  EXPECT_TRUE(buttons.contains(QStringLiteral("Annuler")));
  EXPECT_EQ(defaultButton, QStringLiteral("OK"));
}

// Kept at namespace scope because the case below stores only k300.c_str(); a temporary string
// would leave that pointer dangling before the test runs.
const std::string k300(300, 'x');

// LongTextCut types 300 characters, clicks OK and expects the first 255 back, so the dialog keeps
// at most 255 characters.
INSTANTIATE_TEST_SUITE_P(Endings, InputQueryTest,
                         testing::Values(InputCase{"Ok", "Écrits", InputEnd::Ok, "Écrits"},
                                         InputCase{"Enter", "Écrits", InputEnd::Enter, "Écrits"},
                                         InputCase{"Annuler", "Écrits", InputEnd::Annuler, ""},
                                         InputCase{"Escape", "Écrits", InputEnd::Escape, ""},
                                         InputCase{"CloseBox", "Écrits", InputEnd::CloseBox, ""},
                                         InputCase{"LongTextCut", k300.c_str(), InputEnd::Ok,
                                                   std::string(255, 'x')}));

struct BoxCase {
  const char* name;
  bool isError;
  QMessageBox::Icon icon;
};
class MessageBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, TitledWithOneOkButton) {
  BoxSeen seen;
  // Return presses the single OK button. The title is the one passed in; only the icon differs,
  // Critical for an error and none for information.
  answerNextBox(seen, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
  gui::QtDialogs dialogs;
  if (GetParam().isError) {
    dialogs.error("Gestionnaire de fichiers", "Accès au fichier refusé.");
  } else {
    dialogs.information("Gestionnaire de fichiers", "Rien à enregistrer");
  }
  EXPECT_EQ(seen.title, QStringLiteral("Gestionnaire de fichiers"));
  EXPECT_EQ(seen.text, GetParam().isError ? QStringLiteral("Accès au fichier refusé.")
                                          : QStringLiteral("Rien à enregistrer"));
  EXPECT_EQ(seen.icon, GetParam().icon);
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         testing::Values(BoxCase{"Information", false, QMessageBox::NoIcon},
                                         BoxCase{"Error", true, QMessageBox::Critical}));

// Every box is as wide as its title needs in the window manager's title bar,
// whatever its text: the short notices under the program's title, the two
// confirmations, the input dialog. Measured apart from the code: the title
// in bold beside its icon, three buttons and their padding, each as wide as
// the title bar is high (run under openbox, and at QT_SCALE_FACTOR=2 too).
struct WidthCase {
  const char* name;
  std::function<void(gui::QtDialogs&)> open;
  QString title;
};
class BoxWidthTest : public testing::TestWithParam<WidthCase> {};

TEST_P(BoxWidthTest, IsAsWideAsItsTitleNeeds) {
  const WidthCase& c = GetParam();
  QString title;
  int width = 0, titleBar = 0;
  answerNextModal([&](QWidget& w) {
    // Waiting for exposure lets the window manager frame the box, so the gap between frameGeometry
    // and geometry at the top measures its title bar.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    title = w.windowTitle();
    width = w.width();
    titleBar = w.geometry().top() - w.frameGeometry().top();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  gui::QtDialogs dialogs;
  c.open(dialogs);
  EXPECT_EQ(title, c.title);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Required width: the bold title's advance plus five title-bar heights, for the icon, three
  // buttons and the padding. With a 150-pixel title and a 24-pixel bar the box must be at least
  // 150 + 5 × 24 = 270 pixels wide.
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(c.title) + 5 * titleBar)
      << "title " << c.title.toStdString() << " in a title bar " << titleBar << " high";
}

const QString kAppTitle = QStringLiteral("Gestionnaire de fichiers");

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxWidthTest,
    testing::Values(
        WidthCase{"IoError",
                  [](auto& d) { d.error("Gestionnaire de fichiers", "Erreur E/S 183."); },
                  kAppTitle},
        WidthCase{"EditionImpossible",
                  [](auto& d) {
                    // The \r splits the text into two lines; the required width still comes from
                    // the title alone.
                    d.information("Gestionnaire de fichiers", "Edition impossible de\ra.txt");
                  },
                  kAppTitle},
        WidthCase{"NothingToSave",
                  [](auto& d) { d.information("Gestionnaire de fichiers", "Rien à enregistrer"); },
                  kAppTitle},
        WidthCase{"SaveQuestion",
                  [](auto& d) { d.confirm(vcl::ConfirmKind::Confirmation, "Ecraser\ra.txt"); },
                  QStringLiteral("Confirmation")},
        WidthCase{"Warning", [](auto& d) { d.confirm(vcl::ConfirmKind::Warning, "Effacer\ra"); },
                  QStringLiteral("Avertissement")},
        WidthCase{"Input", [](auto& d) { d.inputQuery("Nouveau répertoire", "Nom :", ""); },
                  QStringLiteral("Nouveau répertoire")}));

}  // namespace

namespace {

namespace stdfs = std::filesystem;

// Types `text` in the save dialog's name box and presses Enter.
void type(QWidget& dialog, const QString& text) {
  // Found by its object name; clearing it first keeps the proposed name from being prefixed to the
  // typed text. Enter then either enters a typed folder or saves a typed name, as the tests below
  // show.
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->clear();
  QTest::keyClicks(name, text);
  QTest::keyClick(name, Qt::Key_Return);
}

QString folder(QWidget& dialog) {
  return dialog.findChild<QLabel*>(QStringLiteral("folderLabel"))->text();
}

// The save dialog over a drive C: holding docs\\notes.txt and docs\\sous.
class SaveDialogTest : public testing::Test {
 protected:
  SaveDialogTest() {
    dir_.createDir("docs/sous");
    dir_.createFile("docs/notes.txt", "x");
    EXPECT_EQ(fs_->setCurrentDirectory(fmtest::disk("C:\\")), platform::kOk);
  }

  static std::unique_ptr<platform::FileSystem> driveC(const stdfs::path& root) {
    platform::DriveTable drives;
    // Only C is mapped, to the temporary tree's root, so the paths the dialog shows or returns are
    // lettered under C:.
    drives.map('C', root.string());
    return std::make_unique<platform::FileSystem>(std::move(drives));
  }

  // Runs the dialog proposing `proposed`, answered by `answer`; the chosen
  // path, or "cancelled".
  std::string save(const std::string& proposed, std::function<void(QWidget&)> answer) {
    // The answer is registered first because save runs the dialog modally and returns only once
    // the answer has ended it.
    testing_gui::answerNextModal(std::move(answer));
    std::string name = proposed;
    // name goes in as the proposed path and comes back as the chosen one when save returns true;
    // false becomes cancelled.
    return dialogs_.save("Enregistrer " + proposed, name) ? name : "cancelled";
  }

  // The order matters: members are built top to bottom, so dir_ exists before fs_ maps its root,
  // and fs_ before dialogs_ takes its pointer.
  fmtest::TempTree dir_{"fm-save"};
  std::unique_ptr<platform::FileSystem> fs_ = driveC(dir_.root());
  gui::QtDialogs dialogs_{nullptr, fs_.get()};
};

// French throughout, opened in the proposed file's folder named with its
// letter; a typed folder is entered, then a typed name saved there; the
// process's folder is back where it was afterwards.
TEST_F(SaveDialogTest, FrenchLetteredAndATypedFolderEntered) {
  QStringList texts;
  QString opened, entered;
  // Gathers every label and button text for the language check below, and reads the folder label
  // before and after the typed folder is entered.
  const std::string chosen = save("C:\\docs\\notes.txt", [&](QWidget& w) {
    for (const QLabel* label : w.findChildren<QLabel*>())
      texts << label->text();
    for (const QPushButton* button : w.findChildren<QPushButton*>())
      texts << button->text();
    opened = folder(w);
    // An existing folder name followed by Enter enters that folder instead of saving, so the
    // second type saves neuf.txt inside sous.
    type(w, QStringLiteral("sous"));
    entered = folder(w);
    type(w, QStringLiteral("neuf.txt"));
  });
  EXPECT_EQ(chosen, "C:\\docs\\sous\\neuf.txt");
  EXPECT_EQ(opened, QStringLiteral("C:\\docs"));
  EXPECT_EQ(entered, QStringLiteral("C:\\docs\\sous"));
  EXPECT_EQ(fs_->currentDirectory(), "C:\\");
  const QString all = texts.join(QLatin1Char('|'));
  for (const char* french :
       {"&Nom de fichier :", "&Dossiers :", "&Lecteurs :", "Enregistrer", "Annuler", "C:\\docs"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(french)))
        << french << " not in " << all.toStdString();
  // No English label may appear, nor a forward slash, so paths are shown only with backslashes.
  for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel", "/"})
    EXPECT_FALSE(all.contains(QLatin1String(english))) << english << " in " << all.toStdString();
}

struct SaveCase {
  const char* name;
  const char* proposed;
  std::function<void(QWidget&)> answer;
  const char* chosen;
};
// Names each case by its name field, so gtest prints that instead of trying to print the
// std::function answer.
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveAnswers : public SaveDialogTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveAnswers, GiveTheLetteredPathOrNothing) {
  EXPECT_EQ(save(GetParam().proposed, GetParam().answer), GetParam().chosen);
  EXPECT_EQ(fs_->currentDirectory(), "C:\\");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAnswers,
    testing::Values(SaveCase{"Escape", "C:\\docs\\notes.txt",
                             [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, "cancelled"},
                    SaveCase{"CancelButton", "notes.txt",
                             [](QWidget& w) {
                               // Clicks the push button that reads Annuler, the French Cancel.
                               for (QPushButton* b : w.findChildren<QPushButton*>())
                                 if (b->text() == QStringLiteral("Annuler"))
                                   b->click();
                             },
                             "cancelled"},
                    SaveCase{"ProposedKept", "C:\\docs\\notes.txt",
                             [](QWidget& w) {
                               // Return in the first line edit found accepts the proposed name
                               // unchanged.
                               QTest::keyClick(w.findChild<QLineEdit*>(), Qt::Key_Return);
                             },
                             "C:\\docs\\notes.txt"},
                    SaveCase{"LetteredPathTyped", "notes.txt",
                             [](QWidget& w) { type(w, "c:\\docs\\sous\\..\\autre.txt"); },
                             "C:\\docs\\autre.txt"},
                    SaveCase{"MissingFolderOfProposedStartsInCurrent", "C:\\absent\\x.txt",
                             [](QWidget& w) { type(w, "y.txt"); }, "C:\\y.txt"},
                    SaveCase{"FileClickedThenSaved", "C:\\docs\\",
                             [](QWidget& w) {
                               auto* files = w.findChild<QListView*>(QStringLiteral("fileList"));
                               const QRect row = files->visualRect(files->model()->index(0, 0));
                               QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                                                 row.center());
                               QTest::keyClick(w.findChild<QLineEdit*>(), Qt::Key_Return);
                             },
                             "C:\\docs\\notes.txt"}));

}  // namespace
