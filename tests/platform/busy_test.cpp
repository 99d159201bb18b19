// The busy beats: only the thread that set a handler reaches it (the listing
// examines large folders on helper threads, and a window may only paint from
// its own), and no more often than the beat.
#include "platform/busy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(BusyTest, BeatsReachTheSettingThreadsHandlerAtMostEveryBeat) {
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
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * platform::kBusyBeatMs));
  platform::stillBusy();
  EXPECT_EQ(beats, 2);
  platform::setBusyHandler(former);
  platform::stillBusy();
  EXPECT_EQ(beats, 2);
}

}  // namespace
