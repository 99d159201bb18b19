#include "gui/first_paint.h"

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace gui {
namespace {

bool asked(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// The widgets whose painting shows `widgets`: a scrolling one paints its
// content in its viewport.
std::vector<QWidget*> paintedOf(std::initializer_list<QWidget*> widgets) {
  std::vector<QWidget*> painted;
  for (QWidget* w : widgets) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    painted.push_back(area != nullptr ? area->viewport() : w);
  }
  return painted;
}

// Lives until every watched widget has been painted once, then prints
// "MARK PID" from the event loop, after the painting in progress has been
// flushed, and runs `then`.
class PaintMark : public QObject {
 public:
  PaintMark(std::string mark, std::vector<QWidget*> waiting, std::function<void()> then)
      : mark_(std::move(mark)), waiting_(std::move(waiting)), then_(std::move(then)) {
    for (QWidget* w : waiting_)
      w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && std::erase(waiting_, watched) > 0) {
      watched->removeEventFilter(this);
      if (waiting_.empty()) {
        QTimer::singleShot(0, [mark = mark_, then = then_] {
          // The process number: a launcher (a shell, runuser) may stand between.
          std::printf("%s %ld\n", mark.c_str(), static_cast<long>(getpid()));
          std::fflush(stdout);
          if (then)
            then();
        });
        deleteLater();
      }
    }
    return false;
  }

 private:
  std::string mark_;
  std::vector<QWidget*> waiting_;
  std::function<void()> then_;
};

}  // namespace

void markFirstPaint(std::initializer_list<QWidget*> lists, std::function<void()> show,
                    std::initializer_list<QWidget*> shown) {
  if (!asked("FM_BENCH_MARK"))
    return;
  std::function<void()> then;
  if (show && asked("FM_BENCH_SHOW")) {
    then = [show = std::move(show), painted = paintedOf(shown)] {
      // Watched before the click: the panel paints once the click has ended.
      new PaintMark("shown", painted, {});
      QTimer::singleShot(kShowAfterMs, show);
    };
  }
  new PaintMark("first-paint", paintedOf(lists), std::move(then));
}

}  // namespace gui
