/*
 * Builds the program's modal dialogs with Qt widgets and answers the dialog port with them. Each
 * dialog runs through execCentred, which applies the design font, sizes the dialog, centres it and
 * runs it modally; message boxes also get a strut from fitTitle so their title fits. The save
 * dialog is a SaveWindow over a TSaveForm: each user action goes to the form inside run, which
 * shows any error and then refreshes the name box, folder label and drive selector from the form's
 * state.
 */
#include "gui/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

#include "components/save_dialog.h"
#include "gui/adapters.h"
#include "gui/list_views.h"
#include "gui/style.h"
#include "platform/errors.h"

namespace gui {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Line breaks of the program's messages are single carriage returns.
QString messageText(const std::string& s) {
  QString text = q(s);
  // Pairs are replaced first, so "\r\n" becomes one line break and not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// The size is settled before centring, since centreOnScreen uses the current size.
int execCentred(QDialog& dialog) {
  dialog.setFont(designFont());
  dialog.adjustSize();
  centreOnScreen(dialog);
  return dialog.exec();
}

// The width a dialog needs (at least `least`) so that a window manager shows
// its whole title, within the screen.
int titledWidth(const QString& title, int least) {
  // Title bars use a larger, bold face and keep room for their buttons.
  QFont font = QApplication::font();
  font.setBold(true);
  font.setPixelSize(std::max(13, QFontInfo(font).pixelSize()));
  // For a title 200 pixels wide and a least of 260, the width is max(260, 200 + 120) = 320, then
  // at most the screen's available width.
  int width = std::max(least, QFontMetrics(font).horizontalAdvance(title) + 120);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width());
  return width;
}

// Qt sizes a message box by its text and a guess at the title's room, which
// the window manager's title font and buttons outgrow: a strut under the text
// makes the box as wide as its title needs.
void fitTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr)
    return;
  const QMargins margins = grid->contentsMargins();
  // The margins are taken off because the strut lies inside them; it spans every column of a new
  // last row, so it widens the box without adding height.
  const int width = titledWidth(box.windowTitle(), 0) - margins.left() - margins.right();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

void messageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& title,
                const std::string& text) {
  // Built with no buttons so that the only one is the OK added below, which both Enter and Escape
  // press.
  QMessageBox box(icon, q(title), messageText(text), QMessageBox::NoButton, parent);
  fitTitle(box);
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  execCentred(box);
}

}  // namespace

void centreOnScreen(QWidget& dialog) {
  // The screen the dialog is on, else the primary one; with neither, the dialog stays where it is.
  QScreen* screen = dialog.screen();
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  if (screen == nullptr)
    return;
  const QRect area = screen->availableGeometry();
  // expandedTo keeps the larger of the frame and client sizes in each direction, so the window
  // frame counts when it is known.
  const QSize size = dialog.frameGeometry().size().expandedTo(dialog.size());
  dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

QtDialogs::QtDialogs(QWidget* parent, platform::FileSystem* fs) : parent_(parent), fs_(fs) {}

std::string QtDialogs::inputQuery(const std::string& title, const std::string& prompt,
                                  const std::string& defaultText) {
  QDialog dialog(parent_);
  dialog.setObjectName(QStringLiteral("inputQuery"));
  dialog.setWindowTitle(q(title));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(q(prompt), &dialog);
  auto* edit = new QLineEdit(&dialog);
  // Answers are cut at kInputMaxLength characters by the edit itself.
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
  // At least 260 pixels wide, wider when the title needs more.
  dialog.setMinimumWidth(titledWidth(q(title), 260));
  if (execCentred(dialog) == QDialog::Accepted)
    return edit->text().toStdString();
  // Cancel returns the default text; the commands in this program pass an empty default, so
  // cancelling reads to them as an empty answer.
  return defaultText;
}

bool QtDialogs::confirm(vcl::ConfirmKind kind, const std::string& text) {
  const bool warning = kind == vcl::ConfirmKind::Warning;
  // The warning kind gets the warning icon and the title Avertissement; any other kind gets a
  // question titled Confirmation.
  QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question,
                  warning ? QStringLiteral("Avertissement") : QStringLiteral("Confirmation"),
                  messageText(text), QMessageBox::NoButton, parent_);
  fitTitle(box);
  QPushButton* yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  execCentred(box);
  // Anything but Oui, Escape included, answers false.
  return box.clickedButton() == yes;
}

void QtDialogs::information(const std::string& title, const std::string& text) {
  messageBox(parent_, QMessageBox::NoIcon, title, text);
}

void QtDialogs::error(const std::string& title, const std::string& text) {
  messageBox(parent_, QMessageBox::Critical, title, text);
}

