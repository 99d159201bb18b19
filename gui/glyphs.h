// The program's pictures: the window icon, the close button's picture, the
// drive types and the glyphs of the lists. The desktop's icon theme gives them
// where it has them; the rest are drawn at run time.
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
