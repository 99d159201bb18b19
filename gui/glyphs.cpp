/*
 * Draws the small pictures of the lists, the close button, the media player's buttons and the
 * program's icon with QPainter, and hands them out through Qt's pixmap cache. Each public function
 * but appIcon picks a cache key and, on a miss, either asks the desktop's icon theme (folders,
 * files, drives) or draws the picture itself (media buttons, close). The drawing helpers share a
 * transparent square from blank and closed shapes from outline; drawFolder also serves the
 * application icon at larger sides.
 */
#include "gui/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPolygonF>

#include <functional>
#include <initializer_list>

namespace gui {

namespace {

QPixmap blank(int side) {
  // A new pixmap's contents are undefined, so the fill keeps the corners no shape covers
  // transparent.
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A closed outline through `corners`.
QPainterPath outline(std::initializer_list<QPointF> corners) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QList<QPointF>(corners)));
  // Closing the subpath makes the pen draw the edge from the last corner back to the first.
  path.closeSubpath();
  return path;
}

// A folder in a box of `side` pixels at (x, y), its back flap raised when open.
void drawFolder(QPainter& p, QRectF box, bool open) {
  const qreal w = box.width();
  const qreal h = box.height();
  const QColor edge(150, 110, 20);
  // The pen scales with the box: the list's 13-pixel folder gets a stroke of about 0.8 pixel, the
  // 64-pixel icon's 28-pixel folders about 1.8.
  p.setPen(QPen(edge, w / 16.0));
  const qreal l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
  p.setBrush(QColor(230, 180, 60));
  // The back with its tab: flat to 38% of the width, sloping down to the body's top at 46%.
  p.drawPath(outline({{l, t + h * 0.2},
                      {l + w * 0.38, t + h * 0.2},
                      {l + w * 0.46, t + h * 0.3},
                      {r, t + h * 0.3},
                      {r, b},
                      {l, b}}));
  // Open, the front is a slanted sheet starting lower, at 48%, so more of the back shows above it;
  // closed, it is a rectangle from 40% down.
  const QPainterPath front =
      open ? outline({{l + w * 0.18, t + h * 0.48}, {r, t + h * 0.48}, {r - w * 0.18, b}, {l, b}})
           : outline({{l, t + h * 0.4}, {r, t + h * 0.4}, {r, b}, {l, b}});
  p.setBrush(QColor(250, 215, 100));
  p.drawPath(front);
}

QPixmap drawnFolder(bool open) {
  QPixmap pixmap = blank(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel origin puts the thin outline on pixel centres: the box spans 1.5 to 14.5 across
  // and 2.5 to 13.5 down.
  drawFolder(p, QRectF(1.5, 2.5, 13, 11), open);
  return pixmap;
}

QPixmap drawnFile() {
  QPixmap pixmap = blank(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath sheet =
      outline({{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}});
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
  p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
  p.setPen(QPen(QColor(120, 140, 200), 1));
  for (int y = 7; y <= 12; y += 2)
    p.drawLine(QPointF(5, y + 0.5), QPointF(11, y + 0.5));
  return pixmap;
}

QPixmap drawnDrive(platform::DriveType type) {
  QPixmap pixmap = blank(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(70, 70, 70), 1));
  switch (type) {
    case platform::DriveType::CDRom: {
      p.setBrush(QColor(215, 215, 230));
      p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6, 6, 4, 4));
      break;
    }
    case platform::DriveType::Remote: {
      p.setBrush(QColor(200, 200, 200));
      p.drawRect(QRectF(1.5, 3.5, 13, 6));
      p.setPen(QPen(QColor(40, 120, 40), 1.5));
      p.drawLine(QPointF(8, 9.5), QPointF(8, 14));
      p.drawLine(QPointF(3, 14), QPointF(13, 14));
      break;
    }
    case platform::DriveType::Removable: {
      p.setBrush(QColor(60, 90, 160));
      p.drawRect(QRectF(2.5, 1.5, 11, 13));
      p.setBrush(QColor(220, 220, 220));
      p.drawRect(QRectF(5.5, 1.5, 5, 4));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(4.5, 8.5, 7, 6));
      break;
    }
    // Every other drive type, hard disks and RAM disks among them, is a grey box whose light alone
    // tells a RAM disk (blue) from the rest (green).
    default: {
      p.setBrush(QColor(190, 190, 190));
      p.drawRect(QRectF(1.5, 5.5, 13, 6));
      p.setPen(Qt::NoPen);
      p.setBrush(type == platform::DriveType::RamDisk ? QColor(40, 90, 200) : QColor(40, 180, 40));
      p.drawRect(QRectF(11, 8, 2, 2));
      break;
    }
  }
  return pixmap;
}

