#include "gui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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

int titledWidth(const QString& title, int least) {
  // Title bars use a larger, bold face and keep room for their buttons.
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPixelSize(std::max(13, QFontInfo(font).pixelSize()));
  int width = std::max(least, QFontMetrics(font).horizontalAdvance(title) + 120);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width());
  return width;
}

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
  dialog.setMinimumWidth(titledWidth(q(title), 260));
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

namespace {

bool lettered(const QString& path) {
  return path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 0x80 &&
         path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('\\');
}

// Qt's own save dialog (in French once Qt's translations are loaded) that
// names folders as the rest of the program does: the folder box shows the
// lettered path, and a lettered path typed as the name is taken as it stands.
class LetteredSaveDialog : public QFileDialog {
 public:
  LetteredSaveDialog(QWidget* parent, const QString& title, QtDialogs::PathMapping paths)
      : QFileDialog(parent, title), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("saveDialog"));
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    connect(this, &QFileDialog::directoryEntered, this, [this] { showLetteredFolder(); });
  }

  // The lettered path typed, or empty when a file was chosen the usual way.
  const QString& typed() const { return typed_; }

  void showLetteredFolder() {
    auto* lookIn = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    if (lookIn == nullptr || !paths_.toProgram || lookIn->currentIndex() < 0)
      return;
    const std::string program = paths_.toProgram(directory().absolutePath().toStdString());
    if (!program.empty())
      lookIn->setItemText(lookIn->currentIndex(), q(program));
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    showLetteredFolder();
  }

  void accept() override {
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name != nullptr && lettered(name->text().trimmed())) {
      typed_ = name->text().trimmed();
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 private:
  QtDialogs::PathMapping paths_;
  QString typed_;
};

}  // namespace

bool QtDialogs::save(const std::string& title, std::string& fileName) {
  LetteredSaveDialog dialog(parent_, q(title), paths_);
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
  if (!dialog.typed().isEmpty()) {
    fileName = dialog.typed().toStdString();
    return true;
  }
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
