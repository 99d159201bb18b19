// One maker per kind of component: each creates the widget that shows a
// control, wires the user's input on it to the control's user methods, and
// asks the window to keep it in step with the control.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "components/control.h"

class QProgressBar;

namespace vcl {
class TProgressBar;
class VideoWindowPort;
}  // namespace vcl

namespace gui {

// What the makers need of the window.
struct WidgetKit {
  // Runs a user event through the application.
  std::function<void(const std::function<void()>&)> dispatch;
  // Opens the menu a control carries, at a screen position.
  std::function<void(const vcl::TControl&, const QPoint&)> openMenu;
  // Keeps the widget placed and shown as the control is; `onProperty` hears
  // every other property, `onRows` a reset of the control's rows.
  std::function<void(vcl::TControl&, QWidget*, std::function<void(vcl::Property)> onProperty,
                     std::function<void()> onRows)>
      bind;
  // Runs after each user event (a handler may have refused a selector's change).
  std::function<void(std::function<void()>)> afterEvents;
  // A progress bar's new position, drawn as the window sees fit.
  std::function<void(QProgressBar*, const vcl::TProgressBar&)> progressed;
  // The windows the players' videos show in.
  vcl::VideoWindowPort* videoWindows = nullptr;
};

// The widget for `control`, by the control's kind (a plain panel for a
// container of no other kind).
QWidget* makeWidget(vcl::TControl& control, QWidget* parent, const WidgetKit& kit);

}  // namespace gui
