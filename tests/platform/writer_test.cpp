// The save's writer on real files: whatever the file is (a symbolic link, one
// of several hard links, another user's, carrying extended attributes and an
// access list), a save changes its content and nothing else; a failed or
// abandoned save, by either way of writing, leaves it as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::TempTree;
using fmtest::typed;

// What a save must keep of a file, read through its name.
struct Identity {
  bool link = false;
  nlink_t links = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  std::map<std::string, std::string> attributes;
  bool operator==(const Identity&) const = default;
};

void PrintTo(const Identity& i, std::ostream* os) {
  *os << (i.link ? "link " : "") << i.links << " links, " << i.uid << ":" << i.gid << " "
      << std::oct << i.mode << std::dec;
  for (const auto& [name, value] : i.attributes)
    *os << ", " << name << "(" << value.size() << ")";
}

Identity identityOf(const std::string& path) {
  Identity id;
  struct stat st {};
  lstat(path.c_str(), &st);
  id.link = S_ISLNK(st.st_mode);
  stat(path.c_str(), &st);
  id.links = st.st_nlink;
  id.uid = st.st_uid;
  id.gid = st.st_gid;
  id.mode = st.st_mode & 07777;
  char names[4096];
  const ssize_t n = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t pos = 0; pos < n;) {
    const std::string name(names + pos);
    pos += static_cast<ssize_t>(name.size()) + 1;
    char value[4096];
    const ssize_t m = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    id.attributes[name] = std::string(value, static_cast<std::size_t>(m < 0 ? 0 : m));
  }
  return id;
}

