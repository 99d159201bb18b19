// What a copy under a new name carries: content, mode, modification time and
// the stored flags, for small files (written in place) and large ones (linked
// in once complete); what a failed one leaves; and the listings around it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/manual_clock.h"
#include "tests/platform/fs_fixture.h"
#include "tests/support/layer_paths.h"

namespace {

using namespace platform;
using fmtest::disk;
using fmtest::fresh;
using fmtest::FsFixture;
using fmtest::typed;

const AttrFilter kAll{kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive, true};

// The attributes the lists show for one name of T:\.
std::uint32_t listed(FileSystem& fs, const std::string& name) {
  std::vector<FileEntry> entries;
  EXPECT_EQ(fs.listEntries(disk("T:\\"), "*.*", kAll, entries, FileSystem::Listed::Attributes),
            kOk);
  for (const auto& e : entries) {
    if (e.name == name) {
      return e.attributes;
    }
  }
  ADD_FAILURE() << name << " not listed";
  return 0;
}

timespec mtimeOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mtim;
}

struct CopyCase {
  const char* label;
  std::size_t bytes;
  mode_t mode;
  const char* blob;  // nullptr: no stored flags
  std::uint32_t attributes;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.label;
}

class Copy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(Copy, CarriesContentModeTimeAndFlagsOrFailsLeavingNothing) {
  const CopyCase& c = GetParam();
  FsFixture f;
  std::string bytes(c.bytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7 + i / 4096);
  }
  f.tree.createFile("src.bin", bytes, 0644);
  if (c.blob != nullptr) {
    f.tree.setDosAttrib("src.bin", c.blob);
  }
  chmod(f.tree.path("src.bin").c_str(), c.mode);
  const timespec old[2] = {{1000000000, 123456789}, {1000000000, 987654321}};
  utimensat(AT_FDCWD, f.tree.path("src.bin").c_str(), old, 0);
  // Listed first, as the source pane would, and again once its ctime is settled.
  platform::ManualClock clock;
  EXPECT_EQ(listed(f.fs, "src.bin"), c.attributes);
  clock.advance(fmtest::kPastTheCaches);
  EXPECT_EQ(listed(f.fs, "src.bin"), c.attributes);

  const auto before = f.tree.snapshot();
  // An empty file has no data to write: its creation fails instead.
  f.faults.failNth(c.bytes > 0 ? FaultOp::Write : FaultOp::Create, 1, kDiskFull);
  EXPECT_EQ(f.fs.copyFile(disk("T:\\src.bin"), fresh("T:\\Copy.bin"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kDiskFull);
  EXPECT_EQ(f.tree.snapshot(), before);

  ASSERT_EQ(f.fs.copyFile(disk("T:\\src.bin"), fresh("T:\\Copy.bin"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(f.tree.read("Copy.bin"), bytes);
  EXPECT_EQ(f.tree.mode("Copy.bin"), c.mode);
  const timespec kept = mtimeOf(f.tree.path("Copy.bin"));
  EXPECT_EQ(kept.tv_sec, old[1].tv_sec);
  EXPECT_EQ(kept.tv_nsec, old[1].tv_nsec);
  EXPECT_EQ(f.tree.dosAttrib("Copy.bin"), c.blob != nullptr ? c.blob : "<none>");
  EXPECT_EQ(listed(f.fs, "Copy.bin"), c.attributes);
  // The name is taken now, in any letter case.
  EXPECT_EQ(f.fs.copyFile(disk("T:\\src.bin"), fresh("T:\\COPY.BIN"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kFileExists);
  EXPECT_EQ(f.tree.read("Copy.bin"), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Copy,
    ::testing::Values(
        CopyCase{"SmallPlain", 4096, 0644, nullptr, kAttrArchive},
        CopyCase{"EmptyFile", 0, 0644, nullptr, kAttrArchive},
        CopyCase{"SmallReadOnlyHidden", 100, 0444, "0x2", kAttrReadOnly | kAttrHidden},
        CopyCase{"SmallModeBeyondTheMask", 10, 0777, "0x24", kAttrSystem | kAttrArchive},
        CopyCase{"LargeReadOnlySystem", (3u << 20) / 2, 0444, "0x4", kAttrReadOnly | kAttrSystem},
        CopyCase{"LargePlain", (3u << 20) / 2, 0600, nullptr, kAttrArchive}));

TEST(CopyFlags, ChangesBehindTheLayerReachTheCopyAndTheListing) {
  FsFixture f;
  platform::ManualClock clock;
  f.tree.createFile("a.txt", "a");
  clock.advance(fmtest::kPastTheCaches);
  ASSERT_EQ(listed(f.fs, "a.txt"), kAttrArchive);  // known to have no stored flags
  // Flags given after that listing still go with the copy.
  fmtest::pastTheFileTick(f.tree.path("a.txt"));
  f.tree.setDosAttrib("a.txt", "0x2");
  ASSERT_EQ(f.fs.copyFile(disk("T:\\a.txt"), fresh("T:\\b.txt"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  EXPECT_EQ(f.tree.dosAttrib("b.txt"), "0x2");
  EXPECT_EQ(listed(f.fs, "b.txt"), kAttrHidden);
  // And flags given to the copy afterwards show at the next listing.
  fmtest::pastTheFileTick(f.tree.path("b.txt"));
  f.tree.setDosAttrib("b.txt", "0x4");
  EXPECT_EQ(listed(f.fs, "b.txt"), kAttrSystem);
}

// A new name is refused in any letter case, whether the folder was read for
// it or is known from a read before: by the copy and by the move alike.
struct NewNameCase {
  const char* label;
  bool move;
  ErrorCode taken;
};

void PrintTo(const NewNameCase& c, std::ostream* os) {
  *os << c.label;
}

class NewNames : public ::testing::TestWithParam<NewNameCase> {};

TEST_P(NewNames, TakenInAnyCaseOnceTheFolderIsKnown) {
  FsFixture f;
  platform::ManualClock clock;
  f.tree.createFile("a.txt", "a");
  f.tree.createDir("to");
  clock.advance(fmtest::kPastTheCaches);
  // Each move takes a source of its own, made beside the first.
  int sources = 0;
  const auto place = [&](const std::string& name) {
    const std::string target = "T:\\to\\" + name;
    if (!GetParam().move) {
      return f.fs.copyFile(disk("T:\\a.txt"), fresh(target),
                           {.ifExists = IfExists::Fail, .source = Expect::AnyEntry});
    }
    const std::string source = "m" + std::to_string(++sources) + ".txt";
    f.tree.createFile(source, "a");
    return f.fs.moveFile(disk("T:\\" + source), fresh(target), {.source = Expect::AnyEntry});
  };
  // The first placing reads the folder; later names are looked up in what it learned.
  ASSERT_EQ(place("First.txt"), kOk);
  ASSERT_EQ(place("second.txt"), kOk);
  const ErrorCode taken = GetParam().taken;
  // Names made by another program: one long before the next placing, one
  // right after the layer's last placing there, which it must see all the
  // same once its own status of the folder has aged (a millisecond).
  enum class Behind { None, Early, Soon };
  const std::tuple<const char*, ErrorCode, Behind> table[] = {
      {"FIRST.TXT", taken, Behind::None},   {"Second.Txt", taken, Behind::None},
      {"third.txt", kOk, Behind::None},     {"THIRD.txt", taken, Behind::None},
      {"behind.txt", taken, Behind::Early}, {"Fourth.txt", kOk, Behind::None},
      {"fourth.TXT", taken, Behind::None},  {"SOON.txt", taken, Behind::Soon},
  };
  for (const auto& [name, code, behind] : table) {
    if (behind == Behind::Early) {
      fmtest::pastTheFileTick(f.tree.path("to"));
      f.tree.createFile("to/Behind.TXT", "behind");
      clock.advance(fmtest::kPastTheCaches);
    } else if (behind == Behind::Soon) {
      fmtest::pastTheFileTick(f.tree.path("to"));
      f.tree.createFile("to/soon.txt", "soon");
      clock.advance(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(place(name), code) << name;
  }
  EXPECT_EQ(f.tree.read("to/soon.txt"), "soon");
  EXPECT_EQ(f.tree.read("to/Behind.TXT"), "behind");
  EXPECT_EQ(f.tree.read("to/third.txt"), "a");
  EXPECT_EQ(f.fs.folderScans(), 3u);
}

INSTANTIATE_TEST_SUITE_P(CopyAndMove, NewNames,
                         ::testing::Values(NewNameCase{"copy", false, kFileExists},
                                           NewNameCase{"move", true, kAlreadyExists}),
                         [](const ::testing::TestParamInfo<NewNameCase>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace

namespace {

struct SparseCase {
  const char* label;
  off_t size;
  std::vector<off_t> data;  // 4 KiB of bytes written at each offset, holes elsewhere
};

void PrintTo(const SparseCase& c, std::ostream* os) {
  *os << c.label;
}

std::string readAt(const std::string& path, off_t at, std::size_t n) {
  std::string out(n, '\0');
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = pread(fd, out.data(), n, at);
  close(fd);
  out.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return out;
}

class Sparse : public ::testing::TestWithParam<SparseCase> {};

// A sparse source gives a copy of the same length and bytes that allocates
// no more than the source: its holes stay holes.
TEST_P(Sparse, HolesStayHoles) {
  const SparseCase& c = GetParam();
  FsFixture f;
  const std::string src = f.tree.path("sparse.bin");
  const int fd = open(src.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (off_t at : c.data) {
    const std::string block(4096, static_cast<char>('a' + at % 26));
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), at), 4096);
  }
  ASSERT_EQ(ftruncate(fd, c.size), 0);
  close(fd);
  struct stat srcSt {};
  ASSERT_EQ(stat(src.c_str(), &srcSt), 0);
  if (srcSt.st_blocks * 512 >= c.size) {
    GTEST_SKIP() << "this file system keeps no holes";
  }

  ASSERT_EQ(f.fs.copyFile(disk("T:\\sparse.bin"), fresh("T:\\copy.bin"),
                          {.ifExists = IfExists::Fail, .source = Expect::AnyEntry}),
            kOk);
  const std::string copy = f.tree.path("copy.bin");
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, c.size);
  EXPECT_LE(st.st_blocks, srcSt.st_blocks + 8);  // a few blocks of slack for the file system
  for (off_t at : c.data) {
    EXPECT_EQ(readAt(copy, at, 4096), readAt(src, at, 4096)) << "data at " << at;
  }
  EXPECT_EQ(readAt(copy, c.size - 16, 16), readAt(src, c.size - 16, 16));
  EXPECT_EQ(readAt(copy, c.size / 2 + 8192, 16), std::string(16, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Sparse,
    ::testing::Values(
        SparseCase{"Large512MiBTrailingHole", off_t{512} << 20, {0, off_t{256} << 20}},
        SparseCase{"LargeDataAtTheEnd", off_t{64} << 20, {(off_t{64} << 20) - 4096}},
        SparseCase{"LargeAllHole", off_t{64} << 20, {}},
        SparseCase{"SmallLeadingHole", off_t{768} << 10, {off_t{400} << 10}}));

}  // namespace
