// The program's pictures: the window icon, the close button's picture, the
// drive types, the glyphs of the lists and those of the media players'
// buttons. The desktop's icon theme gives the window icon, drives, files and
// folders where it has them; the rest are drawn at run time.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "components/media_player.h"
#include "platform/drives.h"

namespace gui {

QIcon appIcon();
QPixmap closePicture();                        // 16 x 16
QPixmap driveGlyph(platform::DriveType type);  // 16 x 16
QPixmap fileGlyph();                           // 16 x 16
QPixmap folderGlyph(bool open);                // 16 x 16
QPixmap mediaGlyph(vcl::TMPBtnType button);    // 16 x 12

}  // namespace gui
