// DOS attributes: the mapping from name and mode, the user.DOSATTRIB forms
// (our text form, and the file server's versioned records written out byte
// by byte from its published interface definition), and round trips on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/detail.h"
#include "platform/manual_clock.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::TempTree;
using fmtest::typed;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) {
    s += static_cast<char>(v);
  }
  return s;
}

// Records of the file server: the hex text and its NUL, padding to 2, the
// uint16 version, padding to 4, the union's uint16 discriminant (the version
// again), padding to 4, then the version's structure, little-endian:
//   1: attrib u32, ea_size u32, size u64, alloc_size u64, create_time, change_time
//   2: flags u32, attrib u32, ea_size u32, size, alloc_size, create, change, write, name
//   3: valid_flags u32, attrib u32, ea_size u32, size, alloc_size, create, change
//   4: valid_flags u32, attrib u32, itime u64, create_time u64
//   5: valid_flags u32, attrib u32, create_time u64
// valid_flags bit 0x1 says that attrib is set.
struct BlobCase {
  const char* what;
  std::string blob;
  std::optional<std::uint32_t> flags;
};

std::vector<BlobCase> blobCases() {
  const std::string zeros8 = std::string(8, '\0');
  return {
      {"text", "0x20", 0x20},
      {"text with NUL", std::string("0x22\0", 5), 0x22},
      {"upper-case X and digits", "0X6", 0x6},
      {"no digits", "0x", std::nullopt},
      {"garbage", "hello", std::nullopt},
      {"empty", "", std::nullopt},
      // "0x20\0" pad; version 4; discriminant 4 pad pad; valid 0x11; attrib 0x20; itime; create
      {"v4 as a file server writes it",
       bytes({'0', 'x', '2', '0', 0, 0, 4, 0, 4, 0, 0, 0, 0x11, 0, 0, 0, 0x20, 0, 0, 0}) + zeros8 +
           zeros8,
       0x20},
      // "0x0\0"; version 1; discriminant 1 pad pad; attrib 0x06; ea_size; size; alloc; create;
      // change
      {"v1 record wins over its text",
       bytes({'0', 'x', '0', 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0}) + zeros8 +
           zeros8 + zeros8 + zeros8,
       0x06},
      // "0x0\0"; version 2; discriminant 2; flags 0; attrib 0x24; ...
      {"v2", bytes({'0', 'x', '0', 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x24, 0, 0, 0}) + zeros8,
       0x24},
      // "0x0\0"; version 3; discriminant 3; valid 0x01; attrib 0x22; ea_size; size; alloc; create;
      // change
      {"v3",
       bytes({'0', 'x', '0', 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0x22, 0, 0, 0}) +
           std::string(4, '\0') + zeros8 + zeros8 + zeros8 + zeros8,
       0x22},
      {"v3 without valid attrib keeps the text",
       bytes({'0', 'x', '2', 0, 3, 0, 0, 0, 3, 0, 0, 0, 0x10, 0, 0, 0, 0x22, 0, 0, 0}) +
           std::string(4, '\0') + zeros8 + zeros8 + zeros8 + zeros8,
       0x2},
      // "0x0\0"; version 5; discriminant 5; valid 0x11; attrib 0x04; create_time
      {"v5",
       bytes({'0', 'x', '0', 0, 5, 0, 0, 0, 5, 0, 0, 0, 0x11, 0, 0, 0, 0x04, 0, 0, 0}) + zeros8,
       0x04},
      // The bare record: version 5 at 0, pad, discriminant 5 at 4, pad, structure at 8.
      {"bare v5", bytes({5, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0x02, 0, 0, 0}) + zeros8, 0x02},
      {"unknown version keeps the text",
       bytes({'0', 'x', '2', '0', 0, 0, 9, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0x04, 0, 0, 0}), 0x20},
      {"truncated record keeps the text", bytes({'0', 'x', '2', '0', 0, 0, 5, 0, 5}), 0x20},
  };
}

TEST(DosAttrib, DecodesEveryForm) {
  for (const BlobCase& c : blobCases()) {
    EXPECT_EQ(detail::decodeDosAttrib(c.blob), c.flags) << c.what;
  }
}

TEST(DosAttrib, WritesLowerCaseHexText) {
  EXPECT_EQ(detail::encodeDosAttrib(0x26), "0x26");
  EXPECT_EQ(detail::encodeDosAttrib(0x2a), "0x2a");
  EXPECT_EQ(detail::encodeDosAttrib(0), "0x0");
}

