// Listing a folder: the attribute filters of the file lists, masks, order,
// and the names that cannot be addressed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "platform/manual_clock.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::typed;

std::vector<std::string> names(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.name);
  }
  return out;
}

struct FilterCase {
  const char* label;
  AttrFilter filter;
  std::vector<std::string> listed;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.label;
}

// How the list is read: with every attribute; with only what the filter
// needs; the same within one showing, after the subfolders (which need only
// the folders' flags) and a list that needed nothing (every file type).
enum class Reading { Attributes, Kinds, KindsAfterOthers };

class ListingRule : public ::testing::TestWithParam<std::tuple<FilterCase, Reading>> {};

// A folder holding one file of each kind, and subfolders that no filter shows.
TEST_P(ListingRule, ListsWhatTheFilterAllows) {
  const auto& [rule, reading] = GetParam();
  FsFixture f;
  const std::pair<const char*, std::uint32_t> files[] = {
      {"archive.txt", kAttrArchive},
      {"hidden.txt", kAttrHidden},
      {"hiddensystem.txt", kAttrHidden | kAttrSystem},
      {"normal.txt", kAttrNormal},
      {"readonly.txt", kAttrReadOnly},
      {"system.txt", kAttrSystem},
  };
  for (const auto& [name, attrs] : files) {
    f.tree.createFile(name, name);
    ASSERT_EQ(
        f.fs.setFileAttributes(disk(std::string("T:\\") + name), attrs, {.what = Expect::AnyEntry}),
        kOk);
  }
  f.tree.createDir("folder");
  f.tree.createDir("hiddenfolder");
  ASSERT_EQ(
      f.fs.setFileAttributes(disk("T:\\hiddenfolder"), kAttrHidden, {.what = Expect::AnyEntry}),
      kOk);
  const auto listed =
      reading == Reading::Attributes ? FileSystem::Listed::Attributes : FileSystem::Listed::Kinds;
  std::optional<FileSystem::SharedReads> once;
  std::vector<FileEntry> out;
  std::vector<std::string> folders;
  if (reading == Reading::KindsAfterOthers) {
    once.emplace(f.fs);
    ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), folders), kOk);
    const AttrFilter everyFile{kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, true};
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", everyFile, out, listed), kOk);
    EXPECT_EQ(out.size(), 6u);
  }
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", rule.filter, out, listed), kOk);
  EXPECT_EQ(names(out), rule.listed);
  ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), folders), kOk);
  EXPECT_EQ(folders, std::vector<std::string>{"folder"});
}

constexpr std::uint32_t kAllSix =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrArchive;

INSTANTIATE_TEST_SUITE_P(
    Table, ListingRule,
    ::testing::Combine(
        ::testing::Values(
            FilterCase{"Normal", {0, true}, {"archive.txt", "normal.txt", "readonly.txt"}},
            FilterCase{"Archives", {kAttrArchive, false}, {"archive.txt"}},
            FilterCase{"Hidden", {kAttrHidden, false}, {"hidden.txt"}},
            FilterCase{"ReadOnly", {kAttrReadOnly, false}, {"readonly.txt"}},
            FilterCase{"System", {kAttrSystem, false}, {"system.txt"}},
            FilterCase{"All",
                       {kAllSix, true},
                       {"archive.txt", "hidden.txt", "hiddensystem.txt", "normal.txt",
                        "readonly.txt", "system.txt"}}),
        ::testing::Values(Reading::Attributes, Reading::Kinds, Reading::KindsAfterOthers)));

