#include "gui/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "gui/style.h"

namespace gui {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Line breaks of the program's messages are single carriage returns.
QString messageText(const std::string& s) {
  QString text = q(s);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

int execCentred(QDialog& dialog) {
  dialog.setFont(designFont());
  dialog.adjustSize();
  centreOnScreen(dialog);
  return dialog.exec();
}

void messageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                const std::string& text) {
  QMessageBox box(icon, q(title), messageText(text), QMessageBox::NoButton, parent);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  execCentred(box);
}

}  // namespace

void centreOnScreen(QWidget& dialog) {
  QScreen* screen = dialog.screen();
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return;
  const QRect area = screen->availableGeometry();
  const QSize size = dialog.frameGeometry().size().expandedTo(dialog.size());
  dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QtDialogs::QtDialogs(QWidget* parent, PathMapping paths)
    : parent_(parent), paths_(std::move(paths)) {}

std::string QtDialogs::inputQuery(const std::string& title, const std::string& prompt,
                                  const std::string& defaultText) {
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("inputQuery"));
  dialog.setWindowTitle(q(title));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(q(prompt), &dialog);
  auto* edit = new QLineEdit(&dialog);
  edit->setMaxLength(kInputMaxLength);
  edit->setText(q(defaultText));
  edit->selectAll();
  label->setBuddy(edit);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(260);
  if (execCentred(dialog) == QDialog::Accepted)
    return edit->text().toStdString();
  return defaultText;
}

bool QtDialogs::confirm(vcl::ConfirmKind kind, const std::string& text) {
  const bool warning = kind == vcl::ConfirmKind::Warning;
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question,
                  warning ? QStringLiteral("Avertissement") : QStringLiteral("Confirmation"),
                  messageText(text), QMessageBox::NoButton, parent_);
  QPushButton* yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  execCentred(box);
  return box.clickedButton() == yes;
}

void QtDialogs::information(const std::string& title, const std::string& text) {
  messageBox(parent_, QMessageBox::NoIcon, title, text);
}

void QtDialogs::error(const std::string& title, const std::string& text) {
  messageBox(parent_, QMessageBox::Critical, title, text);
}

bool QtDialogs::save(const std::string& title, std::string& fileName) {
  QFileDialog dialog(parent_, q(title));
  dialog.setObjectName(QStringLiteral("saveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  std::string proposed = fileName;
  if (paths_.toSystem && !proposed.empty()) {
    std::string mapped = paths_.toSystem(proposed);
    if (!mapped.empty())
      proposed = std::move(mapped);
  }
  if (!proposed.empty())
    dialog.selectFile(q(proposed));
  if (execCentred(dialog) != QDialog::Accepted)
    return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty())
    return false;
  std::string path = chosen.first().toStdString();
  if (paths_.toProgram) {
    std::string mapped = paths_.toProgram(path);
    if (mapped.empty())
      return false;
    path = std::move(mapped);
  }
  fileName = std::move(path);
  return true;
}

}  // namespace gui
