// Symbolic links as entries of their own: deleting, renaming, moving and
// setting attributes act on the link and never reach its target, whose
// content, mode and stored flags every case checks; a copy reads the target;
// a dangling link or a loop is a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"
#include "tests/support/named_case.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::PrintTo;
using fmtest::TempTree;
using fmtest::typed;

// A read-only, hidden target in another folder, and links of each kind.
void populate(const TempTree& t) {
  // The target is read-only with stored flags; Link's test checks content, mode and flags after
  // every case to show that nothing reached it.
  t.createDir("cibles");
  t.createFile("cibles/cible.txt", "cible", 0444);
  t.setDosAttrib("cibles/cible.txt", "0x22");
  // Absolute target text, which the rename and move checks compare against.
  symlink(t.path("cibles/cible.txt").c_str(), t.path("lien.txt").c_str());
  // Relative target; the leading dot of the link's name is what makes it list as hidden.
  symlink("cibles/cible.txt", t.path(".lien-cache").c_str());
  // A link to a folder, which lists among the subfolders rather than the files.
  symlink(t.path("cibles").c_str(), t.path("vers-cibles").c_str());
  symlink(t.path("absent.txt").c_str(), t.path("mort.txt").c_str());
  // Points at itself, so resolving it loops; reading or copying it must report a missing file.
  symlink(t.path("boucle.txt").c_str(), t.path("boucle.txt").c_str());
}

// readlink writes no terminating NUL, so the string is built from the returned length; a path that
// is not a link fails, giving the marker the copy case checks for.
std::string linkText(const TempTree& t, const std::string& rel) {
  char buf[4096];
  const ssize_t n = readlink(t.path(rel).c_str(), buf, sizeof buf);
  return n < 0 ? "<not a link>" : std::string(buf, static_cast<std::size_t>(n));
}

struct LinkCase {
  const char* name;
  std::function<ErrorCode(FileSystem&)> call;
  ErrorCode code;
  // Null when the common checks on the target say everything; the second tree is S:, for the moves
  // across volumes.
  std::function<void(const TempTree& t, const TempTree& other)> check;  // beyond the target
};

std::uint32_t attributesOf(FileSystem& f, const char* path) {
  std::uint32_t attrs = 0;
  // A failed call yields all bits set, so it cannot pass for any expected combination.
  return f.getFileAttributes(disk(path), attrs) == kOk ? attrs : 0xffffffffu;
}

