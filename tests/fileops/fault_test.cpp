// Copy and moves when the file layer fails part of the way through one file:
// no file is lost, none is left half-written, and a file that was not copied
// is never deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/failing_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/window_rig.h"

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
    source_ = std::make_unique<fmtest::TempTree>("fm-fileops");
    destination_ = std::make_unique<fmtest::TempTree>("fm-fileops", base);
    // Large enough that a cut-off copy would show.
    source_->createFile("s/a.txt", std::string(200000, 'a'));
    source_->createFile("s/b.txt", std::string(200000, 'b'));
    platform::DriveTable drives;
    drives.map('C', source_->root());
    drives.map('D', destination_->root());
    rig_ = std::make_unique<fmtest::WindowRig>(std::move(drives),
                                               fmtest::RigPorts{.system = &faults_});
    rig_->dialogs().onShown = [this](const std::string& line) { shown_.push_back(line); };
    rig_->dialogs().onProblem = [](const std::string& problem) { ADD_FAILURE() << problem; };
    ASSERT_EQ(rig_->start("C:\\s"), platform::kOk);
    form_ = &rig_->form();
    rig_->user([this] { form_->drive2.userSelect('d'); });
    ASSERT_EQ(form_->Label2.Caption(), "D:\\");
  }

  void TearDown() override {
    rig_.reset();
    source_.reset();
    destination_.reset();
  }

  void run(const Case& c) {
    using A = vcl::ScriptedDialogs::Answer;
    vcl::TMenuItem* item = &form_->Copierdans1;
    if (c.command == Command::RestrictiveMove) {
      // The basket as the user fills it; the move does not fill it itself.
      rig_->user([this] { form_->Mettretouslesfichiers1.Click(); });
      rig_->dialogs().queue(A::Yes);
      if (c.deleteAsked)
        rig_->dialogs().queue(A::Yes);
      item = &form_->Dplacerdans1;
    } else if (c.command == Command::FullMove) {
      rig_->dialogs().queue(A::Yes);
      item = &form_->Move1;
    }
    for (const Fault& f : c.faults)
      faults_.failNth(f.op, f.nth, f.code);
    rig_->user([item] { item->Click(); });
    faults_.clear();
  }

  std::unique_ptr<fmtest::TempTree> source_, destination_;
  platform::FailingSystem faults_;
  std::unique_ptr<fmtest::WindowRig> rig_;
  TForm1* form_ = nullptr;
  std::vector<std::string> shown_;
};

TEST_P(FileOpsFault, NoFileLostOrHalfWritten) {
  const Case& c = GetParam();
  run(c);
  EXPECT_EQ(rig_->dialogs().queued(), 0u);
  EXPECT_EQ(source_->names("s"), c.sourceAfter);
  EXPECT_EQ(destination_->names(), c.destinationAfter);
  for (const std::string& name : c.sourceAfter)
    EXPECT_EQ(source_->read("s/" + name), std::string(200000, name[0])) << name;
  for (const std::string& name : c.destinationAfter)
    EXPECT_EQ(destination_->read(name), std::string(200000, name[0])) << name;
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