TEST(DosAttrib, AttributesFromNameModeAndStoredFlags) {
  struct Case {
    const char* name;
    mode_t mode;
    std::optional<std::uint32_t> stored;
    std::uint32_t attributes;
  };
  const Case table[] = {
      {"plain.txt", S_IFREG | 0644, std::nullopt, kAttrArchive},
      {"plain.txt", S_IFREG | 0644, 0x0, kAttrNormal},
      {"ro.txt", S_IFREG | 0444, std::nullopt, kAttrReadOnly | kAttrArchive},
      {"ro.txt", S_IFREG | 0444, 0x0, kAttrReadOnly},
      {".profile", S_IFREG | 0644, 0x0, kAttrHidden},
      {"flags.sys", S_IFREG | 0644, 0x27, kAttrHidden | kAttrSystem | kAttrArchive},
      {"dir", S_IFDIR | 0755, std::nullopt, kAttrDirectory},
      {"dir", S_IFDIR | 0755, 0x10, kAttrDirectory},
      {".git", S_IFDIR | 0755, std::nullopt, kAttrDirectory | kAttrHidden},
      {"group-only", S_IFREG | 0464, 0x20, kAttrReadOnly | kAttrArchive},
  };
  for (const Case& c : table) {
    EXPECT_EQ(detail::attributesOf(c.name, c.mode, c.stored), c.attributes) << c.name;
  }
}

struct Attributes : FsFixture, ::testing::Test {};

TEST_F(Attributes, RoundTripsThroughTheTextForm) {
  tree.createFile("f.txt", "x");
  std::uint32_t a = 0;
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\f.txt"), a), kOk);
  EXPECT_EQ(a, kAttrArchive);  // a plain file without the attribute

  const std::pair<std::uint32_t, std::uint32_t> table[] = {
      {kAttrHidden | kAttrSystem, kAttrHidden | kAttrSystem},
      {kAttrNormal, kAttrNormal},
      {kAttrReadOnly | kAttrArchive, kAttrReadOnly | kAttrArchive},
      {kAttrArchive, kAttrArchive},
      {kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive,
       kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive},
  };
  for (const auto& [set, got] : table) {
    ASSERT_EQ(fs.setFileAttributes(disk("T:\\f.txt"), set, {.what = Expect::AnyEntry}), kOk) << set;
    ASSERT_EQ(fs.getFileAttributes(disk("t:\\f.txt"), a), kOk);
    EXPECT_EQ(a, got) << set;
    EXPECT_EQ((tree.mode("f.txt") & S_IWUSR) == 0, (set & kAttrReadOnly) != 0) << set;
    EXPECT_EQ(tree.dosAttrib("f.txt"), detail::encodeDosAttrib(set & detail::kStoredFlags)) << set;
  }
}

// Archive alone on a file listed as having no stored flags writes nothing,
// since it reads as archive already; flags given behind the layer since then
// move its ctime and are cleared as asked.
TEST_F(Attributes, ArchiveOnAFileKnownBareWritesOnlyWhatChanges) {
  platform::ManualClock clock;
  tree.createFile("bare.txt", "x");
  tree.createFile("given.txt", "x");
  clock.advance(fmtest::kPastTheCaches);
  std::vector<FileEntry> listed;
  ASSERT_EQ(fs.listEntries(disk("T:\\"), "*.*", AttrFilter{kAttrHidden, true}, listed,
                           FileSystem::Listed::Attributes),
            kOk);
  fmtest::pastTheFileTick(tree.path("given.txt"));
  tree.setDosAttrib("given.txt", "0x2");
  for (const char* name : {"bare.txt", "given.txt"}) {
    ASSERT_EQ(fs.setFileAttributes(disk(std::string("T:\\") + name), kAttrArchive,
                                   {.what = Expect::AnyEntry}),
              kOk);
    std::uint32_t a = 0;
    ASSERT_EQ(fs.getFileAttributes(disk(std::string("T:\\") + name), a), kOk);
    EXPECT_EQ(a, kAttrArchive) << name;
  }
  EXPECT_EQ(tree.dosAttrib("bare.txt"), "<none>");
  EXPECT_EQ(tree.dosAttrib("given.txt"), "0x20");
}

TEST_F(Attributes, ReadsWhatAFileServerWrote) {
  tree.createFile("served.txt", "x");
  for (const BlobCase& c : blobCases()) {
    if (!c.flags) {
      continue;
    }
    tree.setDosAttrib("served.txt", c.blob);
    std::uint32_t a = 0;
    ASSERT_EQ(fs.getFileAttributes(disk("T:\\served.txt"), a), kOk);
    const std::uint32_t expected = *c.flags & detail::kStoredFlags;
    EXPECT_EQ(a, expected == 0 ? std::uint32_t{kAttrNormal} : expected) << c.what;
  }
}