std::vector<LinkCase> linkCases() {
  return {
      {"Delete",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\lien.txt"), {.what = Expect::File, .onlyIfCopied = nullptr});
       },
       kOk, [](const TempTree& t, const TempTree&) { EXPECT_FALSE(t.exists("lien.txt")); }},
      {"DeleteDangling",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\mort.txt"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kOk, [](const TempTree& t, const TempTree&) { EXPECT_FALSE(t.exists("mort.txt")); }},
      {"FullDelete",
       [](FileSystem& f) {
         // Clears the link to archive-only before deleting, as a full delete of a read-only entry
         // does; the target keeps its 0444 mode.
         if (const ErrorCode code =
                 f.setFileAttributes(disk("T:\\lien.txt"), kAttrArchive, {.what = Expect::File})) {
           return code;
         }
         return f.deleteFile(disk("T:\\lien.txt"), {.what = Expect::File, .onlyIfCopied = nullptr});
       },
       kOk, [](const TempTree& t, const TempTree&) { EXPECT_FALSE(t.exists("lien.txt")); }},
      {"SetAttributesChangesNothing",
       [](FileSystem& f) {
         // Reports success, yet the common checks show the target's mode and flags unchanged.
         return f.setFileAttributes(disk("T:\\lien.txt"), kAttrReadOnly | kAttrSystem,
                                    {.what = Expect::AnyEntry});
       },
       kOk, [](const TempTree& t, const TempTree&) { EXPECT_TRUE(t.exists("lien.txt")); }},
      {"AttributesAreItsOwn",
       [](FileSystem& f) {
         // Archive only, although the target is read-only and carries stored flags: the link's own
         // attributes are reported.
         EXPECT_EQ(attributesOf(f, "T:\\lien.txt"), kAttrArchive);
         EXPECT_EQ(attributesOf(f, "T:\\.lien-cache"), kAttrHidden | kAttrArchive);
         // A link to a folder reports as a folder.
         EXPECT_EQ(attributesOf(f, "T:\\vers-cibles"), kAttrDirectory);
         // Dangling and looping links still report archive rather than an error.
         EXPECT_EQ(attributesOf(f, "T:\\mort.txt"), kAttrArchive);
         EXPECT_EQ(attributesOf(f, "T:\\boucle.txt"), kAttrArchive);
         return kOk;
       },
       kOk, nullptr},
      {"ListedWithItsOwnAttributes",
       [](FileSystem& f) {
         std::vector<FileEntry> files;
         std::vector<std::string> folders;
         const AttrFilter all{kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, true};
         EXPECT_EQ(f.listEntries(disk("T:\\"), "*.*", all, files, FileSystem::Listed::Attributes),
                   kOk);
         EXPECT_EQ(f.listSubdirectories(disk("T:\\"), folders), kOk);
         // Whatever the order of the sorted list.
         std::map<std::string, std::uint32_t> listed;
         for (const FileEntry& e : files) {
           listed[e.name] = e.attributes;
         }
         const std::map<std::string, std::uint32_t> want{
             {"boucle.txt", kAttrArchive},
             {".lien-cache", kAttrHidden | kAttrArchive},
             {"lien.txt", kAttrArchive},
             {"mort.txt", kAttrArchive}};
         std::sort(folders.begin(), folders.end());
         EXPECT_EQ(listed, want);
         EXPECT_EQ(folders, (std::vector<std::string>{"cibles", "vers-cibles"}));
         return kOk;
       },
       kOk, nullptr},
      {"Rename",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\lien.txt"), fresh("T:\\renomme.txt"),
                           {.source = Expect::AnyEntry});
       },
       kOk,
       [](const TempTree& t, const TempTree&) {
         EXPECT_FALSE(t.exists("lien.txt"));
         // The link keeps its absolute target text, so it still resolves after the rename.
         EXPECT_EQ(linkText(t, "renomme.txt"), t.path("cibles/cible.txt"));
       }},
      {"MoveAcrossVolumes",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\lien.txt"), fresh("S:\\lien.txt"), {.source = Expect::File});
       },
       kOk,
       [](const TempTree& t, const TempTree& other) {
         EXPECT_FALSE(t.exists("lien.txt"));
         // Arrives on S: as a link with the same text, not as a copy of the target's bytes.
         EXPECT_EQ(linkText(other, "lien.txt"), t.path("cibles/cible.txt"));
       }},
      {"MoveDanglingAcrossVolumes",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\mort.txt"), fresh("S:\\mort.txt"), {.source = Expect::File});
       },
       kOk,
       [](const TempTree& t, const TempTree& other) {
         // Moves although its target does not exist.
         EXPECT_FALSE(t.exists("mort.txt"));
         EXPECT_EQ(linkText(other, "mort.txt"), t.path("absent.txt"));
       }},
      {"CopyReadsTheTarget",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\lien.txt"), fresh("T:\\copie.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::File});
       },
       kOk,
       [](const TempTree& t, const TempTree&) {
         // The copy is a plain file holding the target's content and its 0444 mode.
         EXPECT_EQ(linkText(t, "copie.txt"), "<not a link>");
         EXPECT_EQ(t.read("copie.txt"), "cible");
         EXPECT_EQ(t.mode("copie.txt"), 0444u);
       }},
      {"CopyDangling",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\mort.txt"), fresh("T:\\c.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kFileNotFound, [](const TempTree& t, const TempTree&) { EXPECT_FALSE(t.exists("c.txt")); }},
      {"CopyLoop",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\boucle.txt"), fresh("T:\\c.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kFileNotFound, [](const TempTree& t, const TempTree&) { EXPECT_FALSE(t.exists("c.txt")); }},
      {"ReadDangling",
       [](FileSystem& f) {
         std::string bytes;
         return f.readFile(disk("T:\\mort.txt"), bytes, 100);
       },
       kFileNotFound, nullptr},
      {"ReadLoop",
       [](FileSystem& f) {
         std::string bytes;
         return f.readFile(disk("T:\\boucle.txt"), bytes, 100);
       },
       kFileNotFound, nullptr},
  };
}

class Link : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Link, ActsOnTheLinkNeverThroughIt) {
  const LinkCase& c = GetParam();
  // TwoVolumes maps the second tree as S:, needed only by the moves.
  fmtest::TwoVolumes f;
  populate(f.tree);
  EXPECT_EQ(c.call(f.fs), c.code);
  if (c.check) {
    c.check(f.tree, f.shm);
  }
  EXPECT_EQ(f.tree.read("cibles/cible.txt"), "cible");
  EXPECT_EQ(f.tree.mode("cibles/cible.txt"), 0444u);
  EXPECT_EQ(f.tree.dosAttrib("cibles/cible.txt"), "0x22");
}

// linkCases() is built once here, and each entry runs as its own test.
INSTANTIATE_TEST_SUITE_P(Table, Link, ::testing::ValuesIn(linkCases()));

}  // namespace
