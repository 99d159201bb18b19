#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

#include "components/group_box.h"
#include "components/label.h"
#include "components/panel.h"
#include "components/progress_bar.h"
#include "gui/accessible_names.h"
#include "gui/glyphs.h"
#include "gui/menus.h"
#include "gui/style.h"
#include "gui/widget_makers.h"
#include "platform/busy.h"

namespace gui {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

// Eats user input while it lives: inside a long command, what reaches the
// window then is aimed at what the command is changing.
class InputDrop : public QObject {
 public:
  InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputDrop(const InputDrop&) = delete;
  InputDrop& operator=(const InputDrop&) = delete;

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        event->accept();  // no shortcut either
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        return true;
      default:
        // Releases and moves go on: a button pressed before stays in step.
        return false;
    }
  }
};

// The width a button needs to show its whole caption (and icon).
int captionWidth(const QPushButton& button) {
  const QString caption = button.text().remove(QLatin1Char('&'));
  int width = button.fontMetrics().horizontalAdvance(caption) +
              2 * button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
  if (!button.icon().isNull())
    width += button.iconSize().width() + 4;
  return width;
}

}  // namespace

// Keeps one widget in step with its control: place, visibility, and what the
// control's kind adds (captions, positions, rows of a selector).
class MainWindow::Binding : public vcl::ComponentObserver {
 public:
  Binding(vcl::TControl& control, QWidget* widget, std::function<void(vcl::Property)> onProperty,
          std::function<void()> onRows, const PanelCover& cover)
      : control_(control),
        widget_(widget),
        onProperty_(std::move(onProperty)),
        onRows_(std::move(onRows)),
        cover_(cover) {
    place();
    widget_->setVisible(control_.Visible());
    nameForAssistiveTechnology(control_, *widget_);
    control_.addObserver(this);
  }
  ~Binding() override { control_.removeObserver(this); }

  void changed(vcl::TComponent&, vcl::Property property) override {
    using P = vcl::Property;
    if (property == P::Left || property == P::Top || property == P::Width ||
        property == P::Height) {
      place();
    } else if (property == P::Visible) {
      widget_->setVisible(control_.Visible() && !cover_.covers(widget_));
    } else if (onProperty_) {
      onProperty_(property);
      if (property == P::Caption || property == P::AutoSize)
        place();
      if (property == P::Caption)
        nameForAssistiveTechnology(control_, *widget_);
    }
  }
  void rowsReset(vcl::TComponent&) override {
    if (onRows_)
      onRows_();
  }

 private:
  // Zero or negative computed sizes show as an empty widget; an auto-sized
  // label is as wide as its caption.
  void place() {
    int width = std::max(0, control_.Width());
    if (auto* label = dynamic_cast<vcl::TLabel*>(&control_); label && label->AutoSize())
      width = widget_->sizeHint().width();
    widget_->setGeometry(control_.Left(), control_.Top(), width, std::max(0, control_.Height()));
    showWholeCaptionIfCut();
  }

  // A caption wider than its box is shown whole in a tooltip.
  void showWholeCaptionIfCut() {
    bool cut = false;
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(widget_); label && label->pixmap().isNull()) {
      caption = label->text();
      cut = label->fontMetrics().horizontalAdvance(caption) > label->contentsRect().width();
    } else if (auto* button = qobject_cast<QPushButton*>(widget_)) {
      caption = button->text().remove(QLatin1Char('&'));
      cut = captionWidth(*button) > button->width();
    } else {
      return;
    }
    widget_->setToolTip(cut ? caption : QString());
  }

  vcl::TControl& control_;
  QWidget* widget_;
  std::function<void(vcl::Property)> onProperty_;
  std::function<void()> onRows_;
  const PanelCover& cover_;
};

