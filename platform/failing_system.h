// A system whose chosen calls fail, or are preceded by what another program
// does at that moment, for tests and the scenario driver: the file layer
// given one meets the failure, or the change, exactly where a live system
// would put it. Not part of the program.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/errors.h"
#include "platform/system.h"

namespace platform {

// The kinds of calls a test can reach:
// Read: opening an existing file (to read it, or to write it in place), and
//   reading from one;
// Write: writing data (write, the kernel's copy);
// Create: making a file (open with O_CREAT or O_TMPFILE), a folder or a link;
// Rename: a rename, a link that puts a name in place, and the flush that
//   makes a save final;
// Delete: removing a file or a folder;
// List: opening a folder to read its names;
// Status: reading what a name leads to (fstatat), holding it (an O_PATH
//   open) and entering a folder;
// Metadata: writing a mode, an owner, times or an extended attribute.
enum class FaultOp { Read, Write, Create, Rename, Delete, List, Status, Metadata };

class FailingSystem : public System {
 public:
  // Calls not failed go on to `next` (the kernel by default).
  explicit FailingSystem(System* next = nullptr) : System(next) {}
  // The n-th next call of that kind (1 = the next one) fails with an errno
  // that the layer reads as `code`, one it meets with no other way round
  // (access denied to a creation is a read-only file system, since a save
  // refused a new file beside its target writes in place). Throws
  // std::invalid_argument for a code no system error gives.
  void failNth(FaultOp op, int n, ErrorCode code);
  // The same with the errno itself.
  void failNthWith(FaultOp op, int n, int err);
  // Just before the n-th next call of that kind, `action` runs (once): what
  // another program does at that moment.
  void beforeNth(FaultOp op, int n, std::function<void()> action);
  void clear();
  // How many of the failures and actions asked for are still to come.
  std::size_t pending() const { return faults_.size(); }
  // A slow system: each call it takes first waits `perCall` on the
  // process's clock (platform/clock.h), where a test's clock moves on at once.
  void setDelay(std::chrono::nanoseconds perCall) { delay_ = perCall; }

  int openat(int dir, const char* name, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  ssize_t copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size) override;
  int fsync(int fd) override;
  int fstatat(int dir, const char* name, struct stat* st, int flags) override;
  int mkdirat(int dir, const char* name, mode_t mode) override;
  int symlinkat(const char* target, int dir, const char* name) override;
  int renameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) override;
  int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) override;
  int unlinkat(int dir, const char* name, int flags) override;
  int fchmodat(int dir, const char* name, mode_t mode) override;
  int fchmod(int fd, mode_t mode) override;
  int fchown(int fd, uid_t owner, gid_t group) override;
  int futimens(int fd, const struct timespec times[2]) override;
  int setxattr(const char* path, const char* name, const void* value, std::size_t size,
               int flags) override;
  int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) override;
  int fremovexattr(int fd, const char* name) override;
  int fchdir(int fd) override;

 private:
  static constexpr int kKinds = 8;
  struct Fault {
    FaultOp op;
    long call;  // the number of the call of that kind that fails
    int err;
    std::function<void()> before;  // set: runs before the call instead of failing it
  };
  // Counts a call of kind `op`: -1 with errno set when it is one to fail,
  // else what `call` returns. A call the system declines as unsupported
  // (the layer then takes another way) is not counted.
  template <class Call>
  auto run(FaultOp op, Call call) -> decltype(call());
  long calls_[kKinds] = {};
  std::vector<Fault> faults_;
  std::chrono::nanoseconds delay_{0};
};

}  // namespace platform