TEST(Mask, Table) {
  const std::tuple<const char*, const char*, bool> table[] = {
      {"photo.bmp", "*.BMP", true},
      {"Photo.BMP", "*.bmp", true},
      {"readme", "*.*", true},
      {".profile", "*.*", true},
      {"readme", "*.txt", false},
      {"a.txt", "*.txt;*.doc", true},
      {"a.doc", "*.txt; *.doc", true},
      {"a.docx", "*.doc", false},
      {"abc.txt", "a?c.txt", true},
      {"ac.txt", "a?c.txt", false},
      {"readme", "readme.*", true},
      {"readme.md", "readme.*", true},
      {"file.tar.gz", "*.gz", true},
      {"x.txt", "", true},
      {"noext", "*.", true},
      {"a.b", "*.", false},
      {"song.mp3", "*.mp3", true},
      {"SONG.MP3", "s*g.mp?", true},
      {"été.txt", "ÉTÉ.txt", true},
      {"aaa", "*a*a*a*", true},
      // '?' is one character, not one byte.
      {"été.txt", "???.txt", true},
      {"été.txt", "?????.txt", false},
      {"xé", "*?", true},
  };
  for (const auto& [name, mask, expected] : table) {
    EXPECT_EQ(matchesMask(name, mask), expected) << name << " / " << mask;
  }
}

TEST(Listing, SortedWithoutCaseAndWithoutUnaddressableNames) {
  FsFixture f;
  f.tree.create(
      {"b.txt", "A.txt", "c.TXT", "back\\slash.txt", "B.doc", "Zeta/", "alpha/", ".git/", "sys/"});
  ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\sys"), kAttrSystem, {.what = Expect::AnyEntry}), kOk);

  std::vector<FileEntry> out;
  ASSERT_EQ(f.fs.listEntries(disk("t:\\"), "*.txt", AttrFilter{0, true}, out,
                             FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(names(out), (std::vector<std::string>{"A.txt", "b.txt", "c.TXT"}));

  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{kAttrDirectory | kAttrHidden, true},
                             out, FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(names(out), (std::vector<std::string>{".git", "A.txt", "alpha", "B.doc", "b.txt",
                                                  "c.TXT", "Zeta"}));

  std::vector<std::string> dirs;
  ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), dirs), kOk);
  EXPECT_EQ(dirs, (std::vector<std::string>{"alpha", "Zeta"}));

  EXPECT_EQ(f.fs.listEntries(disk("T:\\nope"), "*.*", AttrFilter{0, true}, out,
                             FileSystem::Listed::Attributes),
            kPathNotFound);
  EXPECT_EQ(f.fs.listEntries(disk("N:\\"), "*.*", AttrFilter{0, true}, out,
                             FileSystem::Listed::Attributes),
            kNotReady);
}

// The lists and the directory list share the alphabetical order (the test
// environment names no language: French).
TEST(Listing, AccentedNamesAmongTheirLetters) {
  FsFixture f;
  f.tree.create({"Zoé", "été", "fable", "Étage", "ecole", "fichiers/", "Écrits/"});
  std::vector<FileEntry> out;
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{kAttrDirectory, true}, out,
                             FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(names(out), (std::vector<std::string>{"ecole", "Écrits", "Étage", "été", "fable",
                                                  "fichiers", "Zoé"}));
  std::vector<std::string> dirs;
  ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), dirs), kOk);
  EXPECT_EQ(dirs, (std::vector<std::string>{"Écrits", "fichiers"}));
}

// While reads are shared, lists of one folder read it once: a change of mode
// made behind the layer waits for the next read; a change through the layer,
// or a new name that moves the folder's times, is read at once.
TEST(Listing, SharedReadsReadAFolderOnceWhileItsTimesStay) {
  FsFixture f;
  f.tree.createFile("a.txt", "a");
  f.tree.createFile("b.txt", "b");
  const AttrFilter readOnly{kAttrReadOnly, false};
  std::vector<FileEntry> out;
  {
    FileSystem::SharedReads once(f.fs);
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", readOnly, out, FileSystem::Listed::Attributes),
              kOk);
    EXPECT_TRUE(out.empty());
    chmod(f.tree.path("b.txt").c_str(), 0444);
    ASSERT_EQ(
        f.fs.listEntries(disk("T:\\"), "*.txt", readOnly, out, FileSystem::Listed::Attributes),
        kOk);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\a.txt"), kAttrReadOnly, {.what = Expect::AnyEntry}),
              kOk);
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", readOnly, out, FileSystem::Listed::Attributes),
              kOk);
    EXPECT_EQ(names(out), (std::vector<std::string>{"a.txt", "b.txt"}));

    fmtest::pastTheFileTick(f.tree.root());
    f.tree.createDir("Écrits");
    std::vector<std::string> dirs;
    ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), dirs), kOk);
    EXPECT_EQ(dirs, (std::vector<std::string>{"Écrits"}));
  }
  chmod(f.tree.path("a.txt").c_str(), 0644);
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", readOnly, out, FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(names(out), (std::vector<std::string>{"b.txt"}));
}

