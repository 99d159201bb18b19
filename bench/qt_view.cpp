#include "bench/qt_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

#include "bench/harness.h"
#include "gui/main_window.h"

namespace bench {

int qtViewChild(int argc, char** argv, const platform::DriveTable& drives,
                const std::string& folder) {
  QApplication app(argc, argv);
  Window w(drives, folder);

  // From the window's creation to its first complete painting.
  auto start = Clock::now();
  gui::MainWindow window(w.form());
  window.showCentred();
  QApplication::processEvents();
  window.repaint();
  const double showMs = msSince(start);

  auto* view = qobject_cast<QAbstractItemView*>(window.widgetFor(w.form().file1));
  if (view == nullptr)
    return 1;
  QScrollBar* bar = view->verticalScrollBar();
  const int step = std::max(1, bar->pageStep());
  int pages = 0;
  double worst = 0;
  start = Clock::now();
  for (int value = 0;; value = std::min(value + step, bar->maximum())) {
    const auto page = Clock::now();
    bar->setValue(value);
    view->viewport()->repaint();
    worst = std::max(worst, msSince(page));
    ++pages;
    if (value >= bar->maximum())
      break;
  }
  const double scrollMs = msSince(start);
  std::printf("show_ms %.3f\nscroll_ms %.3f\nworst_ms %.3f\npages %d\nrows %d\n", showMs, scrollMs,
              worst, pages, view->model()->rowCount());
  return 0;
}

}  // namespace bench
