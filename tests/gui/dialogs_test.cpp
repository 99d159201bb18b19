// The real dialogs on the offscreen platform, answered the way a user would.
#include "gui/dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/gui/qt_helpers.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_tree.h"

namespace {

using fmtest::PrintTo;

using testing_gui::answerNextModal;

// What the next message box shows, read as it opens; `answer` then ends it.
struct BoxSeen {
  QString title, text, defaultText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // sorted
};

void answerNextBox(BoxSeen& seen, std::function<void(QMessageBox&)> answer) {
  answerNextModal([&seen, answer = std::move(answer)](QWidget& w) {
    auto* box = qobject_cast<QMessageBox*>(&w);
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons())
      seen.buttons << b->text();
    seen.buttons.sort();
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
      QTest::keyClick(&box, static_cast<Qt::Key>(c.answerKey));
    }
  });
  gui::QtDialogs dialogs;
  const bool answer = dialogs.confirm(c.kind, "Effacer\rphoto.bmp");
  EXPECT_EQ(answer, c.expected);
  EXPECT_EQ(seen.title, c.title);
  EXPECT_EQ(seen.icon, c.icon);
  EXPECT_EQ(seen.text, QStringLiteral("Effacer\nphoto.bmp"));
  EXPECT_EQ(seen.buttons, (QStringList{QStringLiteral("&Non"), QStringLiteral("&Oui")}));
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

const std::string k300(300, 'x');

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

TEST(SaveDialogTest, ReturnsTheChosenPathThroughTheMappingOrNothingWhenCancelled) {
  fmtest::TempTree dir;
  const std::string root = dir.root();
  gui::QtDialogs::PathMapping mapping{
      [root](const std::string& posix) {
        return posix.rfind(root, 0) == 0 ? "T:" + posix.substr(root.size()) : std::string();
      },
      [root](const std::string& program) { return root + "/" + program; }};
  gui::QtDialogs dialogs(nullptr, mapping);

  QString title;
  bool confirmsOverwrite = true;
  answerNextModal([&](QWidget& w) {
    auto* fd = qobject_cast<QFileDialog*>(&w);
    ASSERT_NE(fd, nullptr);
    title = fd->windowTitle();
    confirmsOverwrite = !fd->testOption(QFileDialog::DontConfirmOverwrite);
    static_cast<QDialog*>(fd)->accept();
  });
  std::string name = "notes.txt";
  ASSERT_TRUE(dialogs.save("Enregistrer notes.txt", name));
  EXPECT_EQ(name, "T:/notes.txt");
  EXPECT_EQ(title, QStringLiteral("Enregistrer notes.txt"));
  EXPECT_FALSE(confirmsOverwrite);

  answerNextModal([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  std::string kept = "notes.txt";
  EXPECT_FALSE(dialogs.save("Enregistrer notes.txt", kept));
  EXPECT_EQ(kept, "notes.txt");
}

}  // namespace

namespace {

// Qt's save dialog speaks French, names its folder with a letter, and takes a
// lettered path typed as the name as it stands.
TEST(SaveDialogTest, FrenchWithLetteredPaths) {
  fmtest::TempTree dir;
  const std::string root = std::filesystem::canonical(dir.root()).string();
  gui::QtDialogs::PathMapping mapping{
      [root](const std::string& posix) {
        if (posix.rfind(root, 0) != 0)
          return std::string();
        std::string rest = posix.substr(root.size());
        std::replace(rest.begin(), rest.end(), '/', '\\');
        return "T:" + (rest.empty() ? std::string("\\") : rest);
      },
      [root](const std::string& program) { return root + "/" + program.substr(3); }};
  gui::QtDialogs dialogs(nullptr, mapping);
  QStringList texts;
  QString folder;
  answerNextModal([&](QWidget& w) {
    for (const QLabel* label : w.findChildren<QLabel*>())
      texts << label->text();
    for (const QPushButton* button : w.findChildren<QPushButton*>())
      texts << button->text();
    if (auto* lookIn = w.findChild<QComboBox*>(QStringLiteral("lookInCombo")))
      folder = lookIn->currentText();
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("T:\\ailleurs\\notes.txt"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  std::string name = "notes.txt";
  ASSERT_TRUE(dialogs.save("Enregistrer sous", name));
  EXPECT_EQ(name, "T:\\ailleurs\\notes.txt");
  EXPECT_EQ(folder, QStringLiteral("T:\\"));
  const QString all = texts.join(QLatin1Char('|'));
  EXPECT_TRUE(all.contains(QStringLiteral("Enregistrer"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Annuler"))) << all.toStdString();
  EXPECT_TRUE(all.contains(QStringLiteral("Nom de fichier"))) << all.toStdString();
  for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel"})
    EXPECT_FALSE(all.contains(QLatin1String(english))) << english << " in " << all.toStdString();
}

}  // namespace
