/*
 * Passes each call that can add, move or remove a name, or change attributes, on to the wrapped
 * System, then brings the resolver's folder-name cache and the shared reads in line with it. A
 * touched folder is normally forgotten whole. The exception is a name announced by a live Creating
 * and made by the call: the cache learns just that name, from the folder status taken at lookup
 * and a fresh fstat of the held folder. changed() runs on every change and drops looked-up state
 * and shared reads.
 */
#include "platform/keeper.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/detail.h"
#include "platform/resolver.h"

namespace platform::detail {

// A descriptor the resolver knows gives its folder. AT_FDCWD, or a descriptor it does not know,
// falls back to the folder part of `name` itself.
std::string Keeper::folderOf(int dir, const char* name) const {
  if (dir != AT_FDCWD) {
    if (const std::string* folder = resolver_.folderAt(dir)) {
      return *folder;
    }
  }
  return std::string(detail::folderOf(name));
}

void Keeper::changed() {
  resolver_.forgetLook();
  dropReads_();
}

void Keeper::forget(std::string_view folder) {
  resolver_.unsettle();
  resolver_.cache.invalidate(folder);
  changed();
  if (announced_ && announced_->folder == folder) {
    announced_.reset();  // the folder is read again anyway
  }
}

void Keeper::named(int dir, const char* name, bool made) {
  const std::string folder = folderOf(dir, name);
  // Learning needs a name that the call really made and that matches the announcement in both
  // folder and name. Any other case forgets the folder.
  if (made && announced_ && announced_->folder == folder && announced_->name == name) {
    // The cache, current as of the lookup, learns the one name made since
    // (reading the folder's new times: the caller's errno stays).
    const int err = errno;
    struct stat now {};
    // The resolver settles on the folder's new status only when fstat worked and the cache
    // accepted the name; otherwise nothing about the folder stays settled.
    if (fstat(announced_->dir, &now) == 0 &&
        resolver_.cache.added(folder, announced_->folderSt, name, now)) {
      resolver_.settle(folder, now);
    } else {
      resolver_.unsettle();
    }
    errno = err;
    changed();
    // The announcement is used up, so a second name made under the same Creating forgets the
    // folder instead.
    announced_.reset();
    return;
  }
  forget(folder);
}

void Keeper::unnamed(int dir, const char* name) {
  forget(folderOf(dir, name));
}

Keeper::Creating::Creating(Keeper& keeper, const Entry& at) : keeper_(keeper) {
  // An entry found without a folder read has no earlier status to compare against, so nothing is
  // announced.
  if (at.folderRead) {
    keeper_.announced_ = Announced{at.folder->fd(), at.folder->posix(), at.folderSt, at.given};
  }
}

Keeper::Creating::~Creating() {
  keeper_.announced_.reset();
}

int Keeper::openat(int dir, const char* name, int flags, mode_t mode) {
  const int fd = System::openat(dir, name, flags, mode);
  // An unnamed file (O_TMPFILE) adds no name until it is linked in.
  if ((flags & O_CREAT) != 0 && (flags & O_TMPFILE) != O_TMPFILE) {
    // Only an O_EXCL success proves the name is new; a plain O_CREAT may have opened an existing
    // file.
    named(dir, name, fd >= 0 && (flags & O_EXCL) != 0);
  }
  return fd;
}

int Keeper::mkdirat(int dir, const char* name, mode_t mode) {
  const int rc = System::mkdirat(dir, name, mode);
  named(dir, name, rc == 0);
  return rc;
}

int Keeper::symlinkat(const char* target, int dir, const char* name) {
  const int rc = System::symlinkat(target, dir, name);
  named(dir, name, rc == 0);
  return rc;
}

int Keeper::renameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const int rc = System::renameat(fromDir, from, toDir, to, flags);
  // The source folder is forgotten whether or not the rename succeeded.
  unnamed(fromDir, from);
  // Only a rename that cannot replace adds exactly one name.
  named(toDir, to, rc == 0 && flags != 0);
  return rc;
}

int Keeper::linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  const int rc = System::linkat(fromDir, from, toDir, to, flags);
  named(toDir, to, rc == 0);
  return rc;
}

int Keeper::unlinkat(int dir, const char* name, int flags) {
  const int rc = System::unlinkat(dir, name, flags);
  unnamed(dir, name);
  // Removing a folder also forgets the removed folder's own cache. On success, the resolver drops
  // what it showed under that path.
  if ((flags & AT_REMOVEDIR) != 0) {
    const std::string removed = joinPosix(folderOf(dir, name), name);
    forget(removed);
    if (rc == 0) {
      resolver_.forgetShown(removed);
    }
  }
  return rc;
}

int Keeper::fchmodat(int dir, const char* name, mode_t mode) {
  // An attribute change leaves names as they are, so the folder-name cache is kept and only reads
  // are dropped.
  changed();
  return System::fchmodat(dir, name, mode);
}

int Keeper::fchmod(int fd, mode_t mode) {
  changed();
  return System::fchmod(fd, mode);
}

int Keeper::setxattr(const char* path, const char* name, const void* value, std::size_t size,
                     int flags) {
  changed();
  return System::setxattr(path, name, value, size, flags);
}

int Keeper::fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  changed();
  return System::fsetxattr(fd, name, value, size, flags);
}

}  // namespace platform::detail
