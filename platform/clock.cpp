/*
 * Sends every time read and wait to an installed Clock when one is set, and otherwise to the
 * system's steady, coarse monotonic and wall clocks. The pointer is atomic, read with acquire and
 * swapped with acq_rel, so a clock set up on one thread is seen complete by readers on others.
 * With a clock installed, coarseNow gives that clock's own time.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

std::atomic<Clock*> installed{nullptr};

}  // namespace

SteadyTime steadyNow() {
  if (const Clock* clock = installed.load(std::memory_order_acquire))
    return clock->now();
  return std::chrono::steady_clock::now();
}

SteadyTime coarseNow() {
  if (const Clock* clock = installed.load(std::memory_order_acquire))
    return clock->now();
  // The steady clock is CLOCK_MONOTONIC: the coarse one counts from the same start.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return SteadyTime(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

std::chrono::system_clock::time_point wallNow() {
  if (const Clock* clock = installed.load(std::memory_order_acquire))
    return clock->wall();
  return std::chrono::system_clock::now();
}

timespec wallTimespec() {
  const auto since = wallNow().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // Splits the time into whole seconds and the nanoseconds left over: 1.25 s gives {1, 250000000}.
  return timespec{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())};
}

void sleepFor(std::chrono::nanoseconds span) {
  if (Clock* clock = installed.load(std::memory_order_acquire))
    clock->sleepFor(span);
  else
    std::this_thread::sleep_for(span);
}

Clock* setClock(Clock* clock) {
  return installed.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace platform
