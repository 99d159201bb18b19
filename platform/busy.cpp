#include "platform/busy.h"

#include <time.h>

#include <cstdint>

namespace platform {
namespace {

thread_local std::function<void()> handler;
thread_local std::int64_t lastBeatMs = 0;

std::int64_t nowMs() {
  // The coarse clock is read without entering the kernel.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void stillBusy() {
  if (!handler)
    return;
  const std::int64_t now = nowMs();
  if (now - lastBeatMs < kBusyBeatMs)
    return;
  lastBeatMs = now;
  handler();
}

std::function<void()> setBusyHandler(std::function<void()> next) {
  lastBeatMs = 0;
  std::swap(handler, next);
  return next;
}

}  // namespace platform