bool run(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// A file named f.txt in the tree's root, in one of the forms a save meets.
struct FileKind {
  const char* name;
  bool needsRoot;
  std::function<bool(const TempTree&)> make;  // false: the system cannot make it here
  std::vector<const char*> otherNames;        // names that must read the new content too
};

void PrintTo(const FileKind& k, std::ostream* os) {
  *os << k.name;
}

std::vector<FileKind> fileKinds() {
  return {
      {"Plain",
       false,
       [](const TempTree& t) {
         t.createFile("f.txt", "ancien\r\n", 0640);
         t.setDosAttrib("f.txt", "0x20");
         return true;
       },
       {}},
      {"SymbolicLink",
       false,
       [](const TempTree& t) {
         t.createDir("real");
         t.createFile("real/target.txt", "ancien\r\n", 0600);
         return symlink("real/target.txt", t.path("f.txt").c_str()) == 0;
       },
       {"real/target.txt"}},
      {"HardLink",
       false,
       [](const TempTree& t) {
         t.createFile("other.txt", "ancien\r\n");
         return link(t.path("other.txt").c_str(), t.path("f.txt").c_str()) == 0;
       },
       {"other.txt"}},
      {"AnotherUsersFile",
       true,
       [](const TempTree& t) {
         t.createFile("f.txt", "ancien\r\n", 0664);
         return chown(t.path("f.txt").c_str(), 65534, 65534) == 0;
       },
       {}},
      {"UserAttributeAndAccessList",
       false,
       [](const TempTree& t) {
         t.createFile("f.txt", "ancien\r\n", 0640);
         return setxattr(t.path("f.txt").c_str(), "user.tag", "valeur", 6, 0) == 0 &&
                run("setfacl -m u:nobody:rw,g:nogroup:r " + t.path("f.txt"));
       },
       {}},
      // A file without an access list, in a folder whose default list new
      // files inherit: the new content must not bring one.
      {"FolderWithDefaultAccessList",
       false,
       [](const TempTree& t) {
         t.createFile("f.txt", "ancien\r\n", 0644);
         return run("setfacl -d -m u:nobody:rwx " + t.root()) &&
                run("setfacl -b " + t.path("f.txt"));
       },
       {}},
  };
}

struct SaveKeepsTheFile : FsFixture, testing::TestWithParam<FileKind> {
  void SetUp() override {
    if (GetParam().needsRoot && geteuid() != 0)
      GTEST_SKIP() << "changing a file's owner needs root";
    if (!GetParam().make(tree))
      GTEST_SKIP() << "this file system cannot make a " << GetParam().name;
  }
  // `opened` runs once the writer is open: a save in place has copied the
  // former content aside by then.
  ErrorCode save(std::string_view text, std::function<void()> beforeCommit = nullptr,
                 std::function<void()> opened = nullptr) {
    std::unique_ptr<FileSystem::Writer> w;
    if (const ErrorCode c = fs.openWriter(typed("T:\\F.TXT"), w))
      return c;
    if (opened)
      opened();
    for (const std::string_view line :
         {text.substr(0, text.size() / 2), text.substr(text.size() / 2)}) {
      if (const ErrorCode c = w->write(line))
        return c;
    }
    if (beforeCommit)
      beforeCommit();
    return w->commit();
  }
};

// Also where the folder refuses a new file while the file itself is writable
// (no write permission on the folder, which root, running the tests, never
// meets): the save then writes in place.
TEST_P(SaveKeepsTheFile, ChangesTheContentOnly) {
  for (const std::string text : {"nouveau\r\ntexte\r\n", "dossier fermé\r\n"}) {
    SCOPED_TRACE(text);
    const bool refused = text != "nouveau\r\ntexte\r\n";
    if (refused)
      faults.failNthWith(FaultOp::Create, 1, EACCES);
    const Identity before = identityOf(tree.path("f.txt"));
    const auto names = tree.snapshot();
    struct stat was {};
    stat(tree.path("f.txt").c_str(), &was);
    ASSERT_EQ(save(text), kOk);
    struct stat now {};
    stat(tree.path("f.txt").c_str(), &now);
    if (refused) {
      EXPECT_EQ(now.st_ino, was.st_ino) << "written in place";
    }
    EXPECT_EQ(identityOf(tree.path("f.txt")), before);
    EXPECT_EQ(tree.read("f.txt"), text);
    for (const char* other : GetParam().otherNames)
      EXPECT_EQ(tree.read(other), text) << other;
    // Nothing left beside it.
    std::vector<std::string> namesBefore;
    std::vector<std::string> namesAfter;
    for (const auto& [name, entry] : names)
      namesBefore.push_back(name);
    for (const auto& [name, entry] : tree.snapshot())
      namesAfter.push_back(name);
    EXPECT_EQ(namesAfter, namesBefore);
  }
}

// Every way a save can fail, by both ways of writing (beside and renamed,
// or in place with the former content kept aside): nothing changes.
TEST_P(SaveKeepsTheFile, FailedSavesLeaveItAsItWas) {
  const auto tree0 = tree.snapshot();
  const Identity id0 = identityOf(tree.path("f.txt"));
  const std::tuple<FaultOp, int, ErrorCode> table[] = {{FaultOp::Create, 1, kTooManyOpenFiles},
                                                       {FaultOp::Write, 1, kRuntimeDiskFull},
                                                       {FaultOp::Write, 2, kIoError},
                                                       {FaultOp::Rename, 1, kAccessDenied}};
  for (const auto& [op, nth, code] : table) {
    // Writes are counted from the new content's first.
    const auto fail = [&, op = op, nth = nth, code = code] { faults.failNth(op, nth, code); };
    if (op == FaultOp::Create)
      fail();
    EXPECT_EQ(save("nouveau contenu plus long que l'ancien\r\n", nullptr,
                   op == FaultOp::Create ? std::function<void()>() : fail),
              code);
    EXPECT_EQ(tree.snapshot(), tree0) << static_cast<int>(op) << " " << nth;
    EXPECT_EQ(identityOf(tree.path("f.txt")), id0);
  }
  {
    std::unique_ptr<FileSystem::Writer> abandoned;
    ASSERT_EQ(fs.openWriter(disk("T:\\f.txt"), abandoned), kOk);
    ASSERT_EQ(abandoned->write("abandonné"), kOk);
  }
  EXPECT_EQ(tree.snapshot(), tree0);
  EXPECT_EQ(identityOf(tree.path("f.txt")), id0);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKeepsTheFile, testing::ValuesIn(fileKinds()),
                         [](const testing::TestParamInfo<FileKind>& p) {
                           return std::string(p.param.name);
                         });

// A save through a link that names no file yet creates the file it names.
TEST(SaveThroughLink, DanglingLinkCreatesItsTarget) {
  FsFixture f;
  f.tree.createDir("real");
  ASSERT_EQ(symlink("real/new.txt", f.tree.path("lien.txt").c_str()), 0);
  std::unique_ptr<FileSystem::Writer> w;
  ASSERT_EQ(f.fs.openWriter(disk("T:\\lien.txt"), w), kOk);
  ASSERT_EQ(w->write("neuf"), kOk);
  ASSERT_EQ(w->commit(), kOk);
  EXPECT_EQ(identityOf(f.tree.path("lien.txt")).link, true);
  EXPECT_EQ(f.tree.read("real/new.txt"), "neuf");
}

}  // namespace
