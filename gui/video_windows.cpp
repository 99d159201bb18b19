#include "gui/video_windows.h"

#include <QCloseEvent>
#include <QGuiApplication>

#include "gui/glyphs.h"

namespace gui {

namespace {

// A native window whose content the video output draws: Qt paints nothing
// in it, and closing it hands the user's close on.
class VideoWindow : public QWidget {
 public:
  VideoWindow(const QString& title, std::function<void()> closed)
      : QWidget(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus), closed_(std::move(closed)) {
    setObjectName(QStringLiteral("videoWindow"));
    setWindowTitle(title);
    setWindowIcon(appIcon());
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
  }

  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void closeEvent(QCloseEvent* event) override {
    // The player closes, which closes this window in turn: after this event,
    // as that deletes the window; not at all if the window goes first.
    event->ignore();
    if (closed_)
      QMetaObject::invokeMethod(this, closed_, Qt::QueuedConnection);
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

QtVideoWindows::QtVideoWindows(std::function<void(const std::function<void()>&)> dispatch)
    : dispatch_(std::move(dispatch)) {}

QtVideoWindows::~QtVideoWindows() = default;

std::uintptr_t QtVideoWindows::openWindow(const std::string& title, std::function<void()> closed) {
  // The handle is an X window for the X outputs; elsewhere they make their own.
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    return 0;
  auto window = std::make_unique<VideoWindow>(QString::fromStdString(title),
                                              [dispatch = dispatch_, closed = std::move(closed)] {
                                                if (closed)
                                                  dispatch(closed);
                                              });
  const auto handle = static_cast<std::uintptr_t>(window->winId());
  if (handle == 0)
    return 0;
  // The video output reaches the window through a connection of its own:
  // the window must exist on the display before it does.
  QGuiApplication::sync();
  windows_[handle] = std::move(window);
  return handle;
}

void QtVideoWindows::showWindow(std::uintptr_t handle, int width, int height) {
  if (QWidget* w = window(handle)) {
    w->resize(width, height);
    w->show();
  }
}

void QtVideoWindows::closeWindow(std::uintptr_t handle) {
  windows_.erase(handle);
}

QWidget* QtVideoWindows::window(std::uintptr_t handle) const {
  auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second.get();
}

}  // namespace gui
