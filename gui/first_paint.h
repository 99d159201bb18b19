// The marks a benchmark times and measures the program by from outside: with
// FM_BENCH_MARK=1 in its environment the program prints the line
// "first-paint PID" on its standard output once its window is on screen and
// painted with its lists filled; with FM_BENCH_SHOW=1 as well, it then shows
// the source list's current file as the show button does and prints
// "shown PID" once the viewer panel has been painted.
#pragma once

#include <functional>
#include <initializer_list>

class QWidget;

namespace gui {

// How long after "first-paint" the show starts: time for a benchmark to read,
// from outside, what the program holds before it (it reads at 250 ms).
inline constexpr int kShowAfterMs = 500;

// Watches `lists` (the window's list views, already filled): after the first
// painting that has drawn every one of them, once that painting has been sent
// to the screen, prints the mark. Does nothing without FM_BENCH_MARK=1.
// With FM_BENCH_SHOW=1, `show` runs kShowAfterMs after the mark (the show
// button's click, through the window's dispatch) and "shown PID" follows the
// first painting that has drawn every widget of `shown` (the viewer panel and
// what it shows).
void markFirstPaint(std::initializer_list<QWidget*> lists, std::function<void()> show = {},
                    std::initializer_list<QWidget*> shown = {});

}  // namespace gui
