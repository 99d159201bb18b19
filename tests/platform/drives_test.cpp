// The drive table: by hand, and from a mount table.
#include <gtest/gtest.h>

#include "platform/drives.h"

namespace {

using namespace platform;

TEST(Drives, LettersAreCaseInsensitiveAndSorted) {
  DriveTable t;
  t.map('e', "/media/e/");
  t.map('C', "/");
  t.setNotReady('D', DriveType::CDRom);
  ASSERT_EQ(t.drives().size(), 3u);
  EXPECT_EQ(t.drives()[0].letter, 'C');
  EXPECT_EQ(t.drives()[1].letter, 'D');
  EXPECT_FALSE(t.find('d')->ready);
  EXPECT_EQ(t.find('E')->root, "/media/e");
  EXPECT_EQ(t.driveOf("/media/e/x")->letter, 'E');
  EXPECT_EQ(t.driveOf("/media/ex")->letter, 'C');
  EXPECT_EQ(t.driveOf("relative"), nullptr);
  t.setReady('D', "/media/cd");
  t.setLabel('d', "DISC");
  EXPECT_TRUE(t.find('D')->ready);
  EXPECT_EQ(t.find('D')->type, DriveType::CDRom);
  EXPECT_EQ(t.find('D')->label, "DISC");
  EXPECT_EQ(t.find('Q'), nullptr);
}

TEST(Drives, FromAMountTable) {
  const char* mountinfo =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
      "40 28 0:40 / /mnt/ram rw - tmpfs tmpfs rw\n"
      "41 28 0:41 / /net/docs rw - cifs //server/docs rw\n"
      "42 28 8:17 / /media/usb\\040key rw - vfat /dev/nosuchdisk1 rw\n"
      "43 28 254:0 /home/x /srv/bind rw - ext4 /dev/vda rw\n"
      "44 28 0:50 / /mnt/over rw - overlay overlay rw\n"
      "45 28 0:51 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  const DriveTable t = DriveTable::fromMountInfo(mountinfo);
  ASSERT_GE(t.drives().size(), 4u);
  EXPECT_EQ(t.find('C')->root, "/");
  EXPECT_EQ(t.find('D')->root, "/media/usb key");
  EXPECT_EQ(t.find('D')->type, DriveType::Fixed);
  EXPECT_EQ(t.find('E')->root, "/mnt/ram");
  EXPECT_EQ(t.find('E')->type, DriveType::RamDisk);
  EXPECT_EQ(t.find('F')->root, "/net/docs");
  EXPECT_EQ(t.find('F')->type, DriveType::Remote);
  EXPECT_EQ(t.find('F')->label, "docs");
  for (const Drive& d : t.drives()) {
    EXPECT_TRUE(d.root != "/mnt/over" && d.root != "/srv/bind" && d.root != "/dev/shm" &&
                d.root != "/proc")
        << d.root;
  }
}

TEST(Drives, TheSystemHasC) {
  const DriveTable t = DriveTable::fromSystem();
  ASSERT_NE(t.find('C'), nullptr);
  EXPECT_EQ(t.find('C')->root, "/");
  EXPECT_TRUE(t.find('C')->ready);
}

}  // namespace
