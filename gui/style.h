// How the window's design font and system colours look on this desktop.
#pragma once

#include <QColor>
#include <QFont>

namespace gui {

// The design font: an 8-point sans-serif.
QFont designFont();

// The background of the window and of the file-system controls: the colour of
// scroll-bar tracks, which desktop styles draw a shade off the button face.
QColor scrollBarColour();

// The basket's background: the button face.
QColor buttonFaceColour();

}  // namespace gui
