#include "gui/style.h"

#include <QGuiApplication>
#include <QPalette>

namespace gui {

QFont designFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QColor scrollBarColour() {
  // A track is a lighter blend of the button face and the window colour.
  const QPalette palette = QGuiApplication::palette();
  const QColor button = palette.color(QPalette::Button);
  const QColor window = palette.color(QPalette::Base);
  return QColor((button.red() + window.red()) / 2, (button.green() + window.green()) / 2,
                (button.blue() + window.blue()) / 2);
}

QColor buttonFaceColour() {
  return QGuiApplication::palette().color(QPalette::Button);
}

}  // namespace gui
