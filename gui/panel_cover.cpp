#include "gui/panel_cover.h"

#include <algorithm>

namespace gui {

namespace {

// Where a widget lies in the window's coordinates.
QRect placeIn(const QWidget* window, const QWidget* widget) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

bool takesFocus(const QWidget* w) {
  return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0;
}

// The first control of the panel that the Tab key reaches.
QWidget* firstInside(QWidget* panel) {
  for (QWidget* w = panel->nextInFocusChain(); w != panel; w = w->nextInFocusChain()) {
    if (panel->isAncestorOf(w) && takesFocus(w))
      return w;
  }
  return nullptr;
}

}  // namespace

void PanelCover::update(QWidget* panel, bool shown, const std::vector<Below>& below) {
  if (panel == nullptr || !shown) {
    uncover();
    return;
  }
  QWidget* window = panel->parentWidget();
  const QRect area = placeIn(window, panel);
  std::vector<Below> now;
  for (const Below& b : below) {
    const bool inHidden = std::any_of(
        now.begin(), now.end(), [&](const Below& h) { return h.widget->isAncestorOf(b.widget); });
    const QRect place = placeIn(window, b.widget);
    // A control sized to nothing (a narrow window) still takes the focus.
    const bool under =
        place.intersects(area) || (place.isEmpty() && area.contains(place.topLeft()));
    if (inHidden || !under || (b.container && !area.contains(place)))
      continue;
    now.push_back(b);
  }
  const bool arriving = hidden_.empty() && !now.empty();
  if (arriving)
    focusBefore_ = window->focusWidget();
  auto holds = [](const std::vector<Below>& list, const QWidget* w) {
    return std::any_of(list.begin(), list.end(), [w](const Below& b) { return b.widget == w; });
  };
  for (const Below& b : now) {
    if (!holds(hidden_, b.widget))
      b.widget->hide();
  }
  for (const Below& b : hidden_) {
    if (!holds(now, b.widget))
      b.widget->setVisible(b.control->Visible());
  }
  hidden_ = std::move(now);
  // The panel just shown takes the focus; later, only a focus left outside it
  // or on what it no longer shows comes back in.
  if (QWidget* focus = window->focusWidget();
      arriving || focus == nullptr || !panel->isAncestorOf(focus) || !focus->isVisible()) {
    if (QWidget* inside = firstInside(panel))
      inside->setFocus(Qt::OtherFocusReason);
  }
}

void PanelCover::uncover() {
  if (hidden_.empty())
    return;
  for (const Below& b : hidden_)
    b.widget->setVisible(b.control->Visible());
  hidden_.clear();
  if (focusBefore_ != nullptr && takesFocus(focusBefore_))
    focusBefore_->setFocus(Qt::OtherFocusReason);
  focusBefore_ = nullptr;
}

bool PanelCover::covers(const QWidget* widget) const {
  return std::any_of(hidden_.begin(), hidden_.end(),
                     [widget](const Below& b) { return b.widget == widget; });
}

}  // namespace gui