// A folder large enough to be examined on several threads (where the
// machine has them): every entry once, in order, each with its own flags.
TEST(Listing, LargeFolderListsEveryEntryOnceWithItsFlags) {
  FsFixture f;
  constexpr int kFiles = 9000;
  std::vector<std::string> visible;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.txt", i);
    f.tree.createFile(name, "");
    if (i % 1000 == 7) {
      f.tree.setDosAttrib(name, "0x2");
    } else {
      visible.push_back(name);
    }
  }
  std::vector<FileEntry> out;
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{0, true}, out,
                             FileSystem::Listed::Attributes),
            kOk);
  EXPECT_EQ(names(out), visible);
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{kAttrHidden, false}, out,
                             FileSystem::Listed::Attributes),
            kOk);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[0].name, "f00007.txt");
}

TEST(Listing, FilterRule) {
  // The rule alone, on attribute sets no file above carries.
  EXPECT_FALSE(passesFilter(kAttrDirectory, AttrFilter{0, true}));
  EXPECT_TRUE(passesFilter(kAttrDirectory, AttrFilter{kAttrDirectory, false}));
  EXPECT_FALSE(passesFilter(kAttrHidden | kAttrReadOnly, AttrFilter{kAttrReadOnly, false}));
  EXPECT_TRUE(passesFilter(kAttrReadOnly | kAttrArchive, AttrFilter{kAttrArchive, false}));
  EXPECT_FALSE(passesFilter(kAttrNormal, AttrFilter{kAttrArchive, false}));
}

}  // namespace

// The flags read once are reused only while the file's ctime stays: a change
// made behind the layer's back, to the stored flags or to the mode, shows at
// the next listing. The files are first left older than the 50 ms in which a
// change could keep the ctime, so that the first listing keeps their flags.
TEST(Listing, FlagsChangedBehindTheLayerShowAtTheNextListing) {
  FsFixture f;
  platform::ManualClock clock;
  f.tree.createFile("a.txt", "a");
  f.tree.createFile("b.txt", "b");
  f.tree.createDir("sub");
  clock.advance(fmtest::kPastTheCaches);
  const AttrFilter all{kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, true};
  auto attributes = [&] {
    std::vector<FileEntry> entries;
    EXPECT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", all, entries, FileSystem::Listed::Attributes),
              kOk);
    std::vector<std::uint32_t> out;
    for (const auto& e : entries) {
      out.push_back(e.attributes);
    }
    return out;
  };
  ASSERT_EQ(attributes(), (std::vector<std::uint32_t>{kAttrArchive, kAttrArchive}));
  std::vector<std::string> folders;
  ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), folders), kOk);
  EXPECT_EQ(folders, std::vector<std::string>{"sub"});

  for (const char* name : {"a.txt", "b.txt", "sub"}) {
    fmtest::pastTheFileTick(f.tree.path(name));
  }
  f.tree.setDosAttrib("a.txt", "0x2");
  chmod(f.tree.path("b.txt").c_str(), 0444);
  EXPECT_EQ(attributes(), (std::vector<std::uint32_t>{kAttrHidden, kAttrReadOnly | kAttrArchive}));
  f.tree.setDosAttrib("sub", "0x2");
  ASSERT_EQ(f.fs.listSubdirectories(disk("T:\\"), folders), kOk);
  EXPECT_TRUE(folders.empty());
}

