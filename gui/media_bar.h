// The bar of nine buttons of a media player.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "components/media_player.h"

class QToolButton;

namespace gui {

// Observes the player so that the buttons' enabled states follow it.
class MediaBar : public QWidget, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  MediaBar(vcl::TMediaPlayer& player, std::function<void(const std::function<void()>&)> dispatch,
           QWidget* parent = nullptr);
  ~MediaBar() override;

  void changed(vcl::TComponent& component, vcl::Property property) override;
  // Indexes by the type's value, so the type must be below kMediaButtonCount.
  QToolButton* button(vcl::TMPBtnType type) const {
    return buttons_[static_cast<std::size_t>(type)];
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showButtons();

  vcl::TMediaPlayer& player_;
  // Empty until the constructor fills one button for each index.
  std::array<QToolButton*, vcl::kMediaButtonCount> buttons_{};
};

}  // namespace gui
