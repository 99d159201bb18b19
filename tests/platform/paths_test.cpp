// Lettered paths both ways, the current folders, and names matched without
// regard to letter case through the per-folder cache.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/detail.h"
#include "platform/manual_clock.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::typed;

struct Paths : FsFixture, ::testing::Test {
  Paths() {
    tree.createDir("Dir/Sub");
    tree.createFile("Dir/Sub/File.txt", "x");
  }
};

TEST_F(Paths, FullPathFoldsDotsAndRelativeParts) {
  ASSERT_EQ(fs.setCurrentDirectory(typed("T:\\dir")), kOk);
  EXPECT_EQ(fs.currentDirectory(), "T:\\Dir");  // the on-disk case
  const std::pair<const char*, const char*> table[] = {
      {"x.txt", "T:\\Dir\\x.txt"},
      {"..", "T:\\"},
      {"..\\..\\..", "T:\\"},
      {".\\sub\\.\\f", "T:\\Dir\\sub\\f"},
      {"T:\\a\\..\\b", "T:\\b"},
      {"t:\\A\\.\\B\\", "T:\\A\\B"},
      {"/a/b", "T:\\a\\b"},
      {"\\a", "T:\\a"},
      {"T:", "T:\\Dir"},
      {"T:x", "T:\\Dir\\x"},
      {"U:x", "U:\\x"},
      {"T:\\\\a\\\\b", "T:\\a\\b"},
  };
  for (const auto& [in, out] : table) {
    EXPECT_EQ(fs.fullPath(in), out) << in;
  }
}

TEST_F(Paths, MappingBothWays) {
  fs.drives().map('U', tree.path("Dir"));  // a volume mounted inside another
  const std::pair<std::string, std::string> toWin[] = {
      {tree.root(), "T:\\"},
      {tree.path("Dir"), "U:\\"},
      {tree.path("Dir/Sub/File.txt"), "U:\\Sub\\File.txt"},
      {tree.path("other"), "T:\\other"},
      {"/nowhere/else", ""},
  };
  for (const auto& [posix, win] : toWin) {
    EXPECT_EQ(fs.toWindows(posix), win) << posix;
  }
  std::string posix;
  ASSERT_EQ(fs.resolve(typed("T:\\DIR\\sub\\FILE.TXT"), posix), kOk);
  EXPECT_EQ(posix, tree.path("Dir/Sub/File.txt"));
  ASSERT_EQ(fs.resolve(typed("u:\\SUB"), posix), kOk);
  EXPECT_EQ(posix, tree.path("Dir/Sub"));
  EXPECT_EQ(fs.resolve(disk("T:\\Dir\\nope.txt"), posix), kFileNotFound);
  EXPECT_EQ(fs.resolve(disk("T:\\nope\\file.txt"), posix), kPathNotFound);
  EXPECT_EQ(fs.resolve(disk("T:\\Dir\\Sub\\File.txt\\x"), posix), kPathNotFound);
}

TEST_F(Paths, DriveCurrentFolders) {
  tree.createDir("Other");
  fs.drives().map('V', tree.path("Other"));
  EXPECT_EQ(fs.driveCurrentFolder('v'), "V:\\");
  ASSERT_EQ(fs.setCurrentDirectory(disk("T:\\Dir\\Sub")), kOk);
  ASSERT_EQ(fs.setCurrentDirectory(disk("V:\\")), kOk);
  EXPECT_EQ(fs.driveCurrentFolder('T'), "T:\\Dir\\Sub");
  EXPECT_EQ(fs.driveCurrentFolder('V'), "V:\\");
  EXPECT_EQ(fs.fullPath("T:file.txt"), "T:\\Dir\\Sub\\file.txt");
  char buf[4096];
  ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), tree.path("Other"));  // the process's own current folder
}

