// The busy beats: only the thread that set a handler reaches it (the listing
// examines large folders on helper threads, and a window may only paint from
// its own), and no more often than the beat, on a clock the test moves.
#include "platform/busy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/manual_clock.h"

namespace {

TEST(BusyTest, BeatsReachTheSettingThreadsHandlerAtMostEveryBeat) {
  platform::ManualClock clock;
  const std::chrono::milliseconds beat(platform::kBusyBeatMs);
  int beats = 0;
  const auto former = platform::setBusyHandler([&beats] { ++beats; });
  std::thread([] {
    for (int i = 0; i < 1000; ++i)
      platform::stillBusy();
  }).join();
  EXPECT_EQ(beats, 0);
  for (int i = 0; i < 1000; ++i)
    platform::stillBusy();
  EXPECT_EQ(beats, 1);
  clock.advance(beat - std::chrono::nanoseconds(1));
  platform::stillBusy();
  EXPECT_EQ(beats, 1) << "a beat before its time";
  clock.advance(std::chrono::nanoseconds(1));
  platform::stillBusy();
  platform::stillBusy();
  EXPECT_EQ(beats, 2);
  platform::setBusyHandler(former);
  clock.advance(beat);
  platform::stillBusy();
  EXPECT_EQ(beats, 2);
}

}  // namespace
