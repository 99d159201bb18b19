// The system calls through which the file layer changes the disk. The layer
// makes each through a System, which by default goes straight to the kernel;
// a test gives the layer its own to fail a chosen call, or to act (another
// program's save, an unmount) just before it, as a live system would.
// Covered, in the forms relative to a held folder (`dir`, or AT_FDCWD):
// - every open (to read, to write, to create, to hold or list a folder) and
//   the reads and writes of content; every call that adds, renames or
//   removes a name; every write of mode, owner, times, extended attributes;
//   the change of the process's current folder;
// - the status read of an entry by name (fstatat), the step at which a
//   command decides what a name leads to.
// Not covered, since they change nothing and a test reaches their failures
// through the covered call before or after them: reads of an open descriptor
// (fstat, fstatfs, readdir, lseek, fgetxattr, flistxattr), a link's text, a
// file's handle, the reads of attributes and status behind a listing, and
// the status reads by path that find or check a folder around the step that
// decides: a typed path's walk through folders in another letter case, the
// check that a held folder still stands at its path, the folder-name cache's
// look at a folder, and the save's walk through links to the file it writes.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct timespec;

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

  // openat(2): creating with O_CREAT or O_TMPFILE; a folder with O_DIRECTORY
  // (with O_PATH to hold it without reading it).
  virtual int openat(int dir, const char* name, int flags, mode_t mode);
  virtual ssize_t read(int fd, void* buffer, std::size_t size);
  virtual ssize_t write(int fd, const void* data, std::size_t size);
  virtual ssize_t copyFileRange(int in, off_t* inPos, int out, off_t* outPos, std::size_t size);
  virtual int fsync(int fd);
  // fstatat(2), with AT_SYMLINK_NOFOLLOW for the entry itself.
  virtual int fstatat(int dir, const char* name, struct stat* st, int flags);
  virtual int mkdirat(int dir, const char* name, mode_t mode);
  virtual int symlinkat(const char* target, int dir, const char* name);
  // renameat2(2) with `flags` (RENAME_NOREPLACE), or renameat(2) without.
  virtual int renameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  // linkat(2) with `flags` (AT_SYMLINK_FOLLOW, AT_EMPTY_PATH).
  virtual int linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
  // unlinkat(2): a folder with AT_REMOVEDIR.
  virtual int unlinkat(int dir, const char* name, int flags);
  virtual int fchmodat(int dir, const char* name, mode_t mode);
  virtual int fchmod(int fd, mode_t mode);
  virtual int fchown(int fd, uid_t owner, gid_t group);
  virtual int futimens(int fd, const struct timespec times[2]);
  // lsetxattr(2) on a path (a link itself is never given attributes), and
  // fsetxattr(2) / fremovexattr(2) on an open file.
  virtual int setxattr(const char* path, const char* name, const void* value, std::size_t size,
                       int flags);
  virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);
  virtual int fremovexattr(int fd, const char* name);
  virtual int fchdir(int fd);

  // The kernel's own.
  static System& host();

 private:
  System* next_;
};

}  // namespace platform
