/*
 * Provides two child-process entry points, each with its own QApplication and headless `Window` on
 * a folder, that print "key value" lines to stdout. `qtViewChild` times the first complete paint
 * of the real window, then pages the source list's scroll bar to the bottom and times each page's
 * repaint. `qtCopyChild` alternates a headless copy with one through a shown window in every run,
 * gives each attempt a fresh settled destination, and removes it afterwards.
 */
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
  // `repaint` paints synchronously, so the measured time covers the painting itself and not just
  // scheduling it.
  window.repaint();
  const double showMs = msSince(start);

  auto* view = qobject_cast<QAbstractItemView*>(window.widgetFor(w.form().file1));
  if (view == nullptr)
    return 1;
  QScrollBar* bar = view->verticalScrollBar();
  // A page step of 0 would never advance the loop, so at least 1 is used.
  const int step = std::max(1, bar->pageStep());
  std::vector<double> pages;
  start = Clock::now();
  // Values are clamped to the maximum and the loop stops only after painting it, so the last page
  // is always timed. A maximum of 250 with a step of 100 visits 0, 100, 200 and 250, giving four
  // pages.
  for (int value = 0;; value = std::min(value + step, bar->maximum())) {
    const auto page = Clock::now();
    bar->setValue(value);
    view->viewport()->repaint();
    pages.push_back(msSince(page));
    if (value >= bar->maximum())
      break;
  }
  const double scrollMs = msSince(start);
  std::printf("show_ms %.3f\nscroll_ms %.3f\np99_ms %.3f\nworst_ms %.3f\npages %zu\nrows %d\n",
              showMs, scrollMs, percentile(pages, 99),
              *std::max_element(pages.begin(), pages.end()), pages.size(),
              view->model()->rowCount());
  return 0;
}

int qtCopyChild(int argc, char** argv, const platform::DriveTable& drives,
                const std::string& folder, const std::string& destinationRoot, int runs) {
  QApplication app(argc, argv);
  std::vector<double> headless, shown;
  for (int run = 0; run <= runs; ++run) {
    for (bool window : {false, true}) {
      // Each run and mode gets its own destination, such as "qtcopy3w" for run 3 through the
      // window.
      const std::string name = "qtcopy" + std::to_string(run) + (window ? "w" : "h");
      makeSettledFolder(destinationRoot + "/" + name);
      Window w(drives, folder);
      w.destination("D:\\" + name);
      double ms = 0;
      if (window) {
        gui::MainWindow view(w.form());
        view.showCentred();
        QApplication::processEvents();
        const auto start = Clock::now();
        view.dispatch([&w] { w.form().Copierdans1.Click(); });
        ms = msSince(start);
      } else {
        const auto start = Clock::now();
        w.user([&w] { w.form().Copierdans1.Click(); });
        ms = msSince(start);
      }
      // Run 0 of both modes is a warm-up and is dropped.
      if (run > 0)
        (window ? shown : headless).push_back(ms);
      // Removing the tree also syncs, so this copy's write-back does not slow the next attempt.
      removeTree(destinationRoot + "/" + name);
    }
  }
  std::printf("headless_ms %.3f\nwindow_ms %.3f\n", median(headless), median(shown));
  return 0;
}

}  // namespace bench
