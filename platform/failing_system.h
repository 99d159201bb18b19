// A system whose chosen calls fail, for tests and the scenario driver: the
// file layer given one meets the failure where the kernel would report it.
// Not part of the program.
#pragma once

#include <chrono>
#include <vector>

#include "platform/errors.h"
#include "platform/system.h"

namespace platform {

// The kinds of calls a test can make fail:
// Read: opening an existing file (to read it, or to write it in place), and
//   reading from one;
// Write: writing data (write, the kernel's copy);
// Create: making a file (open with O_CREAT or O_TMPFILE), a folder or a link;
// Rename: a rename, a link that puts a name in place, and the flush that
//   makes a save final;
// Delete: removing a file or a folder;
// List: opening a folder to read its names.
enum class FaultOp { Read, Write, Create, Rename, Delete, List };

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
  void clear();
  // A slow system: each call it takes first waits `perCall` on the
  // process's clock (platform/clock.h), where a test's clock moves on at once.
  void setDelay(std::chrono::nanoseconds perCall) { delay_ = perCall; }

  // Read, List or Create, by the flags.
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t read(int fd, void* buffer, std::size_t size) override;  // Read
  // Write.
  ssize_t write(int fd, const void* data, std::size_t size) override;
  ssize_t copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size) override;
  // Create.
  int mkdir(const char* path, mode_t mode) override;
  int symlink(const char* target, const char* path) override;
  // Rename.
  int rename(const char* from, const char* to, unsigned flags) override;
  int link(const char* from, const char* to, int flags) override;
  int fsync(int fd) override;
  // Delete.
  int unlink(const char* path) override;
  int rmdir(const char* path) override;

 private:
  struct Fault {
    FaultOp op;
    long call;  // the number of the call of that kind that fails
    int err;
  };
  // Counts a call of kind `op`: -1 with errno set when it is one to fail,
  // else what `call` returns. A call the system declines as unsupported
  // (the layer then takes another way) is not counted.
  template <class Call>
  auto run(FaultOp op, Call call) -> decltype(call());
  long calls_[6] = {};
  std::vector<Fault> faults_;
  std::chrono::nanoseconds delay_{0};
};

}  // namespace platform
