#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

int System::open(const char* path, int flags, mode_t mode) {
  return next_ != nullptr ? next_->open(path, flags, mode) : ::open(path, flags, mode);
}

ssize_t System::read(int fd, void* buffer, std::size_t size) {
  return next_ != nullptr ? next_->read(fd, buffer, size) : ::read(fd, buffer, size);
}

ssize_t System::write(int fd, const void* data, std::size_t size) {
  return next_ != nullptr ? next_->write(fd, data, size) : ::write(fd, data, size);
}

ssize_t System::copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size) {
  return next_ != nullptr ? next_->copyFileRange(in, inPos, out, outPos, size)
                          : ::copy_file_range(in, inPos, out, outPos, size, 0);
}

int System::fsync(int fd) {
  return next_ != nullptr ? next_->fsync(fd) : ::fsync(fd);
}

int System::mkdir(const char* path, mode_t mode) {
  return next_ != nullptr ? next_->mkdir(path, mode) : ::mkdir(path, mode);
}

int System::symlink(const char* target, const char* path) {
  return next_ != nullptr ? next_->symlink(target, path) : ::symlink(target, path);
}

int System::rename(const char* from, const char* to, unsigned flags) {
  if (next_ != nullptr) {
    return next_->rename(from, to, flags);
  }
  return flags == 0 ? ::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int System::link(const char* from, const char* to, int flags) {
  return next_ != nullptr ? next_->link(from, to, flags)
                          : ::linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int System::unlink(const char* path) {
  return next_ != nullptr ? next_->unlink(path) : ::unlink(path);
}

int System::rmdir(const char* path) {
  return next_ != nullptr ? next_->rmdir(path) : ::rmdir(path);
}

int System::chmod(const char* path, mode_t mode) {
  return next_ != nullptr ? next_->chmod(path, mode) : ::chmod(path, mode);
}

int System::setxattr(const char* path, const char* name, const void* value, std::size_t size,
                     int flags) {
  return next_ != nullptr ? next_->setxattr(path, name, value, size, flags)
                          : ::setxattr(path, name, value, size, flags);
}

System& System::host() {
  static System system;
  return system;
}

}  // namespace platform
