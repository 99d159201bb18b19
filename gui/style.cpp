/*
 * Builds the look of the window from the desktop. It supplies the design font and loads Qt's
 * French texts into the application. It reads its colours from the application palette, one of
 * them a halfway blend of two palette roles.
 */
#include "gui/style.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QWidget>

namespace gui {

QFont designFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

bool loadFrenchTranslations() {
  // The translator's parent is the application, so a loaded one lives as long as the application
  // does.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A translator that fails to load is deleted here rather than installed.
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

QColor scrollBarColour() {
  // A track is a lighter blend of the button face and the window colour.
  const QPalette palette = QGuiApplication::palette();
  const QColor button = palette.color(QPalette::Button);
  const QColor window = palette.color(QPalette::Base);
  // Each channel is the integer mean of the two colours: a button red of 240 and a base red of 255
  // give 247, because the half is dropped.
  return QColor((button.red() + window.red()) / 2, (button.green() + window.green()) / 2,
                (button.blue() + window.blue()) / 2);
}

QColor buttonFaceColour() {
  return QGuiApplication::palette().color(QPalette::Button);
}

void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

}  // namespace gui