MainWindow::MainWindow(vcl::TForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(q(form_.Caption()));
  setWindowIcon(appIcon());
  setFont(designFont());
  setAutoFillBackground(true);
  setBackground(this, QPalette::Window, scrollBarColour());
  widgets_[&form_] = this;
  WidgetKit kit;
  kit.dispatch = [this](const std::function<void()>& event) { dispatch(event); };
  kit.openMenu = [this](const vcl::TControl& control, const QPoint& at) {
    openMenuOf(control, at);
  };
  kit.bind = [this](vcl::TControl& control, QWidget* widget,
                    std::function<void(vcl::Property)> onProperty, std::function<void()> onRows) {
    bindings_.push_back(std::make_unique<Binding>(control, widget, std::move(onProperty),
                                                  std::move(onRows), cover_));
  };
  kit.afterEvents = [this](std::function<void()> resync) { resyncs_.push_back(std::move(resync)); };
  kit.progressed = [this](QProgressBar* widget, const vcl::TProgressBar& bar) {
    progressed(widget, bar);
  };
  for (vcl::TControl* control : form_.Controls()) {
    QWidget* parentWidget = this;
    if (auto it = widgets_.find(control->Parent()); it != widgets_.end()) {
      parentWidget = it->second;
    }
    QWidget* widget = makeWidget(*control, parentWidget, kit);
    widget->setObjectName(q(control->Name()));
    widgets_[control] = widget;
  }
  // The viewer panel: the form's panel, which covers the others when shown.
  for (const vcl::TControl* control : form_.Controls()) {
    if (panel_ == nullptr)
      panel_ = dynamic_cast<const vcl::TPanel*>(control);
  }
  form_.addObserver(this);
  form_.OnClose = [this](vcl::TObject*) {
    if (!closing_)
      close();
  };
  applyFormSize();
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, &MainWindow::openMenuOfFocus);
  // Long work below the window beats now and then: the window paints.
  formerBusy_ = platform::setBusyHandler([this] { keepPainting(); });
}

MainWindow::~MainWindow() {
  platform::setBusyHandler(std::move(formerBusy_));
  form_.OnClose = nullptr;
  form_.removeObserver(this);
  bindings_.clear();
}

QWidget* MainWindow::widgetFor(const vcl::TComponent& component) const {
  auto it = widgets_.find(&component);
  return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::dispatch(const std::function<void()>& event) {
  if (pumping_) {
    waiting_.push_back(event);
    return;
  }
  if (depth_++ == 0)
    lastPaint_ = platform::steadyNow();
  form_.App().Dispatch(event);
  afterEvent();
  if (--depth_ == 0)
    endCommand();
}

void MainWindow::endCommand() {
  for (auto [widget, bar] : staleBars_)
    widget->setValue(bar->Position());
  staleBars_.clear();
  if (pumped_) {
    pumped_ = false;
    dropQueuedInput();
  }
  if (busyCursor_) {
    QGuiApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
  // What came meanwhile, in its order, each as an event of its own.
  std::vector<std::function<void()>> waiting;
  waiting.swap(waiting_);
  for (const auto& event : waiting)
    dispatch(event);
}

void MainWindow::keepPainting() {
  if (depth_ == 0 || pumping_ ||
      platform::steadyNow() - lastPaint_ < std::chrono::milliseconds(kPaintIntervalMs)) {
    return;
  }
  if (!busyCursor_) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    busyCursor_ = true;
  }
  // Input and timers stay queued; window-system events such as exposures and
  // the widgets' pending updates are handled, so the window is drawn again.
  pumping_ = true;
  pumped_ = true;
  {
    // Input the window system queues stays there; input posted in the
    // process is eaten as it comes.
    const InputDrop drop;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  }
  pumping_ = false;
  lastPaint_ = platform::steadyNow();
}

void MainWindow::dropQueuedInput() {
  // What else came meanwhile (a close request, a new size) waits its turn.
  pumping_ = true;
  {
    const InputDrop drop;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  }
  pumping_ = false;
}

void MainWindow::progressed(QProgressBar* widget, const vcl::TProgressBar& bar) {
  if (depth_ == 0) {
    widget->setValue(bar.Position());
    return;
  }
  const QScreen* screen = this->screen();
  const double rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60;
  const platform::SteadyTime now = platform::steadyNow();
  if (now - lastBar_ >= std::chrono::milliseconds(static_cast<std::int64_t>(1000 / rate))) {
    // QProgressBar draws at once when the change shows.
    widget->setValue(bar.Position());
    lastBar_ = now;
  } else if (std::find(staleBars_.begin(), staleBars_.end(), std::pair{widget, &bar}) ==
             staleBars_.end()) {
    staleBars_.emplace_back(widget, &bar);
  }
  keepPainting();
}

void MainWindow::afterEvent() {
  for (const auto& resync : resyncs_)
    resync();
  if (panel_ != nullptr)
    cover_.update(widgetFor(*panel_), panel_->Visible(), belowPanel());
}

std::vector<PanelCover::Below> MainWindow::belowPanel() const {
  std::vector<PanelCover::Below> below;
  for (const vcl::TControl* control : form_.Controls()) {
    if (control == panel_)
      break;
    if (QWidget* widget = widgetFor(*control)) {
      below.push_back({control, widget, dynamic_cast<const vcl::TGroupBox*>(control) != nullptr});
    }
  }
  return below;
}

void MainWindow::openMenuOfFocus() {
  QWidget* focus = focusWidget();
  if (focus == nullptr)
    return;
  // Where the menu key opens it: the focused row or the caret.
  const QRect at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QPoint pos = at.isValid() ? at.center() : focus->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, focus->mapToGlobal(pos));
  QCoreApplication::sendEvent(focus, &event);
}