namespace {

// The save dialog's view over a TSaveForm: the name box above the file list,
// the lettered folder above the folder list, the drive selector, and the two
// buttons. An error of the file layer shows in the error box and leaves the
// dialog open.
class SaveWindow : public QDialog {
 public:
  SaveWindow(QWidget* parent, const QString& title, vcl::TSaveForm& form)
      : QDialog(parent), form_(form) {
    setObjectName(QStringLiteral("saveDialog"));
    setWindowTitle(title);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString& text) { form_.userType(text.toStdString()); });
    folder_ = new QLabel(this);
    folder_->setObjectName(QStringLiteral("folderLabel"));
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("driveCombo"));
    connect(drives_, &QComboBox::activated, this, [this](int index) {
      // The item data holds the drive letter stored by showState.
      const char letter = static_cast<char>(drives_->itemData(index).toChar().toLatin1());
      run([this, letter] { form_.Drive.userSelect(letter); });
    });
    layOut(title);
    showState();
  }

  // The lettered path chosen, once accepted.
  const std::string& chosen() const { return chosen_; }

  // Overridden so that the Enregistrer button, Enter and a double click on a file all go through
  // the form before the dialog may close.
  void accept() override {
    // An empty result, or an error shown by run, keeps the dialog open.
    run([this] { chosen_ = form_.userAccept(); });
    if (!chosen_.empty())
      QDialog::accept();
  }

 private:
  void layOut(const QString& title) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(labelFor(QStringLiteral("&Nom de fichier :"), name_), 0, 0);
    grid->addWidget(name_, 1, 0);
    // The file list spans rows 2 to 4 of the first column, beside the folder list, the drive label
    // and the drive selector in the second.
    grid->addWidget(filesView(), 2, 0, 3, 1);
    QWidget* folders = foldersView();
    grid->addWidget(labelFor(QStringLiteral("&Dossiers :"), folders), 0, 1);
    grid->addWidget(folder_, 1, 1);
    grid->addWidget(folders, 2, 1);
    grid->addWidget(labelFor(QStringLiteral("&Lecteurs :"), drives_), 3, 1);
    grid->addWidget(drives_, 4, 1);
    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* save =
        buttons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &SaveWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The buttons stand in a column of their own spanning all five rows.
    grid->addWidget(buttons, 0, 2, 5, 1);
    setMinimumWidth(titledWidth(title, 420));
    name_->setFocus();
  }

  QLabel* labelFor(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    label->setBuddy(buddy);
    return label;
  }

  // A click, a moving key or typed letters move the list's current entry.
  template <class List>
  ListInput moves(List& list) {
    ListInput input;
    // Each handler holds the list by reference; the lists belong to form_, which is created before
    // this window and outlives it.
    input.click = [this, &list](int row) { run([&list, row] { list.userClick(row); }); };
    input.key = [this, &list](vcl::ListKey key, int page) {
      run([&list, key, page] { list.userKey(key, page); });
    };
    input.typed = [this, &list](const QString& typed) {
      run([&list, t = typed.toStdString()] { list.userType(t); });
    };
    return input;
  }

  QWidget* listView(ComponentListModel* model, ListInput input, const QString& name) {
    auto* view = new ComponentListView(model, 16, std::move(input), this);
    view->setObjectName(name);
    return view;
  }

  // A double click or Enter on a file saves under its name.
  QWidget* filesView() {
    ListInput input = moves(form_.Files);
    input.dblClick = [this](int) { accept(); };
    input.enter = [this] { accept(); };
    return listView(new ComponentListModel(form_.Files, fileRows(form_.Files), this),
                    std::move(input), QStringLiteral("fileList"));
  }

  // A double click or Enter on a folder opens it.
  QWidget* foldersView() {
    vcl::TDirectoryListBox& dir = form_.Folders;
    ListInput input = moves(dir);
    input.dblClick = [this, &dir](int row) { run([&dir, row] { dir.userOpen(row); }); };
    input.enter = [this, &dir] { run([&dir] { dir.userOpen(dir.ItemIndex()); }); };
    return listView(new ComponentListModel(dir, directoryRows(dir), this), std::move(input),
                    QStringLiteral("folderList"));
  }

  // Runs what the user did, then shows where the form stands.
  void run(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& error) {
      // The message is titled with the application's name, its text passed through
      // platform::errorBoxText; showState still runs afterwards.
      messageBox(this, QMessageBox::Critical, QApplication::applicationName().toStdString(),
                 platform::errorBoxText(error.what()));
    }
    showState();
  }

  void showState() {
    folder_->setText(q(form_.Folders.Directory()));
    // Written only when it differs, so the cursor is not moved while the form's name matches what
    // was typed.
    if (name_->text() != q(form_.Name()))
      name_->setText(q(form_.Name()));
    // No signals leave the selector while it is cleared, refilled and given its current entry.
    const QSignalBlocker blocker(drives_);
    drives_->clear();
    for (const std::string& text : form_.Drive.Items()) {
      // The letter is the entry's first character, 'c' for an empty entry; the entry whose letter
      // equals the form's drive becomes current.
      const char letter = text.empty() ? 'c' : text[0];
      drives_->addItem(q(text), QChar(QLatin1Char(letter)));
      if (letter == form_.Drive.Drive())
        drives_->setCurrentIndex(drives_->count() - 1);
    }
  }

  vcl::TSaveForm& form_;
  QLineEdit* name_;
  QLabel* folder_;
  QComboBox* drives_;
  std::string chosen_;
};

}  // namespace

bool QtDialogs::save(const std::string& title, std::string& fileName) {
  if (fs_ == nullptr)
    return false;
  QtTextWidth textWidth;
  vcl::TSaveForm form(*fs_, textWidth, fileName);
  SaveWindow dialog(parent_, q(title), form);
  if (execCentred(dialog) != QDialog::Accepted)
    return false;
  // fileName changes only on acceptance, to the lettered path the form returned.
  fileName = dialog.chosen();
  return true;
}

}  // namespace gui
