// The drive table: by hand, from recorded systems, and from this one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/drive_probe.h"
#include "platform/drives.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace platform;

TEST(Drives, LettersAreCaseInsensitiveAndSorted) {
  DriveTable t;
  // A lower-case letter and a root with a trailing slash: the table keeps the letter as 'E' and,
  // as the find below shows, the root without the slash.
  t.map('e', "/media/e/");
  t.map('C', "/");
  // A drive with no root still takes its place in letter order, so drives() lists C before D
  // before E although C was mapped after E.
  t.setNotReady('D', DriveType::CDRom);
  ASSERT_EQ(t.drives().size(), 3u);
  EXPECT_EQ(t.drives()[0].letter, 'C');
  EXPECT_EQ(t.drives()[1].letter, 'D');
  EXPECT_FALSE(t.find('d')->ready);
  EXPECT_EQ(t.find('E')->root, "/media/e");
  // A root matches only on whole path components: /media/ex shares its first characters with
  // /media/e but falls to C, whose root / covers every absolute path.
  EXPECT_EQ(t.driveOf("/media/e/x")->letter, 'E');
  EXPECT_EQ(t.driveOf("/media/ex")->letter, 'C');
  // A path not starting from / lies under no drive.
  EXPECT_EQ(t.driveOf("relative"), nullptr);
  // Becoming ready keeps the CDRom type given while D was not ready, as the checks below show.
  t.setReady('D', "/media/cd");
  t.setLabel('d', "DISC");
  EXPECT_TRUE(t.find('D')->ready);
  EXPECT_EQ(t.find('D')->type, DriveType::CDRom);
  EXPECT_EQ(t.find('D')->label, "DISC");
  EXPECT_EQ(t.find('Q'), nullptr);
}

// A system recorded as the files the probe reads: proc/self/mountinfo,
// sys/block/<disk>/removable, the device nodes (as plain files) and udev's
// dev/disk/by-label links.
struct RecordedSystem {
  // Also becomes the test's name, once the instantiation's name lambda has sanitised it.
  const char* name;
  const char* mountinfo;
  // Each entry becomes sys/block/<kernel name>/removable holding "1" or "0".
  std::vector<std::pair<const char*, bool>> disks;          // kernel name, removable
  std::vector<const char*> devices;                         // under dev/
  // The link name is written escaped, as the desktop case's CLE\x20USB shows, and the link points
  // at dev/<device>.
  std::vector<std::pair<const char*, const char*>> labels;  // link name, device
  // Compared verbatim with what describe() prints for the probed table.
  const char* expected;  // one line a drive: letter, root, type, label, ready
};

// Lets gtest name a failing case by its label instead of printing the struct's bytes.
void PrintTo(const RecordedSystem& sys, std::ostream* os) {
  *os << sys.name;
}

// The word each type prints as in the expected strings; "unknown" is passed to nameIn as the
// fallback for a type not in the table.
std::string typeName(DriveType t) {
  static constexpr std::pair<DriveType, const char*> names[] = {
      {DriveType::Removable, "removable"}, {DriveType::Fixed, "fixed"},
      {DriveType::Remote, "network"},      {DriveType::CDRom, "optical"},
      {DriveType::RamDisk, "ram"},
  };
  return fmtest::nameIn(names, t, "unknown");
}

// One line per drive, in table order; an empty root leaves two spaces, as in "I:  optical ''
// not-ready".
std::string describe(const DriveTable& t) {
  std::string out;
  for (const Drive& d : t.drives()) {
    out += std::string(1, d.letter) + ": " + d.root + " " + typeName(d.type) + " '" + d.label +
           "'" + (d.ready ? "" : " not-ready") + "\n";
  }
  return out;
}

class DrivesFromARecordedSystem : public ::testing::TestWithParam<RecordedSystem> {};

