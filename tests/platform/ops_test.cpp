// Each operation against each situation, with the code it returns and what
// it leaves on disk; then injected failures, moves across file systems,
// safe writing and the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"
#include "tests/support/named_case.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::PrintTo;
using fmtest::TempTree;
using fmtest::typed;

// The tree every case starts from.
void populate(const TempTree& t) {
  // Each case builds this same tree in its own fresh fixture, so no case sees another's changes;
  // populate writes through the tree directly, not through the file system under test.
  t.createFile("a.txt", "alpha");
  // Other.txt is spelled with a capital so cases can reach it in other letter cases, such as
  // OTHER.TXT and other.TXT, and check which spelling is left.
  t.createFile("Other.txt", "other");
  // Mode 0444 makes this the read-only file: copying onto it, deleting it and saving over it are
  // refused, while copying or moving it must keep the mode.
  t.createFile("ro.txt", "read-only", 0444);
  // dir holds one file, so removing it fails as not empty and its content can be found again after
  // a move.
  t.createDir("dir");
  t.createFile("dir/inner.txt", "inner");
  // empty is the folder that RemoveEmpty deletes and that MoveFolder moves dir into.
  t.createDir("empty");
}

// One row of the operation table: a label, the call to run against a freshly populated file
// system, and the code it must return.
struct OpCase {
  const char* name;
  std::function<ErrorCode(FileSystem&)> op;
  ErrorCode code;
  // A row with a check skips the whole-tree comparison, so the check alone has to assert what
  // changed.
  std::function<void(const TempTree&)> check = nullptr;  // none: the tree must stay as it was
};

