// The mark a benchmark times the program by from outside: with FM_BENCH_MARK=1
// in its environment the program prints the line "first-paint PID" on its
// standard output once its window is on screen and painted with its lists
// filled.
#pragma once

#include <initializer_list>

class QWidget;

namespace gui {

// Watches `lists` (the window's list views, already filled): after the first
// painting that has drawn every one of them, once that painting has been sent
// to the screen, prints the mark. Does nothing without FM_BENCH_MARK=1.
void markFirstPaint(std::initializer_list<QWidget*> lists);

}  // namespace gui
