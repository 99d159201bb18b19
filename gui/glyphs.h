// The program's own pictures, drawn at run time: the window icon, the close
// button's picture, the drive types and the glyphs of the lists.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/drives.h"

namespace gui {

QIcon appIcon();
QPixmap closePicture();                        // 16 x 16
QPixmap driveGlyph(platform::DriveType type);  // 16 x 16
QPixmap fileGlyph();                           // 16 x 16
QPixmap folderGlyph(bool open);                // 16 x 16

}  // namespace gui