// Rebuilds the recorded files under a temporary root and hands that root to SystemDriveProbe, so
// each case reads the same files on any machine.
TEST_P(DrivesFromARecordedSystem, ClassifiesAndLabels) {
  namespace stdfs = std::filesystem;
  const RecordedSystem& sys = GetParam();
  fmtest::TempTree tree("fm-drives");
  const stdfs::path root = tree.path();
  stdfs::create_directories(root / "proc/self");
  std::ofstream(root / "proc/self/mountinfo") << sys.mountinfo;
  for (const auto& [disk, removable] : sys.disks) {
    stdfs::create_directories(root / "sys/block" / disk);
    std::ofstream(root / "sys/block" / disk / "removable") << (removable ? "1\n" : "0\n");
  }
  stdfs::create_directories(root / "dev/disk/by-label");
  for (const char* device : sys.devices)
    std::ofstream(root / "dev" / device).put('\0');
  for (const auto& [link, device] : sys.labels)
    stdfs::create_symlink(stdfs::path("../..") / device, root / "dev/disk/by-label" / link);

  EXPECT_EQ(describe(DriveTable::fromProbe(SystemDriveProbe(root.string()))), sys.expected);
}

// In the desktop case /proc, /dev/shm, cgroup, the overlay and the bind mount of /home/x get no
// letter; a space written \040 in mountinfo and \x20 in the label link comes out plain; a share is
// labelled by its last path component; the disc-less sr1 becomes I: with no root, not ready. A
// container's overlay root alone gives C. When tmpfs is mounted over /mnt/x, E: shows ram and
// sdc1's label does not appear.
INSTANTIATE_TEST_SUITE_P(
    Systems, DrivesFromARecordedSystem,
    ::testing::Values(
        RecordedSystem{
            "desktop",
            "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
            "28 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
            "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
            "30 28 8:17 / /media/ana/CLE\\040USB rw - vfat /dev/sdb1 rw\n"
            "31 28 11:0 / /media/ana/DVD ro - iso9660 /dev/sr0 ro\n"
            "32 28 0:40 / /mnt/ram rw - tmpfs tmpfs rw\n"
            "33 28 0:41 / /net/docs rw - cifs //server/docs rw\n"
            "34 28 259:2 / /srv/data rw - ext4 /dev/nvme0n1p2 rw\n"
            "43 28 8:1 /home/x /srv/bind rw - ext4 /dev/sda1 rw\n"
            "44 28 0:50 / /mnt/over rw - overlay overlay rw\n"
            "45 28 0:51 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
            {{"sda", false}, {"sdb", true}, {"sr0", true}, {"sr1", true}, {"nvme0n1", false}},
            {"sda1", "sdb1", "sr0", "nvme0n1p2"},
            {{"ROOT", "sda1"}, {"CLE\\x20USB", "sdb1"}, {"VACANCES", "sr0"}},
            "C: / fixed 'ROOT'\n"
            "D: /media/ana/CLE USB removable 'CLE USB'\n"
            "E: /media/ana/DVD optical 'VACANCES'\n"
            "F: /mnt/ram ram ''\n"
            "G: /net/docs network 'docs'\n"
            "H: /srv/data fixed ''\n"
            "I:  optical '' not-ready\n"},
        RecordedSystem{"container",
                       "1 0 0:30 / / rw - overlay overlay rw\n"
                       "2 1 0:5 / /proc rw - proc proc rw\n"
                       "3 1 0:6 / /tmp rw - tmpfs tmpfs rw\n"
                       "4 1 0:7 / /etc/hosts rw - ext4 /dev/vda1 rw\n",
                       {},
                       {},
                       {},
                       "C: / fixed ''\n"},
        RecordedSystem{"a later mount hides an earlier one",
                       "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       "30 28 8:33 / /mnt/x rw - ext4 /dev/sdc1 rw\n"
                       "31 30 0:40 / /mnt/x rw - tmpfs tmpfs rw\n"
                       "32 28 0:41 / /mnt/nfs rw - nfs4 srv:/export/maison rw\n",
                       {{"sda", false}, {"sdc", false}},
                       {"sda1", "sdc1"},
                       {{"DISQUE", "sdc1"}},
                       "C: / fixed ''\n"
                       "D: /mnt/nfs network 'maison'\n"
                       "E: /mnt/x ram ''\n"}),
    [](const ::testing::TestParamInfo<RecordedSystem>& param) {
      std::string name;
      for (const char* c = param.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Reads this machine's own mounts: whatever else they hold, / must come out as a ready drive C.
TEST(Drives, TheSystemHasC) {
  const DriveTable t = DriveTable::fromSystem();
  ASSERT_NE(t.find('C'), nullptr);
  EXPECT_EQ(t.find('C')->root, "/");
  EXPECT_TRUE(t.find('C')->ready);
}

}  // namespace