// Each lambda gets only the FileSystem, so any setup beyond populate has to happen inside the
// lambda, as the chmod in ResetListedFileNowAFolder does.
std::vector<OpCase> opCases() {
  return {
      // Copy
      {"CopyToNewName",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\a.txt"), fresh("T:\\b.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kOk, [](const TempTree& t) { EXPECT_EQ(t.read("b.txt"), "alpha"); }},
      {"CopyFailIfExistsOtherCase",
       [](FileSystem& f) {
         // OTHER.TXT differs from Other.txt only in letter case, so with IfExists::Fail the name
         // counts as taken and Other.txt keeps its text.
         return f.copyFile(disk("T:\\a.txt"), fresh("T:\\OTHER.TXT"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kFileExists},
      {"CopyOverwriteKeepsOnDiskName",
       [](FileSystem& f) {
         // With Replace the content goes into the existing entry: Other.txt now reads alpha and
         // keeps the disk's spelling, and no second file other.TXT appears.
         return f.copyFile(disk("T:\\a.txt"), fresh("T:\\other.TXT"),
                           {.ifExists = IfExists::Replace, .source = Expect::AnyEntry});
       },
       kOk,
       [](const TempTree& t) {
         EXPECT_EQ(t.read("Other.txt"), "alpha");
         EXPECT_FALSE(t.exists("other.TXT"));
       }},
      {"CopyOntoReadOnly",
       [](FileSystem& f) {
         // Replace does not get past the target's read-only mode: the copy is refused and ro.txt
         // keeps its text.
         return f.copyFile(disk("T:\\a.txt"), fresh("T:\\ro.txt"),
                           {.ifExists = IfExists::Replace, .source = Expect::AnyEntry});
       },
       kAccessDenied},
      {"CopyMissingSource",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\nope.txt"), fresh("T:\\b.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kFileNotFound},
      {"CopyIntoMissingFolder",
       [](FileSystem& f) {
         return f.copyFile(disk("T:\\a.txt"), fresh("T:\\nodir\\b.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kPathNotFound},
      {"CopyAFolder",
       [](FileSystem& f) {
         // copyFile copies files only: a folder as source with Expect::AnyEntry gives access
         // denied, not the not-found of the listed-file rows further down.
         return f.copyFile(disk("T:\\dir"), fresh("T:\\dir2"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kAccessDenied},
      {"CopyReadOnlyKeepsMode",
       [](FileSystem& f) {
         // The copy keeps the source's 0444 mode, which the check reads back from dir/ro.txt.
         return f.copyFile(disk("T:\\ro.txt"), fresh("T:\\dir\\ro.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kOk, [](const TempTree& t) { EXPECT_EQ(t.mode("dir/ro.txt"), 0444u); }},
      // Move
      {"MoveRenames",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\a.txt"), fresh("T:\\dir\\b.txt"),
                           {.source = Expect::AnyEntry});
       },
       kOk,
       [](const TempTree& t) {
         EXPECT_FALSE(t.exists("a.txt"));
         EXPECT_EQ(t.read("dir/b.txt"), "alpha");
       }},
      {"MoveOntoOtherCase",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\a.txt"), fresh("T:\\OTHER.txt"), {.source = Expect::AnyEntry});
       },
       kAlreadyExists},
      {"MoveToOwnNameInNewCase",
       [](FileSystem& f) {
         // Unlike OTHER.txt just above, where the name belongs to another entry, A.TXT is a.txt's
         // own name in new letters, so the move renames it.
         return f.moveFile(disk("T:\\a.txt"), fresh("T:\\A.TXT"), {.source = Expect::AnyEntry});
       },
       kOk,
       [](const TempTree& t) {
         EXPECT_TRUE(t.exists("A.TXT"));
         EXPECT_FALSE(t.exists("a.txt"));
       }},
      {"MoveMissing",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\nope"), fresh("T:\\b"), {.source = Expect::AnyEntry});
       },
       kFileNotFound},
      {"MoveIntoMissingFolder",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\a.txt"), fresh("T:\\nodir\\a.txt"),
                           {.source = Expect::AnyEntry});
       },
       kPathNotFound},
      {"MoveFolder",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\dir"), fresh("T:\\empty\\dir2"), {.source = Expect::AnyEntry});
       },
       kOk, [](const TempTree& t) { EXPECT_EQ(t.read("empty/dir2/inner.txt"), "inner"); }},
      {"MoveFolderIntoItself",
       [](FileSystem& f) {
         // Moving a folder under itself is refused, and since the row has no check, the tree must
         // be unchanged.
         return f.moveFile(disk("T:\\dir"), fresh("T:\\dir\\sub"), {.source = Expect::AnyEntry});
       },
       kAccessDenied},
      {"MoveReadOnly",
       [](FileSystem& f) {
         return f.moveFile(disk("T:\\ro.txt"), fresh("T:\\ro2.txt"), {.source = Expect::AnyEntry});
       },
       kOk, [](const TempTree& t) { EXPECT_EQ(t.mode("ro2.txt"), 0444u); }},
      // Delete
      // A name from the disk in another letter case is another file.
      {"DeleteInOtherCase",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\A.TXT"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kFileNotFound},
      {"DeleteReadOnly",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\ro.txt"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kAccessDenied},
      {"DeleteFolder",
       [](FileSystem& f) {
         // deleteFile never removes a folder, even an empty one; removeDirectory is the call for
         // that.
         return f.deleteFile(disk("T:\\empty"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kAccessDenied},
      {"DeleteMissing",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\nope.txt"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kFileNotFound},
      {"DeleteInMissingFolder",
       [](FileSystem& f) {
         return f.deleteFile(disk("T:\\nodir\\x"),
                             {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kPathNotFound},
      {"DeleteRoot",
       [](FileSystem& f) {
         // The drive root is refused with access denied by deleteFile, createDirectory and
         // removeDirectory alike.
         return f.deleteFile(disk("T:\\"), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
       },
       kAccessDenied},
      // Create a folder
      {"CreateFolder", [](FileSystem& f) { return f.createDirectory(disk("T:\\dir\\New")); }, kOk,
       [](const TempTree& t) { EXPECT_TRUE(t.exists("dir/New")); }},
      {"CreateFolderOtherCase", [](FileSystem& f) { return f.createDirectory(disk("T:\\DIR")); },
       kAlreadyExists},
      {"CreateFolderOverFile", [](FileSystem& f) { return f.createDirectory(disk("T:\\a.TXT")); },
       kAlreadyExists},
      {"CreateFolderInMissing", [](FileSystem& f) { return f.createDirectory(disk("T:\\no\\x")); },
       kPathNotFound},
      {"CreateRoot", [](FileSystem& f) { return f.createDirectory(disk("T:\\")); }, kAccessDenied},
      // Remove a folder
      {"RemoveEmpty", [](FileSystem& f) { return f.removeDirectory(disk("T:\\empty")); }, kOk,
       [](const TempTree& t) { EXPECT_FALSE(t.exists("empty")); }},
      {"RemoveNotEmpty", [](FileSystem& f) { return f.removeDirectory(disk("T:\\dir")); },
       kDirNotEmpty},
      {"RemoveRoot", [](FileSystem& f) { return f.removeDirectory(disk("T:\\")); }, kAccessDenied},
      {"RemoveMissing", [](FileSystem& f) { return f.removeDirectory(disk("T:\\nope")); },
       kFileNotFound},
      {"RemoveInMissing", [](FileSystem& f) { return f.removeDirectory(disk("T:\\no\\pe")); },
       kPathNotFound},
      {"RemoveAFile", [](FileSystem& f) { return f.removeDirectory(disk("T:\\a.txt")); },
       kNotADirectory},
      // A listed file whose name now holds a folder: as if the file were gone
      {"CopyListedFileNowAFolder",
       [](FileSystem& f) {
         // Expect::File says the caller listed a file; a folder under that name means the listed
         // file is gone, so this gives not found rather than the access denied of CopyAFolder.
         return f.copyFile(disk("T:\\dir"), fresh("T:\\b.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::File});
       },
       kFileNotFound},
      {"MoveListedFileNowAFolder",
       [](FileSystem& f) {
         // Same rule for a move: the folder dir is left where it is and the code is not found.
         return f.moveFile(disk("T:\\dir"), fresh("T:\\empty\\dir"), {.source = Expect::File});
       },
       kFileNotFound},
      {"DeleteListedFileNowAFolder",
       [](FileSystem& f) {
         // The empty folder is not deleted, and the code says the listed file is missing.
         return f.deleteFile(disk("T:\\empty"), {.what = Expect::File, .onlyIfCopied = nullptr});
       },
       kFileNotFound},
      {"ResetListedFileNowAFolder",
       [](FileSystem& f) {
         // The folder is set to 0555 first, and the check expects 0555 afterwards, showing the
         // attribute call did not alter a folder it was told was a file. The path comes from the T
         // drive's root in the file system's own drive table.
         chmod((f.drives().find('T')->root + "/empty").c_str(), 0555);
         return f.setFileAttributes(disk("T:\\empty"), kAttrArchive, {.what = Expect::File});
       },
       kFileNotFound, [](const TempTree& t) { EXPECT_EQ(t.mode("empty"), 0555u); }},
      // Attributes and current folder
      {"SetAttributesMissing",
       [](FileSystem& f) {
         return f.setFileAttributes(disk("T:\\nope"), kAttrHidden, {.what = Expect::AnyEntry});
       },
       kFileNotFound},
      {"EnterFolder", [](FileSystem& f) { return f.setCurrentDirectory(disk("T:\\dir")); }, kOk},
      {"EnterTypedFolderInOtherCase",
       [](FileSystem& f) { return f.setCurrentDirectory(typed("T:\\Dir")); }, kOk},
      {"EnterMissing", [](FileSystem& f) { return f.setCurrentDirectory(disk("T:\\nope")); },
       kFileNotFound},
      {"EnterAFile", [](FileSystem& f) { return f.setCurrentDirectory(disk("T:\\a.txt")); },
       kNotADirectory},
      // Drives
      {"NotReadyDrive",
       [](FileSystem& f) {
         // N: is a drive the file system reports as not ready; the copy onto it returns kNotReady
         // and leaves the T tree as it was.
         return f.copyFile(disk("T:\\a.txt"), fresh("N:\\a.txt"),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
       },
       kNotReady},
      {"UnknownLetter", [](FileSystem& f) { return f.createDirectory(disk("Q:\\x")); },
       kPathNotFound},
  };
}

// The fixture is built inside the test body, so each row starts from its own temporary tree.
class Operation : public ::testing::TestWithParam<OpCase> {};

TEST_P(Operation, ReturnsItsCodeAndLeavesTheRest) {
  FsFixture f;
  populate(f.tree);
  const auto before = f.tree.snapshot();
  const OpCase& c = GetParam();
  // The code is checked first, then either the row's own check or the comparison with the snapshot
  // taken before the call.
  EXPECT_EQ(c.op(f.fs), c.code);
  if (c.check) {
    c.check(f.tree);
  } else {
    EXPECT_EQ(f.tree.snapshot(), before);
  }
  // No temporary file is ever left behind.
  for (const auto& [name, _] : f.tree.snapshot()) {
    // Every name in the snapshot is searched for the substring .~fm, and the offending name is
    // printed with the failure.
    EXPECT_EQ(name.find(".~fm"), std::string::npos) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Operation, ::testing::ValuesIn(opCases()));

// Bad input: every call, every kind of bad path; a code, and nothing touched.
struct BadCase {
  const char* name;
  std::string path;
  ErrorCode code;
  // A name only refused when typed: from the disk it is legal.
  bool typedOnly = false;
};

std::vector<BadCase> badCases() {
  // longPath grows by a backslash and 200 letters at a time while its length is at most 4200: T:
  // plus 21 segments of 201 characters gives 4223. Each single name stays at 200, under the 256 of
  // LongName, so only the whole length is too long.
  std::string longPath = "T:";
  while (longPath.size() <= 4200) {
    longPath += "\\" + std::string(200, 'd');
  }
  // Only the rows with forbidden characters are typedOnly; the empty path, unknown and not-ready
  // drives, the network path and the over-long names fail the same way from either origin.
  return {
      {"Empty", "", kPathNotFound},
      {"UnknownLetter", "Q:\\a.txt", kPathNotFound},
      {"NotReady", "N:\\a.txt", kNotReady},
      {"Less", "T:\\a<b", kInvalidName, true},
      {"Greater", "T:\\a>b", kInvalidName, true},
      {"Colon", "T:\\a:b", kInvalidName, true},
      {"Quote", "T:\\a\"b", kInvalidName, true},
      {"Pipe", "T:\\dir\\a|b", kInvalidName, true},
      {"Question", "T:\\a?.txt", kInvalidName, true},
      {"Star", "T:\\*.txt", kInvalidName, true},
      {"Control", std::string("T:\\a\x01") + "b", kInvalidName, true},
      {"NetworkPath", "\\\\server\\share\\a.txt", kInvalidName},
      {"LongName", "T:\\" + std::string(256, 'n'), kFilenameTooLong},
      {"LongPath", longPath, kFilenameTooLong},
  };
}

// Each call, given how its path's names came (calls that never take typed
// names are passed over for names refused only when typed).
using BadCall = std::function<ErrorCode(FileSystem&, const std::string&, Path::Origin)>;
// Builds the path for either origin, so one lambda can run the same call as typed or as from the
// disk.
Path as(Path::Origin origin, const std::string& p) {
  return origin == Path::Origin::Typed ? typed(p) : disk(p);
}
// takesTyped marks calls whose path may be typed; BadInput passes over the others for typedOnly
// rows, since those names are legal from the disk.
struct Call {
  const char* name;
  bool takesTyped;
  BadCall run;
};
// Each public call that takes a path, with the bad path in one argument and known-good values
// elsewhere: a.txt as source and T:\c or T:\m as fresh target.
const Call kCalls[] = {
    {"CopyFrom", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       return f.copyFile(disk(p), fresh("T:\\c"),
                         {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
     }},
    {"CopyTo", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       // CopyTo passes the bad path as a fresh target with Replace and ignores the origin, as
       // every row with takesTyped false does.
       return f.copyFile(disk("T:\\a.txt"), fresh(p),
                         {.ifExists = IfExists::Replace, .source = Expect::AnyEntry});
     }},
    {"MoveFrom", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       return f.moveFile(disk(p), fresh("T:\\m"), {.source = Expect::AnyEntry});
     }},
    {"MoveTo", true,
     [](FileSystem& f, const std::string& p, Path::Origin n) {
       // Only the target of a move can be typed here; the source is always a.txt from the disk.
       return f.moveFile(disk("T:\\a.txt"), as(n, p), {.source = Expect::AnyEntry});
     }},
    {"Delete", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       return f.deleteFile(disk(p), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr});
     }},
    {"CreateDirectory", true,
     [](FileSystem& f, const std::string& p, Path::Origin n) {
       return f.createDirectory(as(n, p));
     }},
    {"RemoveDirectory", false,
     [](FileSystem& f, const std::string& p, Path::Origin) { return f.removeDirectory(disk(p)); }},
    {"SetAttributes", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       return f.setFileAttributes(disk(p), kAttrHidden, {.what = Expect::AnyEntry});
     }},
    {"GetAttributes", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       std::uint32_t a = 0;
       return f.getFileAttributes(disk(p), a);
     }},
    {"Enter", true,
     [](FileSystem& f, const std::string& p, Path::Origin n) {
       return f.setCurrentDirectory(as(n, p));
     }},
    {"List", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       std::vector<FileEntry> out;
       return f.listEntries(disk(p), "*.*", AttrFilter{0, true}, out,
                            FileSystem::Listed::Attributes);
     }},
    {"Read", false,
     [](FileSystem& f, const std::string& p, Path::Origin) {
       std::string bytes;
       // The limit of 1 << 20 bytes is far above any file in the tree, so the limit never decides
       // the outcome.
       return f.readFile(disk(p), bytes, 1 << 20);
     }},
    {"Write", true,
     [](FileSystem& f, const std::string& p, Path::Origin n) {
       std::unique_ptr<FileSystem::Writer> w;
       // Only openWriter runs: its code is the one checked, and any writer it gives is dropped at
       // the end of the lambda without a commit.
       return f.openWriter(as(n, p), w);
     }},
    {"Resolve", true,
     [](FileSystem& f, const std::string& p, Path::Origin n) {
       std::string posix;
       return f.resolve(as(n, p), posix);
     }},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, GivesItsCodeAndTouchesNothing) {
  FsFixture f;
  populate(f.tree);
  const auto before = f.tree.snapshot();
  // The current folder is saved as well: a bad path given to setCurrentDirectory must leave it
  // where it was.
  const std::string cwd = f.fs.currentDirectory();
  const BadCase& c = GetParam();
  for (const Call& call : kCalls) {
    if (c.typedOnly && !call.takesTyped) {
      continue;
    }
    // Typed for typedOnly rows, Disk for all others; the call's name is streamed so a failure says
    // which call returned the wrong code.
    EXPECT_EQ(call.run(f.fs, c.path, c.typedOnly ? Path::Origin::Typed : Path::Origin::Disk),
              c.code)
        << call.name;
  }
  EXPECT_EQ(f.tree.snapshot(), before);
  EXPECT_EQ(f.fs.currentDirectory(), cwd);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, ::testing::ValuesIn(badCases()));

// --- Injected failures -------------------------------------------------------

struct Faults : FsFixture, ::testing::Test {
  Faults() { populate(tree); }
  // Compares the whole tree with an earlier snapshot: after a fault it means the failed call left
  // no partial file and changed nothing.
  void expectClean(const std::map<std::string, std::string>& before) {
    EXPECT_EQ(tree.snapshot(), before);
  }
};

TEST_F(Faults, FailedCopyLeavesNoPartialTarget) {
  // Each fault hits the first write, read or file creation, and the copy must return exactly the
  // injected code.
  const std::tuple<FaultOp, ErrorCode> table[] = {
      {FaultOp::Write, kDiskFull}, {FaultOp::Read, kIoError}, {FaultOp::Create, kAccessDenied}};
  const auto before = tree.snapshot();
  for (const auto& [op, code] : table) {
    // The failure is armed again before each of the two copies, so each copy meets its own fault.
    faults.failNth(op, 1, code);
    EXPECT_EQ(fs.copyFile(disk("T:\\a.txt"), fresh("T:\\copy.txt"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
              code);
    expectClean(before);
    // An overwrite that fails keeps the old target.
    faults.failNth(op, 1, code);
    // Replace onto Other.txt under the same fault: the snapshot check shows Other.txt still holds
    // its old text, not alpha and not a cut copy.
    EXPECT_EQ(fs.copyFile(disk("T:\\a.txt"), fresh("T:\\Other.txt"),
                          {.ifExists = IfExists::Replace, .source = Expect::AnyEntry}),
              code);
    expectClean(before);
  }
}

TEST_F(Faults, TheNthOccurrenceFails) {
  // Each copy makes one new file.
  faults.failNth(FaultOp::Create, 2, kDiskFull);
  EXPECT_EQ(fs.copyFile(disk("T:\\a.txt"), fresh("T:\\one.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(fs.copyFile(disk("T:\\a.txt"), fresh("T:\\two.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kDiskFull);
  EXPECT_EQ(fs.copyFile(disk("T:\\a.txt"), fresh("T:\\three.txt"),
                        {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_FALSE(tree.exists("two.txt"));
  faults.failNth(FaultOp::Delete, 1, kAccessDenied);
  // clear() drops the delete failure armed just before, so the delete that follows succeeds.
  faults.clear();
  EXPECT_EQ(fs.deleteFile(disk("T:\\one.txt"), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
            kOk);
}

TEST_F(Faults, FailedRenameDeleteAndCreate) {
  const auto before = tree.snapshot();
  faults.failNth(FaultOp::Rename, 1, kAccessDenied);
  EXPECT_EQ(fs.moveFile(disk("T:\\a.txt"), fresh("T:\\b.txt"), {.source = Expect::AnyEntry}),
            kAccessDenied);
  // removeDirectory below fails through FaultOp::Delete too, so folder removal counts as a delete
  // for injected faults.
  faults.failNth(FaultOp::Delete, 1, kIoError);
  EXPECT_EQ(fs.deleteFile(disk("T:\\a.txt"), {.what = Expect::AnyEntry, .onlyIfCopied = nullptr}),
            kIoError);
  faults.failNth(FaultOp::Delete, 1, kAccessDenied);
  EXPECT_EQ(fs.removeDirectory(disk("T:\\empty")), kAccessDenied);
  faults.failNth(FaultOp::Create, 1, kDiskFull);
  EXPECT_EQ(fs.createDirectory(disk("T:\\new")), kDiskFull);
  // One snapshot after all four failed calls shows none of them changed the tree.
  expectClean(before);
}

// --- What a copy read, and a delete that spares a changed source --------------

TEST(Stamps, ADeleteSparesASourceChangedSinceItsCopy) {
  FsFixture f;
  f.tree.createDir("out");
  f.tree.createFile("src.txt", "version 1");
  // The copy fills stamp; deleteFile with onlyIfCopied then compares the source as it is now with
  // that record.
  CopyRecord stamp;
  ASSERT_EQ(f.fs.copyFile(disk("T:\\src.txt"), fresh("T:\\out\\a.txt"),
                          {.ifExists = IfExists::Fail, .source = Expect::File}, &stamp),
            kOk);
  // Written again at once, to the same size: within the same tick of the clock.
  f.tree.createFile("src.txt", "version 2");
  // Same size, and a time that may be equal, yet the delete is refused with kSharingViolation, and
  // the new text stays.
  EXPECT_EQ(f.fs.deleteFile(disk("T:\\src.txt"), {.what = Expect::File, .onlyIfCopied = &stamp}),
            kSharingViolation);
  EXPECT_EQ(f.tree.read("src.txt"), "version 2");

  // Another file put in its place, with the same size and time.
  ASSERT_EQ(f.fs.copyFile(disk("T:\\src.txt"), fresh("T:\\out\\b.txt"),
                          {.ifExists = IfExists::Fail, .source = Expect::File}, &stamp),
            kOk);
  f.tree.createFile("other.txt", "version 2");
  struct stat st {};
  stat(f.tree.path("src.txt").c_str(), &st);
  // other.txt gets src.txt's access and modification times through utimensat, then rename puts it
  // at src.txt's name in place of the file that was copied.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, f.tree.path("other.txt").c_str(), times, 0);
  rename(f.tree.path("other.txt").c_str(), f.tree.path("src.txt").c_str());
  // Same content, size and times, but another file at the name: the delete is still refused, so
  // the record tells apart files that agree on all three.
  EXPECT_EQ(f.fs.deleteFile(disk("T:\\src.txt"), {.what = Expect::File, .onlyIfCopied = &stamp}),
            kSharingViolation);
  EXPECT_TRUE(f.tree.exists("src.txt"));

  // Unchanged since its copy: deleted.
  ASSERT_EQ(f.fs.copyFile(disk("T:\\src.txt"), fresh("T:\\out\\c.txt"),
                          {.ifExists = IfExists::Fail, .source = Expect::File}, &stamp),
            kOk);
  // A fresh copy renews the stamp; with nothing changed since, the delete goes through and
  // out/c.txt keeps the text.
  EXPECT_EQ(f.fs.deleteFile(disk("T:\\src.txt"), {.what = Expect::File, .onlyIfCopied = &stamp}),
            kOk);
  EXPECT_FALSE(f.tree.exists("src.txt"));
  EXPECT_EQ(f.tree.read("out/c.txt"), "version 2");
}

// --- Moves across two file systems --------------------------------------------

struct CrossDevice : fmtest::TwoVolumes, ::testing::Test {
  CrossDevice() { populate(tree); }
};

TEST_F(CrossDevice, MoveCopiesCompletelyThenDeletesTheSource) {
  // apart is false when both volumes are one file system; the test is then skipped, since a move
  // there would be a plain rename.
  if (!apart) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }
  struct stat before {};
  stat(tree.path("ro.txt").c_str(), &before);
  // ro.txt goes from the T drive to the S drive: the source must be gone, and the target must keep
  // the text, the 0444 mode and the modification time to the nanosecond.
  ASSERT_EQ(fs.moveFile(disk("T:\\ro.txt"), fresh("S:\\moved.txt"), {.source = Expect::AnyEntry}),
            kOk);
  EXPECT_FALSE(tree.exists("ro.txt"));
  EXPECT_EQ(shm.read("moved.txt"), "read-only");
  EXPECT_EQ(shm.mode("moved.txt"), 0444u);
  struct stat after {};
  stat(shm.path("moved.txt").c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  shm.createFile("Taken.txt", "x");
  // A target taken in another letter case is found on the other drive too, and the move is
  // refused.
  EXPECT_EQ(fs.moveFile(disk("T:\\a.txt"), fresh("S:\\TAKEN.TXT"), {.source = Expect::AnyEntry}),
            kAlreadyExists);
  // A folder move across the two file systems is refused with kNotSameDevice.
  EXPECT_EQ(fs.moveFile(disk("T:\\dir"), fresh("S:\\dir"), {.source = Expect::AnyEntry}),
            kNotSameDevice);
}

TEST_F(CrossDevice, FailedMoveKeepsTheSourceAndLeavesNoTarget) {
  if (!apart) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }
  // Delete joins this table, unlike the same-drive copy table: when the source cannot be removed
  // after the copy, the move must still leave no target.
  const std::tuple<FaultOp, ErrorCode> table[] = {{FaultOp::Write, kDiskFull},
                                                  {FaultOp::Read, kIoError},
                                                  {FaultOp::Create, kAccessDenied},
                                                  {FaultOp::Delete, kAccessDenied}};
  const auto source = tree.snapshot();
  const auto target = shm.snapshot();
  for (const auto& [op, code] : table) {
    faults.failNth(op, 1, code);
    EXPECT_EQ(fs.moveFile(disk("T:\\a.txt"), fresh("S:\\a.txt"), {.source = Expect::AnyEntry}),
              code);
    // Both volumes are compared after each fault: the source stays on T and nothing new is on S.
    EXPECT_EQ(tree.snapshot(), source);
    EXPECT_EQ(shm.snapshot(), target);
  }
}

// --- Reading and safe writing ---------------------------------------------------

struct Writing : FsFixture, ::testing::Test {
  Writing() { populate(tree); }
  // Runs open, write and commit in turn and returns the first code other than success; only commit
  // makes the new text visible, as the abandoned writer below shows.
  ErrorCode save(std::string_view path, std::string_view text,
                 Path::Origin origin = Path::Origin::Disk) {
    std::unique_ptr<FileSystem::Writer> w;
    if (const ErrorCode c = fs.openWriter(as(origin, std::string(path)), w)) {
      return c;
    }
    if (const ErrorCode c = w->write(text)) {
      return c;
    }
    return w->commit();
  }
};

TEST_F(Writing, ReplacesTheTargetKeepingNameModeAndAttributes) {
  tree.createFile("Notes.TXT", "old", 0640);
  tree.setDosAttrib("Notes.TXT", "0x0");
  // A typed notes.txt finds Notes.TXT in another case; the save replaces its text but keeps its
  // spelling, its 0640 mode and its DOS attribute 0x0.
  ASSERT_EQ(save("T:\\notes.txt", "new text", Path::Origin::Typed), kOk);
  EXPECT_EQ(tree.read("Notes.TXT"), "new text");
  EXPECT_FALSE(tree.exists("notes.txt"));
  EXPECT_EQ(tree.mode("Notes.TXT"), 0640u);
  EXPECT_EQ(tree.dosAttrib("Notes.TXT"), "0x0");

  ASSERT_EQ(save("T:\\dir\\fresh.txt", "fresh"), kOk);
  std::uint32_t a = 0;
  // A file the writer creates reads back with kAttrArchive alone.
  ASSERT_EQ(fs.getFileAttributes(disk("T:\\dir\\fresh.txt"), a), kOk);
  EXPECT_EQ(a, kAttrArchive);
}

TEST_F(Writing, RefusesReadOnlyHiddenSystemAndFolders) {
  tree.createFile("h.txt", "h");
  tree.createFile("s.txt", "s");
  // Hidden and system are set through the file system; read-only comes from ro.txt's 0444 mode.
  fs.setFileAttributes(disk("T:\\h.txt"), kAttrHidden, {.what = Expect::AnyEntry});
  fs.setFileAttributes(disk("T:\\s.txt"), kAttrSystem, {.what = Expect::AnyEntry});
  const auto before = tree.snapshot();
  for (const char* p : {"T:\\ro.txt", "T:\\h.txt", "T:\\s.txt", "T:\\dir", "T:\\"}) {
    EXPECT_EQ(save(p, "x"), kAccessDenied) << p;
  }
  // A typed S.TXT reaches s.txt in another case and is refused as a system file too.
  EXPECT_EQ(save("T:\\S.TXT", "x", Path::Origin::Typed), kAccessDenied);
  EXPECT_EQ(save("T:\\nodir\\x.txt", "x"), kPathNotFound);
  EXPECT_EQ(tree.snapshot(), before);
}

TEST_F(Writing, FailedOrAbandonedWritesLeaveTheFormerContent) {
  const auto before = tree.snapshot();
  // A full disk is told as the text-file runtime tells it.
  faults.failNth(FaultOp::Write, 1, kDiskFull);
  EXPECT_EQ(save("T:\\a.txt", "lost"), kRuntimeDiskFull);
  faults.failNth(FaultOp::Rename, 1, kIoError);
  // A failed rename returns the injected code unchanged, unlike the disk full just above.
  EXPECT_EQ(save("T:\\a.txt", "lost"), kIoError);
  faults.failNth(FaultOp::Create, 1, kAccessDenied);
  EXPECT_EQ(save("T:\\a.txt", "lost"), kAccessDenied);
  {
    std::unique_ptr<FileSystem::Writer> w;
    // The writer is dropped without commit at the end of this block; the snapshot after it shows
    // a.txt as before.
    ASSERT_EQ(fs.openWriter(disk("T:\\a.txt"), w), kOk);
    ASSERT_EQ(w->write("abandoned"), kOk);
  }
  EXPECT_EQ(tree.snapshot(), before);
}

TEST_F(Writing, ReadFileWithinItsLimit) {
  std::string bytes;
  EXPECT_EQ(fs.readFile(disk("T:\\dir\\inner.txt"), bytes, 100), kOk);
  EXPECT_EQ(bytes, "inner");
  // a.txt holds five bytes, one over the limit of 4, so the read fails with kIoError.
  EXPECT_EQ(fs.readFile(disk("T:\\a.txt"), bytes, 4), kIoError);
  EXPECT_EQ(fs.readFile(disk("T:\\nope"), bytes, 4), kFileNotFound);
  // A folder cannot be read as a file and gives access denied.
  EXPECT_EQ(fs.readFile(disk("T:\\dir"), bytes, 4), kAccessDenied);
  faults.failNth(FaultOp::Read, 1, kAccessDenied);
  EXPECT_EQ(fs.readFile(disk("T:\\a.txt"), bytes, 100), kAccessDenied);
}

// --- Trace ------------------------------------------------------------------------

TEST(Trace, OneLinePerPublicCall) {
  fmtest::TwoVolumes f;
  populate(f.tree);
  std::vector<std::string> lines;
  // The tracer is set after populate, which writes through the tree, so only the calls below give
  // lines.
  f.fs.setTracer([&](const std::string& line) { lines.push_back(line); });
  std::uint32_t a = 0;
  f.fs.copyFile(disk("T:\\a.txt"), fresh("T:\\b.txt"),
                {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
  f.fs.moveFile(disk("T:\\b.txt"), fresh("S:\\b.txt"),
                {.source = Expect::AnyEntry});  // across volumes: copies inside, traced once
  f.fs.getFileAttributes(disk("T:\\a.txt"), a);
  f.fs.getFileAttributes(disk("T:\\nope"), a);
  f.fs.setFileAttributes(disk("T:\\a.txt"), kAttrHidden | kAttrArchive, {.what = Expect::AnyEntry});
  f.fs.createDirectory(disk("T:\\dir"));
  std::vector<FileEntry> entries;
  f.fs.listEntries(disk("T:\\"), "*.txt", AttrFilter{0, true}, entries,
                   FileSystem::Listed::Attributes);
  // The exact text of each line is compared, one per call in call order, including failed ones
  // such as the missing file and the folder that already exists.
  const std::vector<std::string> expected = {
      "CopyFile T:\\a.txt T:\\b.txt 1 = 0", "MoveFile T:\\b.txt S:\\b.txt = 0",
      "GetFileAttributes T:\\a.txt = 32",   "GetFileAttributes T:\\nope = error 2",
      "SetFileAttributes T:\\a.txt 34 = 0", "CreateDirectory T:\\dir = 183",
      "FindFiles T:\\ *.txt = 0",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
