// One QApplication for every test of the view.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include "gui/style.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests while building runs without the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt wants a private runtime folder; the build makes one.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
    qputenv("XDG_RUNTIME_DIR", FM_GUI_RUNTIME);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Gestionnaire de fichiers"));
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  gui::loadFrenchTranslations();
  return RUN_ALL_TESTS();
}
