// The bar of a media player's buttons: pictures drawn by the program, French
// tooltips, and the player's abilities shown as enabled buttons.
#include "gui/media_bar.h"

#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

#include "gui/glyphs.h"

namespace {

// The pixels a picture covers, as a set of coordinates.
std::set<std::pair<int, int>> inked(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage();
  std::set<std::pair<int, int>> points;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 128)
        points.insert({x, y});
    }
  }
  return points;
}

TEST(MediaBar, EveryButtonHasItsOwnDrawnPictureAndAFrenchTooltip) {
  vcl::TMediaPlayer player("MPcd", nullptr, 48, 44, 253, 20);
  gui::MediaBar bar(player, [](const std::function<void()>& f) { f(); });
  const char* tips[] = {"Lecture",   "Pause",  "Arrêt",       "Suivant", "Précédent",
                        "Pas à pas", "Retour", "Enregistrer", "Éjecter"};
  std::set<std::set<std::pair<int, int>>> pictures;
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    const auto type = static_cast<vcl::TMPBtnType>(i);
    QToolButton* b = bar.button(type);
    EXPECT_EQ(b->toolTip().toStdString(), tips[i]) << i;
    // A picture, not a character some font may lack.
    EXPECT_TRUE(b->text().isEmpty()) << i;
    ASSERT_FALSE(b->icon().isNull()) << i;
    const auto points = inked(gui::mediaGlyph(type));
    EXPECT_GE(points.size(), 20u) << tips[i];
    pictures.insert(points);
    // Not yet open: nothing to play, every button off.
    EXPECT_FALSE(b->isEnabled()) << i;
  }
  EXPECT_EQ(pictures.size(), static_cast<std::size_t>(vcl::kMediaButtonCount));
}

}  // namespace
