// The program: reads its command line, names the application, builds the
// window over the headless TForm1 in the folder named on the command line
// (else the current folder), runs it, and ends with 0 once it is closed.
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
constexpr const char* kUsage = "Usage : gestionnaire [DOSSIER]\n";
// The desktop entry's name: the Wayland app id and the X11 instance name.
constexpr const char* kAppId = "fr.gestionnaire.Gestionnaire";

// Why a folder could not become the current one, in the user's words.
const char* whyNotEntered(int error) {
  switch (error) {
    case ENOENT:
      return "dossier introuvable";
    case ENOTDIR:
      return "ce n'est pas un dossier";
    case EACCES:
    case EPERM:
      return "accès refusé";
    default:
      return "dossier inaccessible";
  }
}

// `gestionnaire [--help | --version] [--] [DOSSIER]`, read before Qt starts:
// Qt needs a display for the smallest answer, and would take a folder named
// like one of its own options. The panes start from the process's current
// folder, so DOSSIER becomes it. Answers kGoOn, or the exit code.
int readArguments(int argc, char** argv) {
  const char* folder = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      std::puts("Ouvre le gestionnaire de fichiers dans DOSSIER, ou dans le dossier courant.");
      return 0;
    } else if (options && arg == "--version") {
      std::puts("gestionnaire " FM_VERSION);
      return 0;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "gestionnaire : option inconnue : %s\n%s", argv[i], kUsage);
      return 2;
    } else if (folder != nullptr) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      folder = argv[i];
    }
  }
  if (folder != nullptr && chdir(folder) != 0) {
    std::fprintf(stderr, "gestionnaire : %s : %s\n", whyNotEntered(errno), folder);
    return 2;
  }
  return kGoOn;
}

// Qt ends the process when it cannot reach a display; the user reads why in
// French, and the exit code says that the window could not open.
void noWindowSystem(QtMsgType type, const QMessageLogContext& /*context*/, const QString& message) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return;
  }
  std::fprintf(stderr,
               "gestionnaire : impossible d'ouvrir la fenêtre : aucun affichage accessible "
               "(DISPLAY ou WAYLAND_DISPLAY).\n");
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = readArguments(argc, argv); status != kGoOn)
    return status;
  // The start folder is read on the other core while Qt and the window start.
  platform::FileSystem fs(platform::DriveTable::fromSystem());
  fs.readAhead(platform::Path::onDisk(fs.currentDirectory()));
  // Qt sees none of the user's arguments, only the name that docks and task
  // bars match with the desktop entry.
  int qtArgc = 3;
  char name[] = "-name";
  std::string appId = kAppId;
  char* qtArgv[] = {argv[0], name, appId.data(), nullptr};
  const QtMessageHandler former = qInstallMessageHandler(noWindowSystem);
  QApplication app(qtArgc, qtArgv);
  qInstallMessageHandler(former);
  // No display name: window systems would add it to every title.
  QApplication::setApplicationName(QStringLiteral("Gestionnaire de fichiers"));
  QApplication::setDesktopFileName(QString::fromLatin1(kAppId));
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  gui::loadFrenchTranslations();
  QApplication::setWindowIcon(gui::appIcon());
  QApplication::setFont(gui::designFont());

  gui::QtDialogs dialogs(nullptr, &fs);
  gui::QtClipboard clipboard;
  gui::QtTextWidth textWidth;
  gui::QtPictures pictures;
  gui::QtUiPoster poster;
  vcl::Application application(dialogs, clipboard, textWidth, pictures, &poster);
  TForm1::SettleStartFolder(application, fs);

  media::Backend backend;
  TForm1 form(application, fs, backend.ready() ? &backend : nullptr);
  gui::MainWindow window(form);
  dialogs.setParent(&window);
  poster.setRunner([&window](const std::function<void()>& task) { window.dispatch(task); });
  form.StartUp();
  gui::markFirstPaint({window.widgetFor(form.file1), window.widgetFor(form.file2)},
                      [&] { window.dispatch([&] { form.BitBtn2.userClick(); }); },
                      {window.widgetFor(form.Panel1), window.widgetFor(form.Image1)});
  window.showCentred();
  return QApplication::exec();
}