// Lists of one showing hold one read of the names, each its own rows into
// it in alphabetical order; a list read alone holds a read of its own.
TEST(Listing, ListsOfOneShowingShareTheirNames) {
  FsFixture f;
  for (const char* name : {"b.txt", "A.txt", "c.doc", "été.txt"}) {
    f.tree.createFile(name, "");
  }
  f.tree.createDir("Dossier");
  ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\c.doc"), kAttrHidden, {.what = Expect::AnyEntry}),
            kOk);
  auto shown = [](const ListedRows& rows) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool folder = (rows.attributes[i] & kAttrDirectory) != 0;
      out.push_back(folder ? "[" + std::string(rows.name(i)) + "]" : std::string(rows.name(i)));
    }
    return out;
  };
  const AttrFilter everything{kAttrHidden | kAttrSystem | kAttrDirectory, true};
  ListedRows all;
  ListedRows texts;
  ListedRows normal;
  {
    FileSystem::SharedReads once(f.fs);
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", everything, all, FileSystem::Listed::Kinds),
              kOk);
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.TXT", everything, texts, FileSystem::Listed::Kinds),
              kOk);
    ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{0, true}, normal,
                               FileSystem::Listed::Kinds),
              kOk);
  }
  EXPECT_EQ(shown(all),
            (std::vector<std::string>{"A.txt", "b.txt", "c.doc", "[Dossier]", "été.txt"}));
  EXPECT_EQ(shown(texts), (std::vector<std::string>{"A.txt", "b.txt", "été.txt"}));
  EXPECT_EQ(shown(normal), (std::vector<std::string>{"A.txt", "b.txt", "été.txt"}));
  EXPECT_EQ(all.names, texts.names);
  EXPECT_EQ(all.names, normal.names);

  ListedRows alone;
  ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.doc", everything, alone, FileSystem::Listed::Kinds),
            kOk);
  EXPECT_EQ(shown(alone), std::vector<std::string>{"c.doc"});
  EXPECT_NE(alone.names, all.names);
  EXPECT_EQ(alone.names->size(), 1u);  // a read of its own keeps only what matched its mask
}

// A read made ahead (the program's start) gives the lists what a read of
// their own would: taken while the folder is as it was, read again once the
// folder changed, by another program or through the layer.
TEST(Listing, ReadAheadGivesTheListsWhatTheyWouldRead) {
  struct Case {
    const char* what;
    std::function<void(FsFixture&)> meanwhile;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"unchanged", [](FsFixture&) {}, {"A.txt", "b.txt"}},
      {"a file made by another program",
       [](FsFixture& f) { f.tree.createFile("d.txt", ""); },
       {"A.txt", "b.txt", "d.txt"}},
      {"a file deleted through the layer",
       [](FsFixture& f) {
         ASSERT_EQ(
             f.fs.deleteFile(disk("T:\\b.txt"), {.what = Expect::File, .onlyIfCopied = nullptr}),
             kOk);
       },
       {"A.txt"}},
  };
  for (const Case& c : cases) {
    FsFixture f;
    for (const char* name : {"b.txt", "A.txt", "c.doc"}) {
      f.tree.createFile(name, "");
    }
    ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\c.doc"), kAttrHidden, {.what = Expect::AnyEntry}),
              kOk);
    // Folder times of long ago, so that any change meanwhile moves them.
    const timespec past[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.tree.root().c_str(), past, 0), 0);
    f.fs.readAhead(disk("T:\\"));
    c.meanwhile(f);
    ListedRows normal;
    {
      FileSystem::SharedReads once(f.fs);
      ASSERT_EQ(f.fs.listEntries(disk("T:\\"), "*.*", AttrFilter{0, true}, normal,
                                 FileSystem::Listed::Kinds),
                kOk)
          << c.what;
    }
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < normal.size(); ++i) {
      shown.emplace_back(normal.name(i));
    }
    EXPECT_EQ(shown, c.listed) << c.what;
  }

  // A folder that cannot be read ahead fails its lists as it would have.
  FsFixture f;
  f.fs.readAhead(disk("T:\\absent"));
  ListedRows rows;
  EXPECT_EQ(f.fs.listEntries(disk("T:\\absent"), "*.*", AttrFilter{0, true}, rows,
                             FileSystem::Listed::Kinds),
            kPathNotFound);
}
