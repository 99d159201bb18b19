// Pipes, sockets and devices in a folder: listed, deleted, moved on their
// volume and given attributes as entries, never opened for their content.
// Each call runs in a child under a time bound, which a call that waits on a
// pipe or copies a device without end cannot pass.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>

#include "tests/platform/fs_fixture.h"
#include "tests/support/child_within.h"
#include "tests/support/layer_paths.h"
#include "tests/support/named_case.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::TempTree;
using fmtest::typed;

// The three kinds of entry that every row in kRows is run against; cases() pairs each kind with
// each row.
enum class Special { Pipe, Socket, Device };

// Gives the kind's part of a case's printed name, so kind Socket with row Delete prints as
// SocketDelete.
const char* nameOf(Special kind) {
  static constexpr std::pair<Special, const char*> names[] = {
      {Special::Pipe, "Pipe"}, {Special::Socket, "Socket"}, {Special::Device, "Device"}};
  return fmtest::nameIn(names, kind);
}

// Makes the entry at `posix`; the reason when it cannot be made here.
std::string makeSpecial(Special kind, const std::string& posix) {
  // An empty result means the entry was made; any other text is the reason later passed to
  // GTEST_SKIP.
  switch (kind) {
    case Special::Pipe:
      return mkfifo(posix.c_str(), 0644) == 0 ? "" : std::strerror(errno);
    case Special::Socket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // sun_path must hold the path and its terminating NUL, because size() + 1 bytes are copied
      // below. A path whose size already equals the array's size does not fit.
      if (posix.size() >= sizeof addr.sun_path) {
        return "the temporary folder's path is too long for a socket";
      }
      std::memcpy(addr.sun_path, posix.c_str(), posix.size() + 1);
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      // Binding a Unix stream socket creates its entry in the folder. Closing the descriptor
      // afterwards leaves that entry in place, which is all the rows need.
      const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
      close(fd);
      return bound ? "" : std::strerror(errno);
    }
    case Special::Device:
      // A twin of /dev/zero: a copy of it would never end.
      return mknod(posix.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0
                 ? ""
                 : std::string("making a device node needs root: ") + std::strerror(errno);
  }
  // Every case above returns, so this runs only for a value outside the three enumerators.
  return "unknown kind";
}

// Every name below `root`, without opening anything.
std::vector<std::string> namesBelow(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out.push_back(e.path().string().substr(root.size() + 1));
  }
  // Sorted so the list compares equal to the sorted expected list, whatever order the folder
  // yields.
  std::sort(out.begin(), out.end());
  return out;
}

