/*
 * Forwards each covered call to the next System when one is set, and otherwise makes the kernel
 * call itself. A test subclass overrides only the calls it wants to fail or act before, and
 * reaches the rest through these bodies, which pass them down the chain unchanged. The host system
 * has no next, so every call made through it goes straight to the kernel.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

int System::openat(int dir, const char* name, int flags, mode_t mode) {
  // A System made over another hands the call on with the same arguments, so only the end of the
  // chain calls the kernel and a wrapper sees each call exactly as the layer made it.
  return next_ != nullptr ? next_->openat(dir, name, flags, mode)
                          : ::openat(dir, name, flags, mode);
}

ssize_t System::read(int fd, void* buffer, std::size_t size) {
  return next_ != nullptr ? next_->read(fd, buffer, size) : ::read(fd, buffer, size);
}

ssize_t System::write(int fd, const void* data, std::size_t size) {
  return next_ != nullptr ? next_->write(fd, data, size) : ::write(fd, data, size);
}

ssize_t System::copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size) {
  // The kernel form's trailing flags argument is always 0 here; inPos and outPos, when given, are
  // advanced by the kernel as copy_file_range(2) does.
  return next_ != nullptr ? next_->copyFileRange(in, inPos, out, outPos, size)
                          : ::copy_file_range(in, inPos, out, outPos, size, 0);
}

int System::fsync(int fd) {
  return next_ != nullptr ? next_->fsync(fd) : ::fsync(fd);
}

int System::fstatat(int dir, const char* name, struct stat* st, int flags) {
  return next_ != nullptr ? next_->fstatat(dir, name, st, flags) : ::fstatat(dir, name, st, flags);
}

int System::mkdirat(int dir, const char* name, mode_t mode) {
  return next_ != nullptr ? next_->mkdirat(dir, name, mode) : ::mkdirat(dir, name, mode);
}

int System::symlinkat(const char* target, int dir, const char* name) {
  return next_ != nullptr ? next_->symlinkat(target, dir, name) : ::symlinkat(target, dir, name);
}

int System::renameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (next_ != nullptr) {
    return next_->renameat(fromDir, from, toDir, to, flags);
  }
  // With no flags the plain renameat(2) is used, so an ordinary rename does not depend on
  // renameat2; any flag, such as RENAME_NOREPLACE, goes to renameat2(2).
  return flags == 0 ? ::renameat(fromDir, from, toDir, to)
                    : ::renameat2(fromDir, from, toDir, to, flags);
}

int System::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return next_ != nullptr ? next_->linkat(fromDir, from, toDir, to, flags)
                          : ::linkat(fromDir, from, toDir, to, flags);
}

int System::unlinkat(int dir, const char* name, int flags) {
  return next_ != nullptr ? next_->unlinkat(dir, name, flags) : ::unlinkat(dir, name, flags);
}

int System::fchmodat(int dir, const char* name, mode_t mode) {
  // The kernel flags are 0, so a symbolic link in the last part is followed and the mode lands on
  // what it points to.
  return next_ != nullptr ? next_->fchmodat(dir, name, mode) : ::fchmodat(dir, name, mode, 0);
}

int System::fchmod(int fd, mode_t mode) {
  return next_ != nullptr ? next_->fchmod(fd, mode) : ::fchmod(fd, mode);
}

int System::fchown(int fd, uid_t owner, gid_t group) {
  return next_ != nullptr ? next_->fchown(fd, owner, group) : ::fchown(fd, owner, group);
}

int System::futimens(int fd, const struct timespec times[2]) {
  return next_ != nullptr ? next_->futimens(fd, times) : ::futimens(fd, times);
}

int System::setxattr(const char* path, const char* name, const void* value, std::size_t size,
                     int flags) {
  // The path form goes to lsetxattr, which acts on a link in the last part itself rather than on
  // what it points to.
  return next_ != nullptr ? next_->setxattr(path, name, value, size, flags)
                          : ::lsetxattr(path, name, value, size, flags);
}

int System::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  return next_ != nullptr ? next_->fsetxattr(fd, name, value, size, flags)
                          : ::fsetxattr(fd, name, value, size, flags);
}

int System::fremovexattr(int fd, const char* name) {
  return next_ != nullptr ? next_->fremovexattr(fd, name) : ::fremovexattr(fd, name);
}

int System::fchdir(int fd) {
  return next_ != nullptr ? next_->fchdir(fd) : ::fchdir(fd);
}

System& System::host() {
  // Built on first use with no next system; C++ guarantees that this first initialization happens
  // once, even across threads.
  static System system;
  return system;
}

}  // namespace platform
