// Copy, moves and the full delete when the file layer fails part of the way
// through one file: no file is lost, none is left half-written, and a file
// that was not copied is never deleted. A table of chosen faults, then every
// call of each kind failing in turn.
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

enum class Command { Copy, RestrictiveMove, FullMove, FullDelete };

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

// The window over a source folder C:\s holding a.txt and b.txt, and an empty
// destination D:\ (on another volume when asked), its commands run with
// faults.
class FaultRig {
 protected:
  // False when the machine has no second volume.
  bool prepare(bool acrossVolumes) {
    rig_.reset();
    shown_.clear();
    faults_.clear();
    stdfs::path base = stdfs::temp_directory_path();
    if (acrossVolumes) {
      base = otherVolume();
      if (base.empty())
        return false;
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
    EXPECT_EQ(rig_->start("C:\\s"), platform::kOk);
    form_ = &rig_->form();
    rig_->user([this] { form_->drive2.userSelect('d'); });
    EXPECT_EQ(form_->Label2.Caption(), "D:\\");
    return true;
  }

  ~FaultRig() {
    rig_.reset();
    source_.reset();
    destination_.reset();
  }

  // Runs `command`, answering Yes to its questions (`deleteAsked`: the
  // restrictive move's delete step is expected to ask too).
  void run(Command command, bool deleteAsked) {
    using A = vcl::ScriptedDialogs::Answer;
    vcl::TMenuItem* item = &form_->Copierdans1;
    if (command == Command::RestrictiveMove) {
      // The basket as the user fills it; the move does not fill it itself.
      rig_->user([this] { form_->Mettretouslesfichiers1.Click(); });
      rig_->dialogs().queue(A::Yes);
      if (deleteAsked)
        rig_->dialogs().queue(A::Yes);
      item = &form_->Dplacerdans1;
    } else if (command == Command::FullMove) {
      rig_->dialogs().queue(A::Yes);
      item = &form_->Move1;
    } else if (command == Command::FullDelete) {
      rig_->dialogs().queue(A::Yes);
      item = &form_->x1;
    }
    rig_->user([item] { item->Click(); });
  }

  std::unique_ptr<fmtest::TempTree> source_, destination_;
  platform::FailingSystem faults_;
  std::unique_ptr<fmtest::WindowRig> rig_;
  TForm1* form_ = nullptr;
  std::vector<std::string> shown_;
};

class FileOpsFault : public FaultRig, public ::testing::TestWithParam<Case> {};

TEST_P(FileOpsFault, NoFileLostOrHalfWritten) {
  const Case& c = GetParam();
  if (!prepare(c.acrossVolumes))
    GTEST_SKIP() << "no second volume on this machine";
  for (const Fault& f : c.faults)
    faults_.failNth(f.op, f.nth, f.code);
  run(c.command, c.deleteAsked);
  faults_.clear();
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

// Every call of one kind failing in turn, the first, then the second, until
// the command makes no more calls of that kind: whatever failed, each file is
// whole in the source folder or in the destination (a copy leaves every
// source), nothing else stands in either folder, and a file the full delete
// could not remove keeps the attributes it had.
struct Sweep {
  const char* name;
  Command command;
  bool acrossVolumes;
};

void PrintTo(const Sweep& s, std::ostream* os) {
  *os << s.name;
}

class EveryCallFails : public FaultRig,
                       public ::testing::TestWithParam<std::tuple<Sweep, FaultOp>> {
 protected:
  void expectNothingLost(Command command) {
    const std::vector<std::string> source = source_->names("s");
    const std::vector<std::string> destination = destination_->names();
    for (const std::string& name : {std::string("a.txt"), std::string("b.txt")}) {
      const bool inSource = std::count(source.begin(), source.end(), name) == 1;
      const bool inDestination = std::count(destination.begin(), destination.end(), name) == 1;
      if (command == Command::Copy) {
        EXPECT_TRUE(inSource) << name;
      }
      if (command != Command::FullDelete) {
        EXPECT_TRUE(inSource || inDestination) << name << " lost";
      }
      if (inSource) {
        EXPECT_EQ(source_->read("s/" + name), std::string(200000, name[0])) << name;
      }
      if (inDestination) {
        EXPECT_EQ(destination_->read(name), std::string(200000, name[0])) << name;
      }
    }
    for (const std::vector<std::string>* names : {&source, &destination}) {
      for (const std::string& name : *names) {
        EXPECT_TRUE(name == "a.txt" || name == "b.txt") << "stray " << name;
      }
    }
    if (command == Command::FullDelete && std::count(source.begin(), source.end(), "b.txt") == 1) {
      EXPECT_EQ(source_->mode("s/b.txt"), 0444u) << "b.txt read-only again";
    }
  }
};

TEST_P(EveryCallFails, NothingLostNothingHalfWritten) {
  const auto& [sweep, op] = GetParam();
  for (int n = 1; n < 40; ++n) {
    SCOPED_TRACE("call " + std::to_string(n));
    if (!prepare(sweep.acrossVolumes))
      GTEST_SKIP() << "no second volume on this machine";
    chmod(source_->path("s/b.txt").c_str(), 0444);
    faults_.failNthWith(op, n, EIO);
    run(sweep.command, true);
    const bool failed = faults_.pending() == 0;
    faults_.clear();
    expectNothingLost(sweep.command);
    if (!failed)
      break;  // no n-th call of that kind
  }
}

std::string sweepName(const ::testing::TestParamInfo<std::tuple<Sweep, FaultOp>>& info) {
  static const char* const kOps[] = {"Read",   "Write", "Create", "Rename",
                                     "Delete", "List",  "Status", "Metadata"};
  return std::string(std::get<0>(info.param).name) +
         kOps[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EveryCallFails,
    ::testing::Combine(
        ::testing::Values(Sweep{"Copy", Command::Copy, false},
                          Sweep{"CopyAcross", Command::Copy, true},
                          Sweep{"RestrictiveMove", Command::RestrictiveMove, false},
                          Sweep{"RestrictiveMoveAcross", Command::RestrictiveMove, true},
                          Sweep{"FullMove", Command::FullMove, false},
                          Sweep{"FullMoveAcross", Command::FullMove, true},
                          Sweep{"FullDelete", Command::FullDelete, false}),
        ::testing::Values(FaultOp::Read, FaultOp::Write, FaultOp::Create, FaultOp::Rename,
                          FaultOp::Delete, FaultOp::List, FaultOp::Status, FaultOp::Metadata)),
    sweepName);

}  // namespace