// A door standing ajar: the picture of a button that closes the window.
QPixmap drawnClose() {
  QPixmap pixmap = blank(16);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(QColor(240, 240, 240));
  p.drawRect(QRectF(3.5, 1.5, 10, 13));
  p.setBrush(QColor(150, 90, 40));
  // The door leaf swung out, wider at its free edge than at its hinge on the frame's left side.
  p.drawPath(outline({{3.5, 1.5}, {9.5, 3.5}, {9.5, 15.5}, {3.5, 14.5}}));
  p.setBrush(QColor(240, 200, 60));
  p.drawEllipse(QRectF(7, 8, 1.8, 1.8));
  return pixmap;
}

QPixmap drawnAppIcon(int side) {
  QPixmap pixmap = blank(side);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = side;
  // The open folder on the left, the closed one on the right, each 44% of the side wide.
  drawFolder(p, QRectF(s * 0.03, s * 0.22, s * 0.44, s * 0.56), true);
  drawFolder(p, QRectF(s * 0.53, s * 0.22, s * 0.44, s * 0.56), false);
  // The arrow from the source folder to the destination.
  p.setPen(QPen(QColor(30, 90, 180), s / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A shaft across the bottom at 88% of the side, and two strokes from 81% and 95% meeting at its
  // tip.
  p.drawLine(QPointF(s * 0.32, s * 0.88), QPointF(s * 0.68, s * 0.88));
  p.drawLine(QPointF(s * 0.6, s * 0.81), QPointF(s * 0.68, s * 0.88));
  p.drawLine(QPointF(s * 0.6, s * 0.95), QPointF(s * 0.68, s * 0.88));
  return pixmap;
}

// The symbol of a media player's button, in a 16 x 12 box: triangles,
// bars, a square, a dot. Drawn rather than taken from a font, since few
// fonts have the skip, step and eject symbols.
QPixmap drawnMediaGlyph(vcl::TMPBtnType button) {
  QPixmap pixmap(16, 12);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 30, 30));
  // A triangle pointing right (dir 1) or left (dir -1), its flat side at x.
  auto triangle = [&p](qreal x, qreal width, int dir) {
    // The flat side runs from 1.5 to 10.5 down; the tip sits halfway, at 6, `width` pixels to the
    // right or left.
    const QPointF points[] = {{x, 1.5}, {x, 10.5}, {x + dir * width, 6}};
    p.drawPolygon(points, 3);
  };
  auto bar = [&p](qreal x) { p.drawRect(QRectF(x, 1.5, 2, 9)); };
  switch (button) {
    case vcl::btPlay:
      triangle(4, 8, 1);
      break;
    case vcl::btPause:
      p.drawRect(QRectF(4, 1.5, 3, 9));
      p.drawRect(QRectF(9, 1.5, 3, 9));
      break;
    case vcl::btStop:
      p.drawRect(QRectF(3.5, 1.5, 9, 9));
      break;
    case vcl::btNext:  // ▶▶|
      // Triangles over 1 to 7 and 7 to 13, then the bar over 13 to 15.
      triangle(1, 6, 1);
      triangle(7, 6, 1);
      bar(13);
      break;
    case vcl::btPrev:  // |◀◀
      bar(1);
      // Tips at 3 and 9, so the triangles cover 3 to 15 just past the bar at 1 to 3.
      triangle(9, 6, -1);
      triangle(15, 6, -1);
      break;
    case vcl::btStep:  // ▶| : one frame on
      triangle(4, 6, 1);
      bar(11);
      break;
    case vcl::btBack:  // |◀ : one frame back
      bar(3);
      triangle(12, 6, -1);
      break;
    case vcl::btRecord:
      p.setBrush(QColor(200, 30, 30));
      p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
      break;
    case vcl::btEject: {
      // A triangle above a flat bar, with a gap from 7 to 8.5 between them.
      const QPointF points[] = {{2.5, 7}, {13.5, 7}, {8, 1}};
      p.drawPolygon(points, 3);
      p.drawRect(QRectF(2.5, 8.5, 11, 2.5));
      break;
    }
  }
  return pixmap;
}

