// The system calls through which the file layer opens, writes, names and
// removes files. The layer makes every such call through a System, which by
// default goes straight to the kernel; a test gives the layer one of its own
// to make a chosen call fail, as a virtual file system would.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform {

// Each call takes and returns what the system call of that name does: -1 (or
// a negative count) with errno set on failure. A system made over another
// passes each call it does not take itself on to that one; else to the kernel.
class System {
 public:
  explicit System(System* next = nullptr) : next_(next) {}
  virtual ~System() = default;
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // open(2), creating with O_CREAT or O_TMPFILE; a folder to read with O_DIRECTORY.
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, std::size_t size);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size);
  virtual int fsync(int fd);
  virtual int mkdir(const char* path, mode_t mode);
  virtual int symlink(const char* target, const char* path);
  // renameat2(2) with `flags` (RENAME_NOREPLACE), or rename(2) without.
  virtual int rename(const char* from, const char* to, unsigned flags);
  // linkat(2) with `flags` (AT_SYMLINK_FOLLOW).
  virtual int link(const char* from, const char* to, int flags);
  virtual int unlink(const char* path);
  virtual int rmdir(const char* path);
  virtual int chmod(const char* path, mode_t mode);
  virtual int setxattr(const char* path, const char* name, const void* value, std::size_t size,
                       int flags);

  // The kernel's own.
  static System& host();

 private:
  System* next_;
};

}  // namespace platform
