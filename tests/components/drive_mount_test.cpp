// A real labelled volume, mounted from a small image on a loop device: the
// drive selector lists it with its label, read from the volume itself, so it
// holds where udev's by-label links are missing (containers, minimal systems).
// Needs root and a kernel that lets this machine mount; skips, saying why,
// elsewhere.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "components/drive_combo_box.h"
#include "platform/filesystem.h"
#include "tests/support/temp_tree.h"

namespace {

namespace stdfs = std::filesystem;

TEST(DriveMount, TheSelectorShowsALoopMountedVolumeWithItsLabel) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a volume needs root";
  if (std::system("command -v mkfs.ext4 >/dev/null") != 0)
    GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is missing";
  fmtest::TempTree work("fm-volume");
  const std::string image = work.path("cle.img");
  ASSERT_EQ(std::system(
                ("truncate -s 8M '" + image + "' && mkfs.ext4 -q -L CLE '" + image + "'").c_str()),
            0);
  // Under /mnt: volumes mounted below /tmp are taken for the system's own.
  fmtest::TempTree point("fm-cle", "/mnt");
  const std::string target = point.root();
  if (std::system(("mount -o loop '" + image + "' '" + target + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this machine does not let root mount a loop device";

  platform::FileSystem fs(platform::DriveTable::fromSystem());
  const platform::Drive* drive = nullptr;
  for (const platform::Drive& d : fs.drives().drives())
    if (d.root == target)
      drive = &d;
  vcl::TDriveComboBox selector("drive1", nullptr, 0, 0, 145, 19, fs);
  selector.BuildList();
  umount2(target.c_str(), MNT_DETACH);

  ASSERT_NE(drive, nullptr) << "no letter for " << target;
  EXPECT_EQ(drive->type, platform::DriveType::Fixed);
  const std::string item = std::string(1, static_cast<char>(std::tolower(drive->letter))) + ": CLE";
  const auto& items = selector.Items();
  EXPECT_NE(std::find(items.begin(), items.end(), item), items.end())
      << "no entry " << item << " among " << testing::PrintToString(items);
}

}  // namespace
