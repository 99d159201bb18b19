// A live system changes under a call: another program appends, saves,
// removes a copy, swaps a folder for a link, unmounts a volume. Each race is
// made certain by the system-call seam, which lets the other program act
// just before a chosen call of the layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/content.h"
#include "platform/manual_clock.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/named_case.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::PrintTo;
using fmtest::TempTree;
namespace stdfs = std::filesystem;

const CopyRequest kCopy{.ifExists = IfExists::Fail, .source = Expect::File};
const MoveRequest kMove{.source = Expect::File};

void append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Saved as editors save: a new file written beside, renamed over the old one.
void saveAsEditorsDo(const std::string& path, const std::string& bytes) {
  std::ofstream(path + ".new", std::ios::binary) << bytes;
  stdfs::rename(path + ".new", path);
}

std::string entriesBelow(const TempTree& tree) {
  std::string all;
  for (const auto& [name, content] : tree.snapshot()) {
    all += name + "=" + std::to_string(content.size()) + " ";
  }
  return all;
}

// A tmpfs, or another folder (a bind mount), mounted for the test, when the
// process may mount (as root).
class Mount {
 public:
  explicit Mount(const std::string& at, const std::string& bound = {}) : at_(at) {
    mounted_ = bound.empty() ? ::mount("fm-live", at.c_str(), "tmpfs", 0, "size=16m") == 0
                             : ::mount(bound.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~Mount() { unmount(); }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }
  void unmount() {
    if (mounted_) {
      ::umount2(at_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// --- A copy reads the whole file, whatever is written meanwhile --------------

TEST(LiveCopy, ReadsToTheEndOfAFileWrittenMeanwhile) {
  fmtest::FsFixture f;
  f.tree.createFile("log.txt", std::string(1000, 'a'));
  // Written to after the copy opened it, before any byte was copied.
  f.faults.beforeNth(FaultOp::Write, 1,
                     [&] { append(f.tree.path("log.txt"), std::string(300000, 'b')); });
  ASSERT_EQ(f.fs.copyFile(disk("T:\\log.txt"), fresh("T:\\copie.txt"), kCopy), kOk);
  EXPECT_EQ(f.tree.read("copie.txt"), f.tree.read("log.txt"));
}

// A read that would wait is never waited for: the descriptor stays
// non-blocking, and a regular file that answers "try again" (as /proc/kmsg
// does) fails the copy at once with access denied, leaving nothing.
TEST(LiveCopy, AReadThatWouldWaitFailsAtOnce) {
  fmtest::FsFixture f;
  f.tree.createFile("kmsg", "x");
  int fd = -1;
  struct stat st {};
  ASSERT_EQ(openContent(f.tree.path("kmsg"), fd, st), kOk);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);

  const auto before = f.tree.snapshot();
  f.faults.failNthWith(FaultOp::Write, 1, EXDEV);  // as the kernel copy declines such a file
  f.faults.failNthWith(FaultOp::Read, 2, EAGAIN);  // its first read (the open is the first)
  EXPECT_EQ(f.fs.copyFile(disk("T:\\kmsg"), fresh("T:\\copie"), kCopy), kAccessDenied);
  EXPECT_EQ(f.tree.snapshot(), before);
  std::string bytes;
  f.faults.failNthWith(FaultOp::Read, 2, EAGAIN);
  EXPECT_EQ(f.fs.readFile(disk("T:\\kmsg"), bytes, 100), kAccessDenied);
}

// A copy killed at any point leaves nothing under its name: it has none
// until it is complete. `at` is the call before which the process dies.
struct Kill {
  const char* name;
  FaultOp at;
  int nth;
};

class KilledCopy : public ::testing::TestWithParam<Kill> {};

TEST_P(KilledCopy, LeavesNothingUnderItsName) {
  // Forked as it stands, so that the child copies in this very tree.
  GTEST_FLAG_SET(death_test_style, "fast");
  fmtest::FsFixture f;
  f.tree.createFile("grand.bin", std::string(3 << 20, 'g'));
  f.tree.createFile("petit.txt", "petit");
  const auto before = f.tree.snapshot();
  for (const char* name : {"grand.bin", "petit.txt"}) {
    EXPECT_EXIT(
        {
          f.faults.beforeNth(GetParam().at, GetParam().nth, [] { raise(SIGKILL); });
          f.fs.copyFile(disk(std::string("T:\\") + name), fresh("T:\\copie"), kCopy);
          std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "")
        << name;
    EXPECT_EQ(f.tree.snapshot(), before) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, KilledCopy,
                         ::testing::Values(Kill{"BeforeTheContent", FaultOp::Write, 1},
                                           Kill{"BeforeItsAttributes", FaultOp::Metadata, 1},
                                           Kill{"BeforeItTakesItsName", FaultOp::Rename, 1}));

// --- A source goes only while it is what was copied, its copy in place -------

struct AfterTheCopy {
  const char* name;
  // What happens between the copy and the delete step (while the user reads
  // the question): to the source, the copy, or the destination folder.
  std::function<void(const TempTree& source, const std::string& copyFolder)> change;
  bool deleted;  // the source goes
  bool needsMount = false;
};

std::vector<AfterTheCopy> afterTheCopy() {
  return {
      {"Unchanged", [](const TempTree&, const std::string&) {}, true},
      {"CopyRemoved",
       [](const TempTree&, const std::string& out) { stdfs::remove(out + "/a.txt"); }, false},
      {"CopyReplacedBySameSize",
       [](const TempTree&, const std::string& out) {
         saveAsEditorsDo(out + "/a.txt", "version 1");
       },
       false},
      {"DestinationSwapped",
       [](const TempTree&, const std::string& out) {
         stdfs::rename(out, out + ".old");
         stdfs::create_directory(out);
         std::ofstream(out + "/a.txt") << "version 1";
       },
       false},
      {"DestinationUnmounted",
       [](const TempTree&, const std::string& out) { umount2(out.c_str(), MNT_DETACH); }, false,
       true},
      // The same size, written again, its time put back (as cp -p and
      // touch -r do): the change time still moved.
      {"RewrittenTimePutBack",
       [](const TempTree& src, const std::string&) {
         struct stat st {};
         stat(src.path("a.txt").c_str(), &st);
         std::ofstream(src.path("a.txt"), std::ios::binary | std::ios::trunc) << "version 2";
         const timespec times[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, src.path("a.txt").c_str(), times, 0);
       },
       false},
  };
}

void PrintTo(const AfterTheCopy& c, std::ostream* os) {
  *os << c.name;
}

class CopiedSource : public ::testing::TestWithParam<AfterTheCopy> {};

TEST_P(CopiedSource, GoesOnlyWhileStillAsCopiedWithItsCopyInPlace) {
  const AfterTheCopy& c = GetParam();
  fmtest::FsFixture f;
  f.tree.createFile("a.txt", "version 1");
  f.tree.createDir("out");
  std::unique_ptr<Mount> mount;
  if (c.needsMount) {
    mount = std::make_unique<Mount>(f.tree.path("out"));
    if (!mount->mounted()) {
      GTEST_SKIP() << "this process may not mount a volume (not root)";
    }
  }
  std::vector<FileEntry> listed;
  ASSERT_EQ(f.fs.listEntries(disk("T:\\out"), "*.*", AttrFilter{0, true}, listed,
                             FileSystem::Listed::Kinds),
            kOk);
  CopyRecord record;
  ASSERT_EQ(f.fs.copyFile(disk("T:\\a.txt"), fresh("T:\\out\\a.txt"), kCopy, &record), kOk);
  c.change(f.tree, f.tree.path("out"));
  const ErrorCode code =
      f.fs.deleteFile(disk("T:\\a.txt"), {.what = Expect::File, .onlyIfCopied = &record});
  EXPECT_EQ(code, c.deleted ? kOk : kSharingViolation);
  EXPECT_EQ(f.tree.exists("a.txt"), !c.deleted);
}

INSTANTIATE_TEST_SUITE_P(Changes, CopiedSource, ::testing::ValuesIn(afterTheCopy()));

// --- A move across volumes removes only the file it copied, unchanged --------

struct DuringTheMove {
  const char* name;
  FaultOp before;  // the call before which the other program acts
  int nth;
  std::function<void(const std::string& source)> change;
  const char* sourceAfter;  // nullptr: moved
};

void PrintTo(const DuringTheMove& c, std::ostream* os) {
  *os << c.name;
}

const DuringTheMove kDuringTheMove[] = {
    {"Unchanged", FaultOp::Write, 1, [](const std::string&) {}, nullptr},
    // Before the first byte is copied, and once the copy holds everything
    // and is about to be given its attributes.
    {"AppendedDuringTheCopy", FaultOp::Write, 1, [](const std::string& s) { append(s, " bis"); },
     "version 1 bis"},
    {"AppendedOnceCopied", FaultOp::Metadata, 1, [](const std::string& s) { append(s, " bis"); },
     "version 1 bis"},
    {"SavedByAnEditorDuringTheCopy", FaultOp::Write, 1,
     [](const std::string& s) { saveAsEditorsDo(s, "version 2"); }, "version 2"},
    {"SavedByAnEditorOnceCopied", FaultOp::Metadata, 1,
     [](const std::string& s) { saveAsEditorsDo(s, "version 2"); }, "version 2"},
};

class MoveAcross : public ::testing::TestWithParam<DuringTheMove> {
 protected:
  // Moves T:\a.txt to X:\a.txt, X being another volume, with the change.
  void moveTo(fmtest::FsFixture& f, const TempTree& other) {
    const DuringTheMove& c = GetParam();
    f.tree.createFile("a.txt", "version 1");
    f.fs.drives().map('X', other.root());
    f.faults.beforeNth(c.before, c.nth, [&] { c.change(f.tree.path("a.txt")); });
    const ErrorCode code = f.fs.moveFile(disk("T:\\a.txt"), fresh("X:\\a.txt"), kMove);
    if (c.sourceAfter == nullptr) {
      EXPECT_EQ(code, kOk);
      EXPECT_FALSE(f.tree.exists("a.txt"));
      EXPECT_EQ(other.read("a.txt"), "version 1");
    } else {
      EXPECT_EQ(code, kSharingViolation);
      EXPECT_EQ(f.tree.read("a.txt"), c.sourceAfter);
      EXPECT_EQ(other.names(), std::vector<std::string>{}) << entriesBelow(other);
    }
  }
};

TEST_P(MoveAcross, TwoFileSystems) {
  fmtest::TwoVolumes f;
  if (!f.apart) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }
  moveTo(f, f.shm);
}

// Two mounts of one file system (a bind mount): the rename fails as across
// volumes, and the move copies.
TEST_P(MoveAcross, TwoMountsOfOneFileSystem) {
  fmtest::FsFixture f;
  TempTree elsewhere("fm-live-bind");
  TempTree other("fm-live-mount");
  const Mount bound(other.root(), elsewhere.root());
  if (!bound.mounted()) {
    GTEST_SKIP() << "this process may not mount a volume (not root)";
  }
  moveTo(f, other);
}

INSTANTIATE_TEST_SUITE_P(Changes, MoveAcross, ::testing::ValuesIn(kDuringTheMove));

// --- A folder swapped for a link reaches nothing through the link -------------

// The listed folder is swapped for a link to another folder holding the same
// names: a call on a listed name fails as for a vanished folder, and the
// other folder keeps its files.
TEST(SwappedFolder, AfterTheListingFailsAsAVanishedFolder) {
  fmtest::FsFixture f;
  f.tree.createFile("src/a.txt", "a");
  f.tree.createFile("autre/a.txt", "autre a");
  std::vector<FileEntry> listed;
  ASSERT_EQ(f.fs.listEntries(disk("T:\\src"), "*.*", AttrFilter{0, true}, listed,
                             FileSystem::Listed::Kinds),
            kOk);
  stdfs::rename(f.tree.path("src"), f.tree.path("src.vrai"));
  stdfs::create_directory_symlink(f.tree.path("autre"), f.tree.path("src"));
  EXPECT_EQ(
      f.fs.deleteFile(disk("T:\\src\\a.txt"), {.what = Expect::File, .onlyIfCopied = nullptr}),
      kPathNotFound);
  EXPECT_EQ(f.fs.moveFile(disk("T:\\src\\a.txt"), fresh("T:\\b.txt"), kMove), kPathNotFound);
  EXPECT_EQ(f.fs.setFileAttributes(disk("T:\\src\\a.txt"), kAttrArchive, {.what = Expect::File}),
            kPathNotFound);
  EXPECT_EQ(f.tree.read("autre/a.txt"), "autre a");
  EXPECT_EQ(f.tree.read("src.vrai/a.txt"), "a");
  // Listed again, the folder the link leads to is the one shown.
  ASSERT_EQ(f.fs.listEntries(disk("T:\\src"), "*.*", AttrFilter{0, true}, listed,
                             FileSystem::Listed::Kinds),
            kOk);
  EXPECT_EQ(
      f.fs.deleteFile(disk("T:\\src\\a.txt"), {.what = Expect::File, .onlyIfCopied = nullptr}),
      kOk);
}

// Swapped while a command runs: the command goes on in the folder it holds.
TEST(SwappedFolder, DuringACommandTheHeldFolderStays) {
  fmtest::FsFixture f;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    f.tree.createFile(std::string("src/") + name, "src");
    f.tree.createFile(std::string("autre/") + name, "autre");
  }
  f.faults.beforeNth(FaultOp::Delete, 2, [&] {
    stdfs::rename(f.tree.path("src"), f.tree.path("src.vrai"));
    stdfs::create_directory_symlink(f.tree.path("autre"), f.tree.path("src"));
  });
  {
    const FileSystem::HeldFolders held(f.fs);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      EXPECT_EQ(f.fs.deleteFile(disk(std::string("T:\\src\\") + name),
                                {.what = Expect::File, .onlyIfCopied = nullptr}),
                kOk)
          << name;
    }
  }
  EXPECT_EQ(f.tree.names("src.vrai"), std::vector<std::string>{});
  EXPECT_EQ(f.tree.names("autre"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// "Effacer" sets each file's attributes, then deletes it. Right after an
// attributes call that left the file as it was, the delete takes that look
// (one status read a file, as rm makes); after a pause, after any change
// through the layer, or for a copied file checked against its copy, it looks
// again; and what another program put there meanwhile is never removed.
TEST(Live, DeleteRightAfterItsAttributesCallTakesItsLook) {
  struct Case {
    const char* what;
    std::function<void(fmtest::FsFixture&, ManualClock&)> between;
    bool looksAgain;
    bool deleted;
  };
  const Case cases[] = {
      {"right after", [](fmtest::FsFixture&, ManualClock&) {}, false, true},
      {"after a pause",
       [](fmtest::FsFixture&, ManualClock& clock) { clock.advance(std::chrono::milliseconds(2)); },
       true, true},
      {"after a change through the layer",
       [](fmtest::FsFixture& f, ManualClock&) {
         ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\b.txt"), kAttrHidden, {.what = Expect::File}),
                   kOk);
       },
       true, true},
      {"a folder put there by another program",
       [](fmtest::FsFixture& f, ManualClock&) {
         std::filesystem::remove(f.tree.path("a.txt"));
         f.tree.createDir("a.txt");
       },
       false, false},
  };
  for (const Case& c : cases) {
    fmtest::FsFixture f;
    ManualClock clock;
    f.tree.createFile("a.txt", "a");
    f.tree.createFile("b.txt", "b");
    const FileSystem::HeldFolders held(f.fs);
    ASSERT_EQ(f.fs.setFileAttributes(disk("T:\\a.txt"), kAttrArchive, {.what = Expect::File}), kOk);
    c.between(f, clock);
    f.faults.beforeNth(FaultOp::Status, 1, [] {});
    const ErrorCode code =
        f.fs.deleteFile(disk("T:\\a.txt"), {.what = Expect::File, .onlyIfCopied = nullptr});
    EXPECT_EQ(f.faults.pending() == 0, c.looksAgain) << c.what;
    EXPECT_EQ(code == kOk, c.deleted) << c.what;
    EXPECT_EQ(!f.tree.exists("a.txt"), c.deleted) << c.what;
    f.faults.clear();
  }
}

}  // namespace

// --- What a file is, through a move and a copy ---------------------------------

// Another user's file, as root finds it: owned by that user, set-user-ID
// and set-group-ID, an access list, user attributes (the DOS flags among
// them).
void makeUsersFile(const std::string& path) {
  std::ofstream(path) << "programme";
  ASSERT_EQ(chown(path.c_str(), 1000, 1000), 0);
  ASSERT_EQ(chmod(path.c_str(), 06755), 0);
  ASSERT_EQ(std::system(("setfacl -m u:1001:rw '" + path + "'").c_str()), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.note", "à garder", 9, 0), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
}

// What a file is, as far as a move or a copy may keep it.
std::string whatItIs(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  std::string out = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                    std::to_string(st.st_mode & 07777);
  for (const char* name : {"system.posix_acl_access", "user.note", "user.DOSATTRIB"}) {
    char value[256];
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    out += std::string(" ") + name + "=" + (n < 0 ? "-" : std::to_string(n) + "B");
  }
  return out;
}

// As root on another user's files: a move across volumes keeps what `mv`
// keeps; a copy, owned by root, drops set-user-ID and set-group-ID as `cp`
// does, and keeps the DOS flags.
TEST(WhatAFileIs, AMoveKeepsWhatMvKeepsACopyDropsSetIdAsCpDoes) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to own files as another user";
  }
  if (std::system("command -v setfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl (package acl) is not installed";
  }
  fmtest::TwoVolumes f;
  if (!f.apart) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }
  for (const char* name : {"ours", "mv", "copie-ours", "copie-cp"}) {
    makeUsersFile(f.tree.path(name));
  }
  struct stat source {};
  stat(f.tree.path("ours").c_str(), &source);
  ASSERT_EQ(source.st_mode & 06000, 06000u);
  const std::string before = whatItIs(f.tree.path("ours"));

  ASSERT_EQ(f.fs.moveFile(disk("T:\\ours"), fresh("S:\\ours"), kMove), kOk);
  ASSERT_EQ(std::system(("mv '" + f.tree.path("mv") + "' '" + f.shm.path("mv") + "'").c_str()), 0);
  EXPECT_EQ(whatItIs(f.shm.path("ours")), whatItIs(f.shm.path("mv")));
  EXPECT_EQ(whatItIs(f.shm.path("ours")), before);

  ASSERT_EQ(f.fs.copyFile(disk("T:\\copie-ours"), fresh("S:\\copie-ours"), kCopy), kOk);
  ASSERT_EQ(std::system(
                ("cp '" + f.tree.path("copie-cp") + "' '" + f.shm.path("copie-cp") + "'").c_str()),
            0);
  struct stat ours {};
  struct stat cp {};
  stat(f.shm.path("copie-ours").c_str(), &ours);
  stat(f.shm.path("copie-cp").c_str(), &cp);
  EXPECT_EQ(ours.st_uid, cp.st_uid);
  EXPECT_EQ(ours.st_mode & 06000, 0u);
  EXPECT_EQ(ours.st_mode & 06000, cp.st_mode & 06000);
  EXPECT_EQ(ours.st_mode & 0777, source.st_mode & 0777);  // the mode kept, as before
  EXPECT_EQ(f.shm.dosAttrib("copie-ours"), "0x22");
}
