// The real window over a headless form: one widget per component, created
// in design order, placed and kept in step through the components' observer.
// Widgets hold no state: user input goes to the components' user methods
// through the application's dispatch.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "components/form.h"
#include "gui/panel_cover.h"
#include "platform/clock.h"

class QProgressBar;

namespace vcl {
class TPanel;
class TProgressBar;
}  // namespace vcl

namespace gui {

class MainWindow : public QWidget, public vcl::ComponentObserver {
  Q_OBJECT

 public:
  explicit MainWindow(vcl::TForm& form, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The widget that shows a component (null for menus and the save dialog).
  QWidget* widgetFor(const vcl::TComponent& component) const;

  // Sizes the window as the model says and shows it centred on the screen.
  void showCentred();

  // Runs a user event through the application (errors go to the error box).
  // An event that arrives while a command keeps the window painted waits and
  // runs once that command has ended.
  void dispatch(const std::function<void()>& event);
  // Inside a long command: paints what waits to be painted (never handling
  // input) at most every kPaintIntervalMs, and shows the busy cursor. Reached
  // from the progress bar's changes and from the lower layers' busy beats
  // (platform/busy.h). Mouse and key input that came meanwhile is dropped
  // when the command ends: it was aimed at lists that have changed since. A
  // request to close is kept, said in the title, and acted on then. Paced, as
  // the bar is, by the clock of platform/clock.h.
  void keepPainting();
  static constexpr int kPaintIntervalMs = 100;
  // Opens the menu that `control` carries, if any, at a screen position.
  void openMenuOf(const vcl::TControl& control, const QPoint& globalPos);
  // Shift+F10, as the menu key: the focused control's menu at its focused
  // row or caret.
  void openMenuOfFocus();

  void changed(vcl::TComponent& component, vcl::Property property) override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class Binding;
  void applyFormSize();
  bool maximised() const;
  // Moves the window's outer size to the middle of the screen.
  void centre();
  // Gives the model the frame the window system draws, when it draws one.
  void adoptFrame();
  void afterEvent();
  // A progress bar's new position: drawn at most once a frame during a command.
  void progressed(QProgressBar* widget, const vcl::TProgressBar& bar);
  void endCommand();
  // Handles what the window system queued meanwhile, dropping user input.
  void dropQueuedInput();
  // What lies under the viewer panel, in stacking order.
  std::vector<PanelCover::Below> belowPanel() const;
  QString title() const;

  vcl::TForm& form_;
  std::map<const vcl::TComponent*, QWidget*> widgets_;
  std::vector<std::unique_ptr<Binding>> bindings_;
  std::vector<std::function<void()>> resyncs_;  // selectors brought back in line after events
  bool closing_ = false;
  bool watchingHandle_ = false;
  bool framed_ = false;    // the window system's frame has been seen
  bool exposed_ = false;   // the window has been exposed once
  bool unframed_ = false;  // exposed without a frame: no window manager
  int depth_ = 0;          // dispatches under way
  bool pumping_ = false;   // painting inside a command
  bool busyCursor_ = false;
  bool pumped_ = false;                 // the command has painted: it was long, input waits
  bool closePending_ = false;           // asked to close during a command
  QSize normalOuter_;                   // the model's size when last not maximised
  const vcl::TPanel* panel_ = nullptr;  // the viewer panel, if the form has one
  PanelCover cover_;
  platform::SteadyTime lastPaint_{}, lastBar_{};
  std::vector<std::function<void()>> waiting_;  // events that came while painting
  std::vector<std::pair<QProgressBar*, const vcl::TProgressBar*>> staleBars_;
  std::function<void()> formerBusy_;  // the busy handler this window replaced
};

}  // namespace gui
