#include "gui/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include "components/label.h"
#include "components/progress_bar.h"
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
          std::function<void()> onRows)
      : control_(control),
        widget_(widget),
        onProperty_(std::move(onProperty)),
        onRows_(std::move(onRows)) {
    place();
    widget_->setVisible(control_.Visible());
    control_.addObserver(this);
  }
  ~Binding() override { control_.removeObserver(this); }

  void changed(vcl::TComponent&, vcl::Property property) override {
    using P = vcl::Property;
    if (property == P::Left || property == P::Top || property == P::Width ||
        property == P::Height) {
      place();
    } else if (property == P::Visible) {
      widget_->setVisible(control_.Visible());
    } else if (onProperty_) {
      onProperty_(property);
      if (property == P::Caption || property == P::AutoSize)
        place();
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
    bindings_.push_back(
        std::make_unique<Binding>(control, widget, std::move(onProperty), std::move(onRows)));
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
  form_.addObserver(this);
  form_.OnClose = [this](vcl::TObject*) {
    if (!closing_)
      close();
  };
  applyFormSize();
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
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
  pumping_ = false;
  lastPaint_ = platform::steadyNow();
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
  const QSize client(std::max(0, form_.ClientWidth()), std::max(0, form_.ClientHeight()));
  if (size() != client)
    resize(client);
}

void MainWindow::changed(vcl::TComponent&, vcl::Property property) {
  using P = vcl::Property;
  if (property == P::Width || property == P::Height || property == P::Frame) {
    applyFormSize();
  } else if (property == P::Caption) {
    setWindowTitle(q(form_.Caption()));
  }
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
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::WindowActivate:
    case QEvent::WindowStateChange:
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

void MainWindow::adoptFrame() {
  if (!isVisible())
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
    // Asked to close in the middle of a command: once it has ended.
    event->ignore();
    waiting_.push_back([this] { close(); });
    return;
  }
  closing_ = true;
  if (!form_.Closed())
    dispatch([this] { form_.Close(); });
  event->accept();
}

}  // namespace gui
