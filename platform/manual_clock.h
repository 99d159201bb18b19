// A clock for tests that stands still until moved: in place for as long as
// it lives, for every thread. A wait on it (platform::sleepFor, the slow
// system of failing_system.h) moves it on at once, so work that "takes" time
// takes none. Not part of the program.
//
//   platform::ManualClock clock;       // in place from here
//   clock.advance(std::chrono::milliseconds(10));
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class ManualClock : public Clock {
 public:
  // Starts at the system's time now, so that times read before stay earlier.
  ManualClock()
      : steadyStart_(std::chrono::steady_clock::now()),
        wallStart_(std::chrono::system_clock::now()),
        former_(setClock(this)) {}
  ~ManualClock() override { setClock(former_); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void advance(std::chrono::nanoseconds span) { moved_ += span.count(); }
  // How far it has been moved.
  std::chrono::nanoseconds elapsed() const { return std::chrono::nanoseconds(moved_.load()); }

  SteadyTime now() const override {
    return steadyStart_ + std::chrono::duration_cast<SteadyTime::duration>(elapsed());
  }
  std::chrono::system_clock::time_point wall() const override {
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed());
  }
  void sleepFor(std::chrono::nanoseconds span) override { advance(span); }

 private:
  const SteadyTime steadyStart_;
  const std::chrono::system_clock::time_point wallStart_;
  std::atomic<std::int64_t> moved_{0};
  Clock* const former_;
};

}  // namespace platform
