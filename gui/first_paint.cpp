#include "gui/first_paint.h"

#include <unistd.h>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace gui {
namespace {

// Lives until every watched widget has been painted once, then prints the mark
// from the event loop, after the painting in progress has been flushed.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::vector<QWidget*> waiting) : waiting_(std::move(waiting)) {
    for (QWidget* w : waiting_)
      w->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && std::erase(waiting_, watched) > 0) {
      watched->removeEventFilter(this);
      if (waiting_.empty()) {
        QTimer::singleShot(0, [] {
          // The process number: a launcher (a shell, runuser) may stand between.
          std::printf("first-paint %ld\n", static_cast<long>(getpid()));
          std::fflush(stdout);
        });
        deleteLater();
      }
    }
    return false;
  }

 private:
  std::vector<QWidget*> waiting_;
};

}  // namespace

void markFirstPaint(std::initializer_list<QWidget*> lists) {
  const char* asked = std::getenv("FM_BENCH_MARK");
  if (asked == nullptr || std::strcmp(asked, "1") != 0)
    return;
  std::vector<QWidget*> painted;
  for (QWidget* list : lists) {
    // A scrolling list paints its rows in its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(list);
    painted.push_back(area != nullptr ? area->viewport() : list);
  }
  new FirstPaint(std::move(painted));
}

}  // namespace gui
