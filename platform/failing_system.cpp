#include "platform/failing_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace platform {
namespace {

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

bool declined(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

FaultOp openKind(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE || (flags & O_CREAT) != 0) {
    return FaultOp::Create;
  }
  return (flags & O_DIRECTORY) != 0 ? FaultOp::List : FaultOp::Read;
}

}  // namespace

void FailingSystem::failNth(FaultOp op, int n, ErrorCode code) {
  failNthWith(op, n, errnoFor(op, code));
}

void FailingSystem::failNthWith(FaultOp op, int n, int err) {
  faults_.push_back({op, calls_[static_cast<int>(op)] + std::max(n, 1), err});
}

void FailingSystem::clear() {
  faults_.clear();
}

template <class Call>
auto FailingSystem::run(FaultOp op, Call call) -> decltype(call()) {
  if (delay_.count() > 0)
    sleepFor(delay_);
  long& count = calls_[static_cast<int>(op)];
  ++count;
  const auto due = std::find_if(faults_.begin(), faults_.end(),
                                [&](const Fault& f) { return f.op == op && f.call == count; });
  if (due != faults_.end()) {
    errno = due->err;
    faults_.erase(due);
    return -1;
  }
  const auto result = call();
  if (result < 0 && declined(errno)) {
    --count;
  }
  return result;
}

int FailingSystem::open(const char* path, int flags, mode_t mode) {
  return run(openKind(flags), [&] { return System::open(path, flags, mode); });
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
  return run(FaultOp::Rename, [&] { return System::fsync(fd); });
}

int FailingSystem::mkdir(const char* path, mode_t mode) {
  return run(FaultOp::Create, [&] { return System::mkdir(path, mode); });
}

int FailingSystem::symlink(const char* target, const char* path) {
  return run(FaultOp::Create, [&] { return System::symlink(target, path); });
}

int FailingSystem::rename(const char* from, const char* to, unsigned flags) {
  return run(FaultOp::Rename, [&] { return System::rename(from, to, flags); });
}

int FailingSystem::link(const char* from, const char* to, int flags) {
  return run(FaultOp::Rename, [&] { return System::link(from, to, flags); });
}

int FailingSystem::unlink(const char* path) {
  return run(FaultOp::Delete, [&] { return System::unlink(path); });
}

int FailingSystem::rmdir(const char* path) {
  return run(FaultOp::Delete, [&] { return System::rmdir(path); });
}

}  // namespace platform