mode_t typeOf(const std::string& posix) {
  struct stat st {};
  // Keeps only the S_IFMT bits, such as S_IFIFO for a pipe. It gives 0 when nothing is at the
  // path, which never equals a real type.
  return lstat(posix.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// One operation on the special entry, with its expected code and where the entry must be
// afterwards.
struct Row {
  const char* name;
  // Runs in the child started by inChildWithin, so the parent sees its effects only on disk.
  std::function<ErrorCode(FileSystem&)> call;
  ErrorCode code;
  const char* entryAfter;  // where the special entry is afterwards (nullptr: gone)
};

// The special entry is T:\special.txt, beside a folder dir; S: is another volume.
const Row kRows[] = {
    {"Copy",
     [](FileSystem& f) {
       return f.copyFile(disk("T:\\special.txt"), fresh("T:\\copie.txt"),
                         {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
     },
     kAccessDenied, "special.txt"},
    {"CopyAsListed",
     [](FileSystem& f) {
       // Expect::File: the Listed row shows the entry passing as a file with kAttrArchive, yet
       // copying it into dir is still refused.
       return f.copyFile(disk("T:\\special.txt"), fresh("T:\\dir\\special.txt"),
                         {.ifExists = IfExists::Fail, .source = Expect::File});
     },
     kAccessDenied, "special.txt"},
    {"Read",
     [](FileSystem& f) {
       std::string bytes;
       // 1 << 20 is 1048576 bytes. The call must return kAccessDenied well inside the 5 s bound,
       // whatever the kind.
       return f.readFile(disk("T:\\special.txt"), bytes, 1 << 20);
     },
     kAccessDenied, "special.txt"},
    {"MoveAcrossVolumes",
     [](FileSystem& f) {
       // S: is another file system, and the case is skipped when it is not. A move there is
       // refused, and the entry stays on T:.
       return f.moveFile(disk("T:\\special.txt"), fresh("S:\\special.txt"),
                         {.source = Expect::File});
     },
     kAccessDenied, "special.txt"},
    {"MoveOnItsVolume",
     [](FileSystem& f) {
       // On its own volume the move succeeds, and the entry at dir/moved.txt must keep its type.
       return f.moveFile(disk("T:\\special.txt"), fresh("T:\\dir\\moved.txt"),
                         {.source = Expect::File});
     },
     kOk, "dir/moved.txt"},
    {"Delete",
     [](FileSystem& f) {
       return f.deleteFile(disk("T:\\special.txt"),
                           {.what = Expect::File, .onlyIfCopied = nullptr});
     },
     kOk, nullptr},
    {"FullDeleteOfAReadOnlyOne",
     [](FileSystem& f) {
       // Builds the entry's POSIX path from T:'s mapped root, so that its mode can be changed
       // outside the layer.
       const std::string posix = f.drives().find('T')->root + "/special.txt";
       chmod(posix.c_str(), 0444);
       std::uint32_t attrs = 0;
       // With every write bit dropped by 0444, the layer must report exactly read-only plus
       // archive; any other value ends the row with kIoError.
       if (f.getFileAttributes(disk("T:\\special.txt"), attrs) != kOk ||
           attrs != (kAttrReadOnly | kAttrArchive)) {
         return kIoError;
       }
       // Setting only kAttrArchive clears read-only before the delete. Any code other than kOk
       // ends the row with that code.
       if (const ErrorCode code =
               f.setFileAttributes(disk("T:\\special.txt"), kAttrArchive, {.what = Expect::File})) {
         return code;
       }
       return f.deleteFile(disk("T:\\special.txt"),
                           {.what = Expect::File, .onlyIfCopied = nullptr});
     },
     kOk, nullptr},
    {"Listed",
     [](FileSystem& f) {
       std::vector<FileEntry> out;
       // Only special.txt may come back, with exactly kAttrArchive; the folder dir does not match
       // *.txt.
       const ErrorCode code = f.listEntries(disk("T:\\"), "*.txt", AttrFilter{kAttrArchive, true},
                                            out, FileSystem::Listed::Attributes);
       return code == kOk && out.size() == 1 && out[0].name == "special.txt" &&
                      out[0].attributes == kAttrArchive
                  ? kOk
                  : kIoError;
     },
     kOk, "special.txt"},
};

// kRows has static storage, so the row pointer stays valid for as long as the cases exist.
struct Case {
  Special kind;
  const Row* row;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << nameOf(c.kind) << c.row->name;
}

// Three kinds times eight rows makes 24 cases, with the kind varying slowest.
std::vector<Case> cases() {
  std::vector<Case> out;
  for (Special kind : {Special::Pipe, Special::Socket, Special::Device}) {
    for (const Row& row : kRows) {
      out.push_back({kind, &row});
    }
  }
  return out;
}

class SpecialFile : public ::testing::TestWithParam<Case> {};

TEST_P(SpecialFile, NeverOpenedNeverWaitedOn) {
  const Case& c = GetParam();
  fmtest::TwoVolumes f;
  f.tree.createDir("dir");
  const std::string special = f.tree.path("special.txt");
  if (const std::string why = makeSpecial(c.kind, special); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // Recorded before the call, so the entry can be shown to still be the same kind afterwards.
  const mode_t type = typeOf(special);
  struct stat here {
  }, there{};
  stat(f.tree.root().c_str(), &here);
  stat(f.shm.root().c_str(), &there);
  // When both roots share st_dev, a move between them would not cross file systems, so that row
  // has nothing to check.
  if (std::string_view(c.row->name) == "MoveAcrossVolumes" && here.st_dev == there.st_dev) {
    GTEST_SKIP() << "the temporary folder and /dev/shm are one file system here";
  }

  // An empty result means the 5-second bound passed, for example a call left waiting on the pipe.
  const auto code = fmtest::inChildWithin(std::chrono::seconds(5),
                                          [&] { return static_cast<int>(c.row->call(f.fs)); });
  ASSERT_TRUE(code.has_value()) << "the call did not end within 5 s";
  EXPECT_EQ(*code, static_cast<int>(c.row->code));

  // The entry is where the call leaves it, still what it was; no copy of it anywhere.
  std::vector<std::string> expected{"dir"};
  // nullptr means the entry must be gone, leaving only dir.
  if (c.row->entryAfter != nullptr) {
    EXPECT_EQ(typeOf(f.tree.path(c.row->entryAfter)), type);
    expected.emplace_back(c.row->entryAfter);
  }
  // Gives, for example, {"dir", "dir/moved.txt"}, in the same order that namesBelow sorts into.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesBelow(f.tree.root()), expected);
  // No copy of the entry may reach the other volume, not even from a refused cross-volume move.
  EXPECT_TRUE(namesBelow(f.shm.root()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialFile, ::testing::ValuesIn(cases()));

}  // namespace