TEST_F(Attributes, FoldersRootsAndDotNames) {
  tree.createDir("sub");
  tree.createFile(".hidden", "");
  std::uint32_t a = 0;
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\"), a), kOk);
  EXPECT_NE(a & kAttrDirectory, 0u);
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\sub"), a), kOk);
  EXPECT_EQ(a, kAttrDirectory);
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\.hidden"), a), kOk);
  EXPECT_EQ(a, kAttrHidden | kAttrArchive);
  ASSERT_EQ(fs.setFileAttributes(disk("T:\\sub"), kAttrHidden, {.what = Expect::AnyEntry}), kOk);
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\sub"), a), kOk);
  EXPECT_EQ(a, kAttrDirectory | kAttrHidden);
  EXPECT_TRUE(fs.directoryExists(typed("t:\\SUB")));
  EXPECT_FALSE(fs.directoryExists(disk("T:\\SUB")));
  EXPECT_FALSE(fs.directoryExists(disk("T:\\.hidden")));
}

TEST_F(Attributes, CopiesAndMovesCarryThemAcrossFileSystems) {
  TempTree shm("fm-platform", "/dev/shm");
  struct stat a {};
  struct stat b {};
  stat(tree.root().c_str(), &a);
  stat(shm.root().c_str(), &b);
  if (a.st_dev == b.st_dev) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }
  fs.drives().map('S', shm.root());
  tree.createFile("flags.txt", "content", 0640);
  ASSERT_EQ(fs.setFileAttributes(disk("T:\\flags.txt"), kAttrHidden | kAttrSystem,
                                 {.what = Expect::AnyEntry}),
            kOk);

  ASSERT_EQ(fs.copyFile(disk("T:\\flags.txt"), fresh("S:\\copy.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  ASSERT_EQ(
      fs.moveFile(disk("T:\\flags.txt"), fresh("S:\\moved.txt"), {.source = Expect::AnyEntry}),
      kOk);
  for (const char* name : {"S:\\copy.txt", "S:\\moved.txt"}) {
    std::uint32_t got = 0;
    ASSERT_EQ(fs.getFileAttributes(disk(name), got), kOk);
    EXPECT_EQ(got, kAttrHidden | kAttrSystem) << name;
  }
  EXPECT_EQ(shm.mode("moved.txt"), 0640u);
  EXPECT_EQ(shm.read("moved.txt"), "content");
}

// tmpfs keeps values far larger than a page: one of 5,000 bytes (the text
// form, its NUL, then padding) is read whole by the listing, the attribute
// call, the copy and the writer alike.
TEST(LargeDosAttrib, ReadWholeEverywhere) {
  TempTree shm("fm-platform", "/dev/shm");
  FileSystem fs(fmtest::tableFor(shm));
  shm.createFile("big.txt", "content");
  std::string blob = "0x2";
  blob.resize(5000, '\0');
  if (setxattr(shm.path("big.txt").c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0) != 0) {
    GTEST_SKIP() << "/dev/shm keeps no value of 5,000 bytes here";
  }
  std::vector<FileEntry> listed;
  ASSERT_EQ(fs.listEntries(disk("T:\\"), "*.*", AttrFilter{kAttrHidden, false}, listed,
                           FileSystem::Listed::Attributes),
            kOk);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].attributes, kAttrHidden);
  ASSERT_EQ(fs.copyFile(disk("T:\\big.txt"), fresh("T:\\copy.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  std::uint32_t got = 0;
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\copy.txt"), got), kOk);
  EXPECT_EQ(got, kAttrHidden);
  char back[8192];
  EXPECT_EQ(getxattr(shm.path("copy.txt").c_str(), "user.DOSATTRIB", back, sizeof back), 5000);
}

// A volume without user extended attributes: FM_NOXATTR_DIR names one, else
// /dev/shm serves when it lacks them.
TEST_F(Attributes, TargetWithoutUserAttributesKeepsContentAndMode) {
  const char* env = std::getenv("FM_NOXATTR_DIR");
  const std::string base = env != nullptr ? env : "/dev/shm";
  TempTree plain("fm-platform", base);
  if (setxattr(plain.root().c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP) {
    GTEST_SKIP() << base << " keeps user extended attributes; this case runs on a ramfs in "
                 << "the test platform_attributes_on_ramfs, or with FM_NOXATTR_DIR naming a "
                 << "volume without them";
  }
  fs.drives().map('P', plain.root());
  tree.createFile("flags.txt", "content", 0600);
  ASSERT_EQ(fs.setFileAttributes(disk("T:\\flags.txt"), kAttrHidden | kAttrArchive,
                                 {.what = Expect::AnyEntry}),
            kOk);
  ASSERT_EQ(fs.copyFile(disk("T:\\flags.txt"), fresh("P:\\copy.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(plain.read("copy.txt"), "content");
  EXPECT_EQ(plain.mode("copy.txt"), 0600u);
  std::uint32_t got = 0;
  ASSERT_EQ(fs.getFileAttributes(disk("P:\\copy.txt"), got), kOk);
  EXPECT_EQ(got, kAttrArchive);  // the flags are dropped, the name and mode still speak
  EXPECT_EQ(fs.setFileAttributes(disk("P:\\copy.txt"), kAttrReadOnly, {.what = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(plain.mode("copy.txt") & S_IWUSR, 0u);
}

}  // namespace
