// A temporary tree mapped as drive T: (and N: a drive that is not ready),
// with a file system over it whose current folder is T:\.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/failing_system.h"
#include "platform/filesystem.h"
#include "tests/support/layer_paths.h"
#include "tests/support/temp_tree.h"

namespace fmtest {

// Waits until the kernel's file clock has moved past the times of `path`,
// so that a change made to it now shows in them: that clock moves in ticks
// of a few milliseconds, and a change within the tick of the one before
// would keep the times. Waits on that clock itself, not for a guessed span.
inline void pastTheFileTick(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  const auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (after(now, st.st_mtim) && after(now, st.st_ctim)) {
      return;
    }
    const timespec pause{0, 200000};
    nanosleep(&pause, nullptr);
  }
}

// Past every time window of the layer's caches (a millisecond for a folder
// status it read itself, 50 ms within which a change could keep a file's
// times): on a test's clock, which moves only when told.
inline constexpr std::chrono::seconds kPastTheCaches{1};

inline platform::DriveTable tableFor(const TempTree& tree) {
  platform::DriveTable table;
  table.map('T', tree.root());
  table.setNotReady('N');
  return table;
}

// Its file system reaches files through a system whose chosen calls fail.
struct FsFixture {
  TempTree tree{"fm-platform"};
  platform::FailingSystem faults;
  platform::FileSystem fs{tableFor(tree), faults};
  FsFixture() { fs.setCurrentDirectory(fmtest::disk("T:\\")); }
};

// With a second tree on /dev/shm as drive S:, for moves across file systems
// (`apart` when the two really are apart on this machine).
struct TwoVolumes : FsFixture {
  TempTree shm{"fm-platform", "/dev/shm"};
  bool apart = false;
  TwoVolumes() {
    struct stat a {};
    struct stat b {};
    stat(tree.root().c_str(), &a);
    stat(shm.root().c_str(), &b);
    apart = a.st_dev != b.st_dev;
    fs.drives().map('S', shm.root());
  }
};

}  // namespace fmtest
