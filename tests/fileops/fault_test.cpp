// Copy and moves when the file layer fails part of the way through one file:
// no file is lost, none is left half-written, and a file that was not copied
// is never deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "components/doubles.h"
#include "platform/failing_system.h"
#include "platform/filesystem.h"
#include "tests/support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using platform::FaultOp;

// A second volume for moves across file systems, when the machine has one.
stdfs::path otherVolume() {
  struct stat tmp {
  }, shm{};
  if (stat(stdfs::temp_directory_path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0) {
    return {};
  }
  return "/dev/shm";
}

std::vector<std::string> names(const stdfs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(folder))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string content(const stdfs::path& file) {
  std::string bytes(stdfs::file_size(file), '\0');
  std::ifstream(file, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

enum class Command { Copy, RestrictiveMove, FullMove };

struct Fault {
  FaultOp op;
  int nth;
  platform::ErrorCode code;
};

struct Case {
  const char* name;
  Command command;
  bool acrossVolumes;
  std::vector<Fault> faults;
  bool deleteAsked;  // the restrictive move reaches its delete step
  std::vector<std::string> sourceAfter;
  std::vector<std::string> destinationAfter;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class FileOpsFault : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    const Case& c = GetParam();
    stdfs::path base = stdfs::temp_directory_path();
    if (c.acrossVolumes) {
      base = otherVolume();
      if (base.empty())
        GTEST_SKIP() << "no second volume on this machine";
    }
    sourceDir_ = std::make_unique<fmtest::TempDir>("fm-fileops");
    destinationDir_ = std::make_unique<fmtest::TempDir>("fm-fileops", base);
    source_ = sourceDir_->path();
    destination_ = destinationDir_->path();
    stdfs::create_directories(source_ / "s");
    // Large enough that a cut-off copy would show.
    std::ofstream(source_ / "s" / "a.txt", std::ios::binary) << std::string(200000, 'a');
    std::ofstream(source_ / "s" / "b.txt", std::ios::binary) << std::string(200000, 'b');
    platform::DriveTable drives;
    drives.map('C', source_.string());
    drives.map('D', destination_.string());
    fs_ = std::make_unique<platform::FileSystem>(std::move(drives), faults_);
    dialogs_.onShown = [this](const std::string& line) { shown_.push_back(line); };
    dialogs_.onProblem = [](const std::string& problem) { ADD_FAILURE() << problem; };
    ASSERT_EQ(fs_->setCurrentDirectory("C:\\s"), platform::kOk);
    form_ = std::make_unique<TForm1>(app_, *fs_, nullptr);
    form_->StartUp();
    app_.Dispatch([this] { form_->drive2.userSelect('d'); });
    ASSERT_EQ(form_->Label2.Caption(), "D:\\");
  }

  void TearDown() override {
    form_.reset();
    fs_.reset();
    std::error_code ec;
    stdfs::current_path("/", ec);
    sourceDir_.reset();
    destinationDir_.reset();
  }

  void run(const Case& c) {
    using A = vcl::ScriptedDialogs::Answer;
    vcl::TMenuItem* item = &form_->Copierdans1;
    if (c.command == Command::RestrictiveMove) {
      // The basket as the user fills it; the move does not fill it itself.
      app_.Dispatch([this] { form_->Mettretouslesfichiers1.Click(); });
      dialogs_.queue(A::Yes);
      if (c.deleteAsked)
        dialogs_.queue(A::Yes);
      item = &form_->Dplacerdans1;
    } else if (c.command == Command::FullMove) {
      dialogs_.queue(A::Yes);
      item = &form_->Move1;
    }
    for (const Fault& f : c.faults)
      faults_.failNth(f.op, f.nth, f.code);
    app_.Dispatch([item] { item->Click(); });
    faults_.clear();
  }

  std::unique_ptr<fmtest::TempDir> sourceDir_, destinationDir_;
  stdfs::path source_, destination_;
  platform::FailingSystem faults_;
  std::unique_ptr<platform::FileSystem> fs_;
  vcl::ScriptedDialogs dialogs_;
  vcl::MemoryClipboard clipboard_;
  vcl::FixedTextWidth width_;
  vcl::NullPictures pictures_;
  vcl::Application app_{dialogs_, clipboard_, width_, pictures_};
  std::unique_ptr<TForm1> form_;
  std::vector<std::string> shown_;
};

TEST_P(FileOpsFault, NoFileLostOrHalfWritten) {
  const Case& c = GetParam();
  run(c);
  EXPECT_EQ(dialogs_.queued(), 0u);
  EXPECT_EQ(names(source_ / "s"), c.sourceAfter);
  EXPECT_EQ(names(destination_), c.destinationAfter);
  for (const std::string& name : c.sourceAfter)
    EXPECT_EQ(content(source_ / "s" / name), std::string(200000, name[0])) << name;
  for (const std::string& name : c.destinationAfter)
    EXPECT_EQ(content(destination_ / name), std::string(200000, name[0])) << name;
  const bool warned =
      std::count(shown_.begin(), shown_.end(),
                 "dialog warning Avertissement | Effacer les fichiers sélectionnés") == 1;
  EXPECT_EQ(warned, c.deleteAsked);
  // Every command ends with both panes read afresh and the basket empty.
  EXPECT_EQ(form_->ListBox1.Count(), 0);
  EXPECT_EQ(form_->file1.Count(), static_cast<int>(c.sourceAfter.size()));
  EXPECT_EQ(form_->file2.Count(), static_cast<int>(c.destinationAfter.size()));
}

using platform::kAccessDenied;
using platform::kDiskFull;

INSTANTIATE_TEST_SUITE_P(
    Faults, FileOpsFault,
    ::testing::Values(Case{"CopyWriteFails",
                           Command::Copy,
                           false,
                           {{FaultOp::Write, 1, kDiskFull}},
                           false,
                           {"a.txt", "b.txt"},
                           {"b.txt"}},
                      Case{"CopyCannotCreate",
                           Command::Copy,
                           false,
                           {{FaultOp::Create, 2, kDiskFull}},
                           false,
                           {"a.txt", "b.txt"},
                           {"a.txt"}},
                      Case{"CopyAcrossWriteFails",
                           Command::Copy,
                           true,
                           {{FaultOp::Write, 2, kDiskFull}},
                           false,
                           {"a.txt", "b.txt"},
                           {"a.txt"}},
                      // An unreadable source is withdrawn before the delete step and stays.
                      Case{"RestrictiveMoveUnreadable",
                           Command::RestrictiveMove,
                           false,
                           {{FaultOp::Read, 1, kAccessDenied}},
                           true,
                           {"a.txt"},
                           {"b.txt"}},
                      Case{"RestrictiveMoveAcrossWriteFails",
                           Command::RestrictiveMove,
                           true,
                           {{FaultOp::Write, 2, kDiskFull}},
                           true,
                           {"b.txt"},
                           {"a.txt"}},
                      // No copy succeeded: no delete step, no question, only the refresh.
                      Case{"RestrictiveMoveNothingCopied",
                           Command::RestrictiveMove,
                           false,
                           {{FaultOp::Write, 1, kDiskFull}, {FaultOp::Write, 2, kDiskFull}},
                           false,
                           {"a.txt", "b.txt"},
                           {}},
                      Case{"FullMoveRenameFails",
                           Command::FullMove,
                           false,
                           {{FaultOp::Rename, 1, kAccessDenied}},
                           false,
                           {"a.txt"},
                           {"b.txt"}},
                      Case{"FullMoveAcrossWriteFails",
                           Command::FullMove,
                           true,
                           {{FaultOp::Write, 1, kDiskFull}},
                           false,
                           {"a.txt"},
                           {"b.txt"}},
                      Case{"FullMoveAcrossSourceKept",
                           Command::FullMove,
                           true,
                           {{FaultOp::Delete, 2, kAccessDenied}},
                           false,
                           {"b.txt"},
                           {"a.txt"}}));

}  // namespace
