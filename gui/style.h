// How the window's design font and system colours look on this desktop.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace gui {

// The design font: an 8-point sans-serif, drawn 11 pixels high as at 96
// dots per inch, in Liberation Sans, whose widths are those of the design's.
QFont designFont();

// Loads Qt's own French texts (context menus of text fields, file dialog);
// false when the translations are not installed.
bool loadFrenchTranslations();

// The background of the window and of the file-system controls: the colour of
// scroll-bar tracks, which desktop styles draw a shade off the button face.
QColor scrollBarColour();

// The basket's background: the button face.
QColor buttonFaceColour();

// Sets one colour of a widget's palette.
void setBackground(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

}  // namespace gui
