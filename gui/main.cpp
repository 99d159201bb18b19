// The program: names the application, builds the window over the headless
// TForm1 in the current folder, runs it, and ends with 0 once it is closed.
#include <QApplication>

#include "app/form.h"
#include "gui/adapters.h"
#include "gui/dialogs.h"
#include "gui/glyphs.h"
#include "gui/main_window.h"
#include "gui/pictures.h"
#include "gui/style.h"
#include "media/backend.h"
#include "platform/filesystem.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Gestionnaire de fichiers"));
  QApplication::setApplicationDisplayName(QStringLiteral("Gestionnaire de fichiers"));
  QApplication::setWindowIcon(gui::appIcon());
  QApplication::setFont(gui::designFont());

  platform::FileSystem fs(platform::DriveTable::fromSystem());
  gui::QtDialogs dialogs(
      nullptr, {[&fs](const std::string& posix) { return fs.toWindows(posix); },
                [&fs](const std::string& path) {
                  std::string posix;
                  return fs.resolve(fs.fullPath(path), posix) == platform::kOk ? posix : path;
                }});
  gui::QtClipboard clipboard;
  gui::QtTextWidth textWidth;
  gui::QtPictures pictures;
  gui::QtUiPoster poster;
  vcl::Application application(dialogs, clipboard, textWidth, pictures, &poster);

  media::Backend backend;
  TForm1 form(application, fs, backend.ready() ? &backend : nullptr);
  gui::MainWindow window(form);
  dialogs.setParent(&window);
  form.StartUp();
  window.showCentred();
  return QApplication::exec();
}