void MainWindow::openMenuOf(const vcl::TControl& control, const QPoint& globalPos) {
  for (vcl::TPopupMenu* menu : form_.Menus()) {
    if (menu->PopupComponent() != &control)
      continue;
    if (vcl::TMenuItem* item = popUp(*menu, globalPos, this)) {
      dispatch([item] { item->Click(); });
    }
    return;
  }
}

void MainWindow::applyFormSize() {
  // Maximised, the window keeps the size the window manager gives it, which
  // the layout reads; its own height cap holds for the model only, so that
  // restoring brings back the former size and place.
  if (maximised())
    return;
  normalOuter_ = QSize(form_.Width(), form_.Height());
  const QSize client(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
  if (size() != client)
    resize(client);
}

void MainWindow::changed(vcl::TComponent&, vcl::Property property) {
  using P = vcl::Property;
  if (property == P::Width || property == P::Height || property == P::Frame) {
    applyFormSize();
  } else if (property == P::Caption) {
    setWindowTitle(title());
  }
}

QString MainWindow::title() const {
  QString caption = q(form_.Caption());
  if (closePending_)
    caption += QStringLiteral(" (fermeture à la fin de la commande)");
  return caption;
}

void MainWindow::showCentred() {
  applyFormSize();
  centre();
  show();
}

void MainWindow::centre() {
  // A top-level widget's position is its frame's: centre the outer size,
  // which is the client area alone where no frame is drawn.
  const QSize outer = unframed_ ? size() : QSize(form_.Width(), form_.Height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model's window has its frame around this client area.
  const int outerWidth = width() + form_.FrameWidth();
  const int outerHeight = height() + form_.FrameHeight();
  if (outerWidth != form_.Width() || outerHeight != form_.Height()) {
    dispatch([this, outerWidth, outerHeight] { form_.userResize(outerWidth, outerHeight); });
  }
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::WindowStateChange: {
      const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
      if ((old & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0 && !maximised()) {
        // Restored: the model takes back the size it had, which the window
        // manager restores, before the maximised window's frame reaches it.
        const QSize normal = normalOuter_;
        dispatch([this, normal] { form_.userResize(normal.width(), normal.height()); });
        break;
      }
      adoptFrame();
      break;
    }
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowActivate:
      adoptFrame();
      break;
    default:
      break;
  }
  return handled;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window manager decorates the window around the time it is exposed;
  // look once that event has been handled.
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    exposed_ = true;
    QMetaObject::invokeMethod(this, &MainWindow::adoptFrame, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::maximised() const {
  return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

void MainWindow::adoptFrame() {
  // A maximised window's frame is the window manager's (often without side
  // borders): the model keeps the frame of the window it restores to.
  if (!isVisible() || maximised())
    return;
  if (QWindow* handle = windowHandle(); handle != nullptr && !watchingHandle_) {
    handle->installEventFilter(this);
    watchingHandle_ = true;
  }
  // Without a window manager there is no frame: the model keeps its own.
  const int frameWidth = frameGeometry().width() - geometry().width();
  const int frameHeight = frameGeometry().height() - geometry().height();
  if (frameWidth < 0 || frameHeight < 0 || (frameWidth == 0 && frameHeight == 0)) {
    // Shown and still without a frame: no window manager draws one.
    if (exposed_ && !framed_ && !unframed_) {
      unframed_ = true;
      centre();
    }
    return;
  }
  unframed_ = false;
  if (frameWidth != form_.FrameWidth() || frameHeight != form_.FrameHeight()) {
    dispatch([this, frameWidth, frameHeight] { form_.SetFrame(frameWidth, frameHeight); });
    // The first frame known: the window is centred with it.
    if (!framed_)
      centre();
  }
  framed_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (pumping_) {
    // Asked to close in the middle of a command: once it has ended, and the
    // title says so meanwhile.
    event->ignore();
    if (!closePending_) {
      closePending_ = true;
      setWindowTitle(title());
      waiting_.push_back([this] { close(); });
    }
    return;
  }
  closing_ = true;
  if (!form_.Closed())
    dispatch([this] { form_.Close(); });
  event->accept();
}

}  // namespace gui
