/*
 * Builds a row of tool buttons for a media player, one for each index below
 * vcl::kMediaButtonCount, each with its glyph, a French tooltip that also serves as its accessible
 * name, and no keyboard focus. A click runs player_.userButton through the given dispatch
 * function, and the player's answer comes back through the observer. On a Buttons or Mode change
 * every button's enabled state is read again from the player, and a resize splits the width
 * evenly.
 */
#include "gui/media_bar.h"

#include <QToolButton>

#include "gui/glyphs.h"

namespace gui {

namespace {

// Play, Pause, Stop, Next, Prev, Step, Back, Record, Eject.
const char* const kTips[vcl::kMediaButtonCount] = {"Lecture", "Pause",       "Arrêt",
                                                   "Suivant", "Précédent",   "Pas à pas",
                                                   "Retour",  "Enregistrer", "Éjecter"};

}  // namespace

MediaBar::MediaBar(vcl::TMediaPlayer& player,
                   std::function<void(const std::function<void()>&)> dispatch, QWidget* parent)
    : QWidget(parent), player_(player) {
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    auto* b = new QToolButton(this);
    const auto type = static_cast<vcl::TMPBtnType>(i);
    const QPixmap glyph = mediaGlyph(type);
    b->setIcon(QIcon(glyph));
    b->setIconSize(glyph.size());
    b->setToolTip(QString::fromUtf8(kTips[i]));
    b->setAccessibleName(b->toolTip());
    b->setFocusPolicy(Qt::NoFocus);
    // The dispatch function and the type are copied into the lambda, so the click still works
    // after the constructor returns.
    connect(b, &QToolButton::clicked, this,
            [this, dispatch, type] { dispatch([this, type] { player_.userButton(type); }); });
    buttons_[static_cast<std::size_t>(i)] = b;
  }
  showButtons();
  // Enabled states are set once before observing, so the bar is right before the first change
  // arrives.
  player_.addObserver(this);
}

MediaBar::~MediaBar() {
  player_.removeObserver(this);
}

void MediaBar::changed(vcl::TComponent&, vcl::Property property) {
  if (property == vcl::Property::Buttons || property == vcl::Property::Mode)
    showButtons();
}

void MediaBar::showButtons() {
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setEnabled(
        player_.ButtonEnabled(static_cast<vcl::TMPBtnType>(i)));
  }
}

void MediaBar::resizeEvent(QResizeEvent*) {
  // Integer division: at 100 px wide with nine buttons each gets 11 px, and the last pixel stays
  // empty.
  const int w = width() / vcl::kMediaButtonCount;
  for (int i = 0; i < vcl::kMediaButtonCount; ++i) {
    buttons_[static_cast<std::size_t>(i)]->setGeometry(i * w, 0, w, height());
  }
}

}  // namespace gui