// Pixmaps live in Qt's own cache, which goes away with the application.
QPixmap cached(const QString& key, const std::function<QPixmap()>& draw) {
  QPixmap pixmap;
  // The key alone decides a hit, so two pictures must never share a key.
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = draw();
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

// The desktop's icon theme where it has the picture, so the lists look like
// the user's other programs; our drawing where it has not.
QPixmap themedOr(const QString& themeName, const std::function<QPixmap()>& draw) {
  // Theme pictures are taken at 16 x 16 to match the drawn ones; being cached, a theme changed
  // later is not seen until the cache drops the entry.
  return QIcon::hasThemeIcon(themeName) ? QIcon::fromTheme(themeName).pixmap(16, 16) : draw();
}

QString driveThemeName(platform::DriveType type) {
  switch (type) {
    case platform::DriveType::CDRom:
      return QStringLiteral("drive-optical");
    case platform::DriveType::Remote:
      return QStringLiteral("folder-remote");
    case platform::DriveType::Removable:
      return QStringLiteral("drive-removable-media");
    default:
      return QStringLiteral("drive-harddisk");
  }
}

}  // namespace

QIcon appIcon() {
  QIcon drawn;
  // Several sides let QIcon pick the closest one instead of scaling a single pixmap.
  for (int side : {16, 32, 48, 64})
    drawn.addPixmap(drawnAppIcon(side));
  // The installed program finds its own icon in the hicolor theme.
  return QIcon::fromTheme(QStringLiteral("fr.gestionnaire.Gestionnaire"), drawn);
}

QPixmap closePicture() {
  return cached(QStringLiteral("fm-close"), drawnClose);
}

QPixmap driveGlyph(platform::DriveType type) {
  // The drive type's number is in the key, so each type has its own entry.
  return cached(QStringLiteral("fm-drive-%1").arg(static_cast<int>(type)), [type] {
    return themedOr(driveThemeName(type), [type] { return drawnDrive(type); });
  });
}

QPixmap fileGlyph() {
  return cached(QStringLiteral("fm-file"),
                [] { return themedOr(QStringLiteral("text-x-generic"), drawnFile); });
}

QPixmap mediaGlyph(vcl::TMPBtnType button) {
  return cached(QStringLiteral("fm-media-%1").arg(static_cast<int>(button)),
                [button] { return drawnMediaGlyph(button); });
}

QPixmap folderGlyph(bool open) {
  // Open and closed folders have their own keys, themes and drawings.
  if (open)
    return cached(QStringLiteral("fm-folder-open"), [] {
      return themedOr(QStringLiteral("folder-open"), [] { return drawnFolder(true); });
    });
  return cached(QStringLiteral("fm-folder"), [] {
    return themedOr(QStringLiteral("folder"), [] { return drawnFolder(false); });
  });
}

}  // namespace gui