TEST_F(Paths, ExactNameFirstThenAnyCase) {
  tree.createFile("Readme.TXT", "upper");
  tree.createFile("readme.txt", "lower");
  const std::tuple<Path, const char*> table[] = {
      {typed("T:\\readme.txt"), "readme.txt"},
      {typed("T:\\Readme.TXT"), "Readme.TXT"},
      {typed("T:\\README.TXT"), "Readme.TXT"},  // no exact match: the first in byte order
      {disk("T:\\readme.txt"), "readme.txt"},
      {disk("T:\\README.TXT"), nullptr},  // a name from the disk is only itself
  };
  for (const auto& [in, onDisk] : table) {
    std::string posix;
    if (onDisk == nullptr) {
      EXPECT_EQ(fs.resolve(in, posix), kFileNotFound) << in.text();
      continue;
    }
    ASSERT_EQ(fs.resolve(in, posix), kOk) << in.text();
    EXPECT_EQ(posix, tree.path(onDisk)) << in.text();
  }
  ASSERT_EQ(
      fs.deleteFile(disk("T:\\readme.txt"), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
      kOk);
  EXPECT_EQ(tree.read("Readme.TXT"), "upper");
  EXPECT_FALSE(tree.exists("readme.txt"));
}

TEST_F(Paths, ABatchOfLookupsReadsTheFolderOnce) {
  tree.createDir("many");
  for (int i = 0; i < 2000; ++i) {
    tree.createFile("many/File" + std::to_string(i) + ".TXT", "");
  }
  const std::size_t before = fs.folderScans();
  for (int i = 0; i < 2000; ++i) {
    std::string posix;
    ASSERT_EQ(fs.resolve(typed("T:\\many\\file" + std::to_string(i) + ".txt"), posix), kOk) << i;
  }
  EXPECT_EQ(fs.folderScans() - before, 1u);

  // A name added behind the layer's back is found, and one the layer adds too.
  tree.createFile("many/Added.TXT", "");
  std::string posix;
  EXPECT_EQ(fs.resolve(typed("T:\\many\\added.txt"), posix), kOk);
  EXPECT_EQ(fs.createDirectory(disk("T:\\many\\NewDir")), kOk);
  EXPECT_EQ(fs.resolve(typed("T:\\many\\newdir"), posix), kOk);
  EXPECT_EQ(fs.createDirectory(disk("T:\\many\\newdir")), kAlreadyExists);
  ASSERT_EQ(fs.deleteFile(disk("T:\\many\\Added.TXT"),
                          {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
            kOk);
  EXPECT_EQ(fs.resolve(typed("T:\\many\\added.txt"), posix), kFileNotFound);
}

// Copies and moves into a folder teach the cache each new name: filling a
// folder reads it once, and what the cache learned refuses case variants as
// the disk would. The folder is first left older than the 50 ms in which a
// change could keep its times, which would have it read on every miss.
TEST_F(Paths, FillingAFolderReadsItOnce) {
  platform::ManualClock clock;
  tree.createDir("src");
  tree.createDir("dst");
  for (int i = 0; i < 300; ++i) {
    tree.createFile("src/file" + std::to_string(i) + ".txt", std::to_string(i));
  }
  clock.advance(fmtest::kPastTheCaches);
  const std::size_t before = fs.folderScans();
  for (int i = 0; i < 300; ++i) {
    const std::string from = "T:\\src\\file" + std::to_string(i) + ".txt";
    const std::string to = "T:\\dst\\File" + std::to_string(i) + ".TXT";
    ASSERT_EQ(i % 2 == 0 ? fs.copyFile(disk(from), fresh(to),
                                       {.ifExists = IfExists::Fail, .source = Expect::AnyEntry})
                         : fs.moveFile(disk(from), fresh(to), {.source = Expect::AnyEntry}),
              kOk)
        << i;
  }
  EXPECT_EQ(fs.folderScans() - before, 1u);

  tree.createFile("src/Other.txt", "other");
  EXPECT_EQ(fs.copyFile(disk("T:\\src\\Other.txt"), fresh("T:\\dst\\file0.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kFileExists);
  EXPECT_EQ(fs.moveFile(disk("T:\\src\\Other.txt"), fresh("T:\\dst\\FILE1.txt"),
                        {.source = Expect::AnyEntry}),
            kAlreadyExists);
  EXPECT_EQ(tree.read("dst/File0.TXT"), "0");
  EXPECT_EQ(tree.read("dst/File1.TXT"), "1");
  EXPECT_TRUE(tree.exists("src/Other.txt"));
}

TEST(Names, CheckTable) {
  const std::pair<std::string, ErrorCode> table[] = {
      {"plain.txt", kOk},           {"été à l'heure.txt", kOk},
      {"", kInvalidName},           {"a<b", kInvalidName},
      {"a\tb", kInvalidName},       {"a*", kInvalidName},
      {std::string(255, 'x'), kOk}, {std::string(256, 'x'), kFilenameTooLong},
  };
  for (const auto& [name, code] : table) {
    EXPECT_EQ(detail::checkName(name), code) << name;
    // From the disk, only the length and emptiness are checked.
    EXPECT_EQ(detail::checkDiskName(name), code == kInvalidName && !name.empty() ? kOk : code)
        << name;
  }
}

}  // namespace
