/*
 * Throttles each thread's own busy handler to one call per kBusyBeatMs of coarse time.
 */
#include "platform/busy.h"

#include "platform/clock.h"

namespace platform {
namespace {

thread_local std::function<void()> handler;
thread_local SteadyTime lastBeat{};

}  // namespace

void stillBusy() {
  if (!handler)
    return;
  const SteadyTime now = coarseNow();
  if (now - lastBeat < std::chrono::milliseconds(kBusyBeatMs))
    return;
  lastBeat = now;
  handler();
}

std::function<void()> setBusyHandler(std::function<void()> next) {
  // The beat restarts from zero, so the old handler's last call does not hold back the new one.
  lastBeat = {};
  std::swap(handler, next);
  return next;
}

}  // namespace platform
