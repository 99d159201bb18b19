/*
 * Wraps System for tests: each call is counted under a FaultOp, and faults scheduled by failNth,
 * failNthWith or beforeNth either fail a coming call with an errno or run an action before it.
 * Counts are shared across calls of one kind: fsync, rename and link all count as Rename, and a
 * write and copyFileRange both count as Write. A fault is numbered from the count at the time it
 * is scheduled, so the order of scheduling and calls decides which call it hits. An optional delay
 * slows every call.
 */
#include "platform/failing_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace platform {
namespace {

// kFileExists and kAlreadyExists both give EEXIST, kDiskFull and kRuntimeDiskFull both give
// ENOSPC. Codes with no errno here, such as kSharingViolation or kInvalidName, throw
// invalid_argument.
int errnoFor(FaultOp op, ErrorCode code) {
  switch (code) {
    case kFileNotFound:
      return ENOENT;
    case kPathNotFound:
      return ENOTDIR;
    case kTooManyOpenFiles:
      return EMFILE;
    case kAccessDenied:
      return op == FaultOp::Create ? EROFS : EACCES;
    case kNotSameDevice:
      return EXDEV;
    case kNotReady:
      return ENOMEDIUM;
    case kFileExists:
    case kAlreadyExists:
      return EEXIST;
    case kDiskFull:
    case kRuntimeDiskFull:
      return ENOSPC;
    case kDirNotEmpty:
      return ENOTEMPTY;
    case kFilenameTooLong:
      return ENAMETOOLONG;
    case kIoError:
      return EIO;
    default:
      throw std::invalid_argument("no system error gives the code " + std::to_string(code));
  }
}

// Errors that a kernel may return for a call it does not support in this case.
bool declined(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

FaultOp openKind(int flags) {
  // O_TMPFILE carries the O_DIRECTORY bit, so it is tested as a whole mask and first; otherwise a
  // temporary file would count as List.
  if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) {
    return FaultOp::Create;
  }
  if ((flags & O_PATH) != 0) {
    return FaultOp::Status;  // holds what the name leads to, reads nothing
  }
  return (flags & O_DIRECTORY) != 0 ? FaultOp::List : FaultOp::Read;
}

}  // namespace

void FailingSystem::failNth(FaultOp op, int n, ErrorCode code) {
  failNthWith(op, n, errnoFor(op, code));
}

void FailingSystem::failNthWith(FaultOp op, int n, int err) {
  // Counted from the calls made so far: with 4 reads made, failNth(Read, 2, ...) fails the sixth
  // read. An n of 0 or less means the next call.
  faults_.push_back({op, calls_[static_cast<int>(op)] + std::max(n, 1), err, nullptr});
}

void FailingSystem::beforeNth(FaultOp op, int n, std::function<void()> action) {
  faults_.push_back({op, calls_[static_cast<int>(op)] + std::max(n, 1), 0, std::move(action)});
}

void FailingSystem::clear() {
  faults_.clear();
}

template <class Call>
auto FailingSystem::run(FaultOp op, Call call) -> decltype(call()) {
  // The delay is applied before counting, to every call including those that then fail.
  if (delay_.count() > 0)
    sleepFor(delay_);
  long& count = calls_[static_cast<int>(op)];
  ++count;
  for (;;) {
    const auto due = std::find_if(faults_.begin(), faults_.end(),
                                  [&](const Fault& f) { return f.op == op && f.call == count; });
    if (due == faults_.end()) {
      break;
    }
    // The action is moved out before its fault is erased, because erasing destroys it. Searching
    // again afterwards lets several actions, and then a failure, fall on one call, and picks up
    // faults the action itself schedules.
    if (due->before) {
      const std::function<void()> action = std::move(due->before);
      faults_.erase(due);
      action();
      continue;
    }
    // The failing call never reaches the system; it returns -1 with the scheduled errno set.
    errno = due->err;
    faults_.erase(due);
    return -1;
  }
  const auto result = call();
  // A call the system declined is not counted, so the numbering of later faults is unchanged.
  if (result < 0 && declined(errno)) {
    --count;
  }
  return result;
}

int FailingSystem::openat(int dir, const char* name, int flags, mode_t mode) {
  return run(openKind(flags), [&] { return System::openat(dir, name, flags, mode); });
}

ssize_t FailingSystem::read(int fd, void* buffer, std::size_t size) {
  return run(FaultOp::Read, [&] { return System::read(fd, buffer, size); });
}

ssize_t FailingSystem::write(int fd, const void* data, std::size_t size) {
  return run(FaultOp::Write, [&] { return System::write(fd, data, size); });
}

ssize_t FailingSystem::copyFileRange(int in, off_t* inPos, int out, off_t* outPos,
                                     std::size_t size) {
  return run(FaultOp::Write, [&] { return System::copyFileRange(in, inPos, out, outPos, size); });
}

int FailingSystem::fsync(int fd) {
  // fsync shares the Rename counter, so failNth(Rename, n) counts fsyncs and renames together.
  return run(FaultOp::Rename, [&] { return System::fsync(fd); });
}

int FailingSystem::fstatat(int dir, const char* name, struct stat* st, int flags) {
  return run(FaultOp::Status, [&] { return System::fstatat(dir, name, st, flags); });
}

int FailingSystem::mkdirat(int dir, const char* name, mode_t mode) {
  return run(FaultOp::Create, [&] { return System::mkdirat(dir, name, mode); });
}

int FailingSystem::symlinkat(const char* target, int dir, const char* name) {
  return run(FaultOp::Create, [&] { return System::symlinkat(target, dir, name); });
}

int FailingSystem::renameat(int fromDir, const char* from, int toDir, const char* to,
                            unsigned flags) {
  return run(FaultOp::Rename, [&] { return System::renameat(fromDir, from, toDir, to, flags); });
}

int FailingSystem::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return run(FaultOp::Rename, [&] { return System::linkat(fromDir, from, toDir, to, flags); });
}

int FailingSystem::unlinkat(int dir, const char* name, int flags) {
  return run(FaultOp::Delete, [&] { return System::unlinkat(dir, name, flags); });
}

int FailingSystem::fchmodat(int dir, const char* name, mode_t mode) {
  return run(FaultOp::Metadata, [&] { return System::fchmodat(dir, name, mode); });
}

int FailingSystem::fchmod(int fd, mode_t mode) {
  return run(FaultOp::Metadata, [&] { return System::fchmod(fd, mode); });
}

int FailingSystem::fchown(int fd, uid_t owner, gid_t group) {
  return run(FaultOp::Metadata, [&] { return System::fchown(fd, owner, group); });
}

int FailingSystem::futimens(int fd, const struct timespec times[2]) {
  return run(FaultOp::Metadata, [&] { return System::futimens(fd, times); });
}

int FailingSystem::setxattr(const char* path, const char* name, const void* value, std::size_t size,
                            int flags) {
  return run(FaultOp::Metadata, [&] { return System::setxattr(path, name, value, size, flags); });
}

int FailingSystem::fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                             int flags) {
  return run(FaultOp::Metadata, [&] { return System::fsetxattr(fd, name, value, size, flags); });
}

int FailingSystem::fremovexattr(int fd, const char* name) {
  return run(FaultOp::Metadata, [&] { return System::fremovexattr(fd, name); });
}

int FailingSystem::fchdir(int fd) {
  // fchdir counts as a Status call, sharing the count of fstatat and of opens with O_PATH.
  return run(FaultOp::Status, [&] { return System::fchdir(fd); });
}

}  // namespace platform
