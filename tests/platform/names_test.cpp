// Names as the disk spells them against names the user types: a picked entry
// that is gone never falls over to a case variant; names are one name under
// Unicode simple case folding; names the platform forbids are reachable when
// they come from the disk and refused only when typed.
#include <gtest/gtest.h>

#include <functional>

#include "platform/detail.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::TempTree;
using fmtest::typed;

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
      {"Delete",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\Notes.txt"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kFileNotFound},
      {"Copy",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\Notes.txt"), fresh("T:\\dest\\notes.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kFileNotFound},
      {"Move",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\Notes.txt"), fresh("T:\\dest\\notes.txt"),
                           {.source = Expect::AnyEntry});
       },
       kFileNotFound},
      {"RenameToATypedName",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\Notes.txt"), typed("T:\\Nouveau.txt"),
                           {.source = Expect::AnyEntry});
       },
       kFileNotFound},
      {"SetAttributes",
       [](FileSystem& f) {
         return f.setFileAttributes(disk("T:\\Notes.txt"), kAttrReadOnly,
                                    {.what = Expect::AnyEntry});
       },
       kFileNotFound},
      {"GetAttributes",
       [](FileSystem& f) {
         std::uint32_t a = 0;
         return f.getFileAttributes(disk("T:\\Notes.txt"), a);
       },
       kFileNotFound},
      {"Read",
       [](FileSystem& f) {
         std::string bytes;
         return f.readFile(disk("T:\\Notes.txt"), bytes, 100);
       },
       kFileNotFound},
      {"Resolve",
       [](FileSystem& f) {
         std::string p;
         return f.resolve(disk("T:\\Notes.txt"), p);
       },
       kFileNotFound},
      {"DeleteInAGoneFolder",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\Docs\\commun.txt"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kPathNotFound},
      {"ListAGoneFolder",
       [](FileSystem& f) {
         std::vector<FileEntry> entries;
         return f.listEntries(disk("T:\\Docs"), "*.*", AttrFilter{0, true}, entries,
                              FileSystem::Listed::Attributes);
       },
       kPathNotFound},
      {"EnterAGoneFolder", [](FileSystem& f) { return f.setCurrentDirectory(disk("T:\\Docs")); },
       kFileNotFound},
      {"RemoveAGoneFolder", [](FileSystem& f) { return f.removeDirectory(disk("T:\\Docs")); },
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
  EXPECT_EQ(fs.resolve(typed("T:\\NOTES.TXT"), posix), kOk);
  EXPECT_EQ(posix, tree.path("notes.txt"));
  EXPECT_FALSE(fs.directoryExists(disk("T:\\DOCS")));
  EXPECT_TRUE(fs.directoryExists(typed("T:\\DOCS")));
  ASSERT_EQ(fs.setCurrentDirectory(typed("T:\\Docs\\..\\DOCS")), kOk);
  EXPECT_EQ(fs.currentDirectory(), "T:\\docs");  // the folder as the disk spells it
  EXPECT_EQ(fs.createDirectory(typed("T:\\Docs")), kAlreadyExists);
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
  EXPECT_EQ(fs.copyFile(disk("T:\\src\\été.txt"), fresh("T:\\dst\\été.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kFileExists);
  EXPECT_EQ(fs.moveFile(disk("T:\\src\\été.txt"), fresh("T:\\dst\\ÉTÉ.txt"),
                        {.source = Expect::AnyEntry}),
            kAlreadyExists);
  EXPECT_EQ(fs.moveFile(disk("T:\\src\\été.txt"), typed("T:\\dst\\été.txt"),
                        {.source = Expect::AnyEntry}),
            kAlreadyExists);
  EXPECT_EQ(fs.createDirectory(disk("T:\\dst\\ÉTÉ.TXT")), kAlreadyExists);
  EXPECT_EQ(fs.createDirectory(typed("T:\\dst\\σοφος")), kAlreadyExists);
  EXPECT_EQ(tree.snapshot(), before);

  std::string posix;
  ASSERT_EQ(fs.resolve(typed("T:\\DST\\ÉTÉ.TXT"), posix), kOk);
  EXPECT_EQ(posix, tree.path("dst/Été.txt"));
  EXPECT_EQ(fs.resolve(typed("T:\\dst\\straße"), posix), kFileNotFound);
  // A new letter case for the same name renames it.
  ASSERT_EQ(fs.moveFile(disk("T:\\dst\\Été.txt"), typed("T:\\dst\\ÉTÉ.TXT"),
                        {.source = Expect::AnyEntry}),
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
  ASSERT_EQ(fs.setCurrentDirectory(disk("T:\\a:b")), kOk);
  EXPECT_EQ(fs.currentDirectory(), "T:\\a:b");
  std::vector<FileEntry> entries;
  ASSERT_EQ(fs.listEntries(disk("T:\\a:b"), "*.*", AttrFilter{kAttrArchive, true}, entries,
                           FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(entries.size(), 4u);
  std::vector<std::string> folders;
  ASSERT_EQ(fs.listSubdirectories(disk("T:\\"), folders), kOk);
  EXPECT_EQ(folders, (std::vector<std::string>{"a:b", "dst"}));

  const std::string in = "T:\\a:b\\";
  std::string bytes;
  std::uint32_t attrs = 0;
  EXPECT_EQ(fs.readFile(disk(in + names[0]), bytes, 100), kOk);
  EXPECT_EQ(bytes, names[0]);
  EXPECT_EQ(fs.getFileAttributes(disk(in + names[1]), attrs), kOk);
  EXPECT_EQ(fs.copyFile(disk(in + names[0]), fresh("T:\\dst\\" + names[0]),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(
      fs.moveFile(disk(in + names[1]), fresh("T:\\dst\\" + names[1]), {.source = Expect::AnyEntry}),
      kOk);
  EXPECT_EQ(fs.setFileAttributes(disk(in + names[2]), kAttrArchive, {.what = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(fs.deleteFile(disk(in + names[2]), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
            kOk);
  EXPECT_EQ(fs.deleteFile(disk(in + names[3]), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
            kOk);
  EXPECT_EQ(tree.read("dst/" + names[0]), names[0]);
  EXPECT_EQ(tree.read("dst/" + names[1]), names[1]);
  EXPECT_EQ(tree.read("a:b/" + names[0]), names[0]);
  EXPECT_FALSE(tree.exists("a:b/" + names[2]));
  EXPECT_FALSE(tree.exists("a:b/" + names[3]));

  // Typed: refused with 123 and nothing made, unless the disk holds it as spelled.
  const auto before = tree.snapshot();
  EXPECT_EQ(fs.createDirectory(typed("T:\\dst\\c:d")), kInvalidName);
  EXPECT_EQ(fs.createDirectory(typed("T:\\a:b\\new\\deeper")), kPathNotFound);
  EXPECT_EQ(fs.moveFile(disk("T:\\dst\\" + names[0]), typed("T:\\dst\\nom?.txt"),
                        {.source = Expect::AnyEntry}),
            kInvalidName);
  EXPECT_EQ(fs.setCurrentDirectory(typed("T:\\A:B")), kInvalidName);
  EXPECT_EQ(fs.setCurrentDirectory(typed("T:\\dst\\tab\there")), kInvalidName);
  EXPECT_EQ(tree.snapshot(), before);
  EXPECT_EQ(fs.setCurrentDirectory(typed("T:\\a:b")), kOk);
}

}  // namespace
