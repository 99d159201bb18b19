// Names as the disk spells them against names the user types: a picked entry
// that is gone never falls over to a case variant; names are one name under
// Unicode simple case folding; names the platform forbids are reachable when
// they come from the disk and refused only when typed.
#include <gtest/gtest.h>

#include <functional>

#include "platform/detail.h"
#include "tests/platform/fs_fixture.h"

namespace {

using namespace platform;
using fmtest::FsFixture;
using fmtest::TempTree;

struct NameCase {
  const char* name;
  std::function<ErrorCode(FileSystem&)> op;
  ErrorCode code;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

// `Notes.txt` was picked, then removed by another program: only its case
// variant `notes.txt` is left. `Docs` was shown, then removed: only `docs`
// is left. Every call on the picked names fails as for a missing entry and
// leaves the variants as they were.
struct GoneEntry : FsFixture, ::testing::TestWithParam<NameCase> {
  GoneEntry() {
    tree.createFile("notes.txt", "autre");
    tree.createDir("docs");
    tree.createFile("docs/commun.txt", "commun");
    tree.createDir("dest");
  }
};

TEST_P(GoneEntry, FailsAsMissingAndTouchesNoCaseVariant) {
  const auto before = tree.snapshot();
  EXPECT_EQ(GetParam().op(fs), GetParam().code);
  EXPECT_EQ(tree.snapshot(), before);
}

std::vector<NameCase> goneCases() {
  return {
      {"Delete", [](FileSystem& f) { return f.deleteFile("T:\\Notes.txt"); }, kFileNotFound},
      {"Copy",
       [](FileSystem& f) { return f.copyFile("T:\\Notes.txt", "T:\\dest\\notes.txt", true); },
       kFileNotFound},
      {"Move", [](FileSystem& f) { return f.moveFile("T:\\Notes.txt", "T:\\dest\\notes.txt"); },
       kFileNotFound},
      {"RenameToATypedName",
       [](FileSystem& f) {
         return f.moveFile("T:\\Notes.txt", "T:\\Nouveau.txt", Known::Anything, Names::Typed);
       },
       kFileNotFound},
      {"SetAttributes",
       [](FileSystem& f) { return f.setFileAttributes("T:\\Notes.txt", kAttrReadOnly); },
       kFileNotFound},
      {"GetAttributes",
       [](FileSystem& f) {
         std::uint32_t a = 0;
         return f.getFileAttributes("T:\\Notes.txt", a);
       },
       kFileNotFound},
      {"Read",
       [](FileSystem& f) {
         std::string bytes;
         return f.readFile("T:\\Notes.txt", bytes, 100);
       },
       kFileNotFound},
      {"Resolve",
       [](FileSystem& f) {
         std::string p;
         return f.resolve("T:\\Notes.txt", p);
       },
       kFileNotFound},
      {"DeleteInAGoneFolder", [](FileSystem& f) { return f.deleteFile("T:\\Docs\\commun.txt"); },
       kPathNotFound},
      {"ListAGoneFolder",
       [](FileSystem& f) {
         std::vector<FileEntry> entries;
         return f.listEntries("T:\\Docs", "*.*", AttrFilter{0, true}, entries);
       },
       kPathNotFound},
      {"EnterAGoneFolder", [](FileSystem& f) { return f.setCurrentDirectory("T:\\Docs"); },
       kFileNotFound},
      {"RemoveAGoneFolder", [](FileSystem& f) { return f.removeDirectory("T:\\Docs"); },
       kFileNotFound},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, GoneEntry, ::testing::ValuesIn(goneCases()));

struct Typed : FsFixture, ::testing::Test {
  Typed() {
    tree.createFile("notes.txt", "autre");
    tree.createDir("docs");
  }
};

TEST_F(Typed, ATypedNameFindsTheEntryInAnyCase) {
  std::string posix;
  EXPECT_EQ(fs.resolve("T:\\NOTES.TXT", posix, Names::Typed), kOk);
  EXPECT_EQ(posix, tree.path("notes.txt"));
  EXPECT_FALSE(fs.directoryExists("T:\\DOCS"));
  EXPECT_TRUE(fs.directoryExists("T:\\DOCS", Names::Typed));
  ASSERT_EQ(fs.setCurrentDirectory("T:\\Docs\\..\\DOCS", Names::Typed), kOk);
  EXPECT_EQ(fs.currentDirectory(), "T:\\docs");  // the folder as the disk spells it
  EXPECT_EQ(fs.createDirectory("T:\\Docs", Names::Typed), kAlreadyExists);
}

// Été, été and ÉTÉ are one name, as on the platform's own file systems
// (simple folding: ß stays apart from ss, the Greek final sigma is a sigma).
TEST(Folding, NamesEqualUnderSimpleCaseFoldingAreOne) {
  TempTree tree{"fm-platform"};
  FileSystem fs(fmtest::tableFor(tree));
  tree.createDir("src");
  tree.createDir("dst");
  tree.createFile("src/été.txt", "nouveau");
  tree.createFile("dst/Été.txt", "ancien");
  tree.createFile("dst/ΣΟΦΟΣ", "grec");
  tree.createFile("dst/STRASSE", "rue");
  const auto before = tree.snapshot();
  EXPECT_EQ(fs.copyFile("T:\\src\\été.txt", "T:\\dst\\été.txt", true), kFileExists);
  EXPECT_EQ(fs.moveFile("T:\\src\\été.txt", "T:\\dst\\ÉTÉ.txt"), kAlreadyExists);
  EXPECT_EQ(fs.moveFile("T:\\src\\été.txt", "T:\\dst\\été.txt", Known::Anything, Names::Typed),
            kAlreadyExists);
  EXPECT_EQ(fs.createDirectory("T:\\dst\\ÉTÉ.TXT"), kAlreadyExists);
  EXPECT_EQ(fs.createDirectory("T:\\dst\\σοφος", Names::Typed), kAlreadyExists);
  EXPECT_EQ(tree.snapshot(), before);

  std::string posix;
  ASSERT_EQ(fs.resolve("T:\\DST\\ÉTÉ.TXT", posix, Names::Typed), kOk);
  EXPECT_EQ(posix, tree.path("dst/Été.txt"));
  EXPECT_EQ(fs.resolve("T:\\dst\\straße", posix, Names::Typed), kFileNotFound);
  // A new letter case for the same name renames it.
  ASSERT_EQ(fs.moveFile("T:\\dst\\Été.txt", "T:\\dst\\ÉTÉ.TXT", Known::Anything, Names::Typed),
            kOk);
  EXPECT_EQ(tree.read("dst/ÉTÉ.TXT"), "ancien");
  EXPECT_FALSE(tree.exists("dst/Été.txt"));
}

// A folder `a:b` and files whose names the platform forbids, made by another
// program: listed, and reached by every call; typed, such names are refused.
TEST(Forbidden, FromTheDiskReachedTypedRefused) {
  TempTree tree{"fm-platform"};
  FileSystem fs(fmtest::tableFor(tree));
  tree.createDir("a:b");
  tree.createDir("dst");
  const std::string names[] = {"réunion-10:30.txt", "quoi?.txt", "x<y>|\"*.txt", "ctl\x01.txt"};
  for (const std::string& n : names) {
    tree.createFile("a:b/" + n, n);
  }
  ASSERT_EQ(fs.setCurrentDirectory("T:\\a:b"), kOk);
  EXPECT_EQ(fs.currentDirectory(), "T:\\a:b");
  std::vector<FileEntry> entries;
  ASSERT_EQ(fs.listEntries("T:\\a:b", "*.*", AttrFilter{kAttrArchive, true}, entries), kOk);
  EXPECT_EQ(entries.size(), 4u);
  std::vector<std::string> folders;
  ASSERT_EQ(fs.listSubdirectories("T:\\", folders), kOk);
  EXPECT_EQ(folders, (std::vector<std::string>{"a:b", "dst"}));

  const std::string in = "T:\\a:b\\";
  std::string bytes;
  std::uint32_t attrs = 0;
  EXPECT_EQ(fs.readFile(in + names[0], bytes, 100), kOk);
  EXPECT_EQ(bytes, names[0]);
  EXPECT_EQ(fs.getFileAttributes(in + names[1], attrs), kOk);
  EXPECT_EQ(fs.copyFile(in + names[0], "T:\\dst\\" + names[0], true), kOk);
  EXPECT_EQ(fs.moveFile(in + names[1], "T:\\dst\\" + names[1]), kOk);
  EXPECT_EQ(fs.setFileAttributes(in + names[2], kAttrArchive), kOk);
  EXPECT_EQ(fs.deleteFile(in + names[2]), kOk);
  EXPECT_EQ(fs.deleteFile(in + names[3]), kOk);
  EXPECT_EQ(tree.read("dst/" + names[0]), names[0]);
  EXPECT_EQ(tree.read("dst/" + names[1]), names[1]);
  EXPECT_EQ(tree.read("a:b/" + names[0]), names[0]);
  EXPECT_FALSE(tree.exists("a:b/" + names[2]));
  EXPECT_FALSE(tree.exists("a:b/" + names[3]));

  // Typed: refused with 123 and nothing made, unless the disk holds it as spelled.
  const auto before = tree.snapshot();
  EXPECT_EQ(fs.createDirectory("T:\\dst\\c:d", Names::Typed), kInvalidName);
  EXPECT_EQ(fs.createDirectory("T:\\a:b\\new\\deeper", Names::Typed), kPathNotFound);
  EXPECT_EQ(fs.moveFile("T:\\dst\\" + names[0], "T:\\dst\\nom?.txt", Known::Anything, Names::Typed),
            kInvalidName);
  EXPECT_EQ(fs.setCurrentDirectory("T:\\A:B", Names::Typed), kInvalidName);
  EXPECT_EQ(fs.setCurrentDirectory("T:\\dst\\tab\there", Names::Typed), kInvalidName);
  EXPECT_EQ(tree.snapshot(), before);
  EXPECT_EQ(fs.setCurrentDirectory("T:\\a:b", Names::Typed), kOk);
}

}  // namespace
