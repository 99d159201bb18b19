// A temporary tree mapped as drive T: (and N: a drive that is not ready),
// with a file system over it whose current folder is T:\.
#pragma once

#include <sys/stat.h>

#include "platform/failing_system.h"
#include "platform/filesystem.h"
#include "tests/support/layer_paths.h"
#include "tests/support/temp_tree.h"

namespace fmtest {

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
