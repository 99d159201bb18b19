// The program: names the application, builds the window over the headless
// TForm1 in the folder named on the command line (else the current folder),
// runs it, and ends with 0 once it is closed.
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>

#include "app/form.h"
#include "gui/adapters.h"
#include "gui/dialogs.h"
#include "gui/first_paint.h"
#include "gui/glyphs.h"
#include "gui/main_window.h"
#include "gui/pictures.h"
#include "gui/style.h"
#include "media/backend.h"
#include "platform/filesystem.h"

namespace {

constexpr int kGoOn = -1;

// `gestionnaire [DOSSIER]`: the panes start from the process's current
// folder, so DOSSIER becomes it. Answers kGoOn, or the exit code.
int enterStartFolder(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("Usage : gestionnaire [DOSSIER]");
    return 0;
  }
  if (argc > 2) {
    std::fputs("Usage : gestionnaire [DOSSIER]\n", stderr);
    return 2;
  }
  if (argc == 2 && chdir(argv[1]) != 0) {
    std::fprintf(stderr, "gestionnaire : dossier inaccessible : %s\n", argv[1]);
    return 2;
  }
  return kGoOn;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  if (const int status = enterStartFolder(argc, argv); status != kGoOn)
    return status;
  // No display name: window systems would add it to every title.
  QApplication::setApplicationName(QStringLiteral("Gestionnaire de fichiers"));
  QApplication::setDesktopFileName(QStringLiteral("gestionnaire"));
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  gui::loadFrenchTranslations();
  QApplication::setWindowIcon(gui::appIcon());
  QApplication::setFont(gui::designFont());

  platform::FileSystem fs(platform::DriveTable::fromSystem());
  gui::QtDialogs dialogs(nullptr, &fs);
  gui::QtClipboard clipboard;
  gui::QtTextWidth textWidth;
  gui::QtPictures pictures;
  gui::QtUiPoster poster;
  vcl::Application application(dialogs, clipboard, textWidth, pictures, &poster);

  media::Backend backend;
  TForm1 form(application, fs, backend.ready() ? &backend : nullptr);
  gui::MainWindow window(form);
  dialogs.setParent(&window);
  poster.setRunner([&window](const std::function<void()>& task) { window.dispatch(task); });
  form.StartUp();
  gui::markFirstPaint({window.widgetFor(form.file1), window.widgetFor(form.file2)});
  window.showCentred();
  return QApplication::exec();
}
