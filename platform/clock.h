// Steady time for whatever paces itself by it (the busy beats, the window's
// paint interval, the folder caches' windows), and waits measured on it. The
// system's steady clock unless a test puts a clock of its own in its place
// (platform/manual_clock.h), which stands still until the test moves it: time
// windows then open and close when the test says, never by luck.
#pragma once

#include <chrono>
#include <ctime>

namespace platform {

using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() const = 0;
  // The wall clock's time now, which moves with now(): for ages of file times.
  virtual std::chrono::system_clock::time_point wall() const = 0;
  // Waits `span` on this clock.
  virtual void sleepFor(std::chrono::nanoseconds span) = 0;
};

// The time now on the process's clock.
SteadyTime steadyNow();
// The same to the system's tick (a few milliseconds) and read without
// entering the kernel: cheap enough for every turn of a loop.
SteadyTime coarseNow();
// The wall clock, moved along with steadyNow() by a test's clock.
std::chrono::system_clock::time_point wallNow();
// wallNow() as the file times are written, to compare their ages with.
timespec wallTimespec();
// Waits `span` on the process's clock: a test's clock moves on at once.
void sleepFor(std::chrono::nanoseconds span);

// Puts `clock` in place of the system's for every thread (nullptr: the
// system's again) and returns the one it replaces.
Clock* setClock(Clock* clock);

}  // namespace platform
