#include "platform/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

int System::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

ssize_t System::read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t System::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

ssize_t System::copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size) {
  return ::copy_file_range(in, inPos, out, outPos, size, 0);
}

int System::fsync(int fd) {
  return ::fsync(fd);
}

int System::mkdir(const char* path, mode_t mode) {
  return ::mkdir(path, mode);
}

int System::symlink(const char* target, const char* path) {
  return ::symlink(target, path);
}

int System::rename(const char* from, const char* to, unsigned flags) {
  return flags == 0 ? ::rename(from, to) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int System::link(const char* from, const char* to, int flags) {
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int System::unlink(const char* path) {
  return ::unlink(path);
}

int System::rmdir(const char* path) {
  return ::rmdir(path);
}

int System::chmod(const char* path, mode_t mode) {
  return ::chmod(path, mode);
}

int System::setxattr(const char* path, const char* name, const void* value, std::size_t size,
                     int flags) {
  return ::setxattr(path, name, value, size, flags);
}

System& System::host() {
  static System system;
  return system;
}

}  // namespace platform
