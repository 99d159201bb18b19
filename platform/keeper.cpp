// The one place that keeps the folder caches in line with what the layer
// does: every call that changes a folder passes here on its way to the system.
#include <fcntl.h>

#include <cerrno>

#include "platform/fs_impl.h"

namespace platform {

namespace {

// How long a folder's status read after our own change there stands for a
// fresh read. A run of moves takes some microseconds a file; after anything
// slower (painting the window, another program's turn) the status is read
// again, so that a name another program made meanwhile is seen. Within that
// millisecond such a name can be missed, as it can between any call's lookup
// and its change; the no-replace rename still never overwrites it.
constexpr std::chrono::microseconds kSettledFor{1000};

}  // namespace

void FileSystem::Impl::Keeper::forget(std::string_view folder) {
  settled_.reset();
  fs_.cache.invalidate(folder);
  fs_.shared.clear();
  if (announced_ && announced_->folder == folder) {
    announced_.reset();  // the folder is read again anyway
  }
}

void FileSystem::Impl::Keeper::named(std::string_view path, bool made) {
  if (made && announced_ && announced_->posix == path) {
    // The cache, current as of the lookup, learns the one name made since
    // (reading the folder's new times: the caller's errno stays).
    const int err = errno;
    struct stat now {};
    if (fs_.cache.added(announced_->folder, announced_->folderSt, announced_->name, now)) {
      settled_ = Settled{std::move(announced_->folder), now, std::chrono::steady_clock::now()};
    } else {
      settled_.reset();
    }
    errno = err;
    fs_.shared.clear();
    announced_.reset();
    return;
  }
  forget(detail::folderOf(path));
}

void FileSystem::Impl::Keeper::unnamed(std::string_view path) {
  forget(detail::folderOf(path));
}

bool FileSystem::Impl::Keeper::settledStatus(const std::string& folder, struct stat& st) const {
  if (!settled_ || settled_->folder != folder ||
      std::chrono::steady_clock::now() - settled_->read > kSettledFor) {
    return false;
  }
  st = settled_->st;
  return true;
}

FileSystem::Impl::Keeper::Creating::Creating(Keeper& keeper, const Located& at) : keeper_(keeper) {
  keeper_.announced_ =
      Announced{at.parent, at.name == at.given ? at.posix : detail::joinPosix(at.parent, at.given),
                at.parentSt, at.given};
}

FileSystem::Impl::Keeper::Creating::~Creating() {
  keeper_.announced_.reset();
}

int FileSystem::Impl::Keeper::open(const char* path, int how, mode_t mode) {
  const int fd = System::open(path, how, mode);
  // An unnamed file (O_TMPFILE) adds no name until it is linked in.
  if ((how & O_CREAT) != 0 && (how & O_TMPFILE) != O_TMPFILE) {
    named(path, fd >= 0 && (how & O_EXCL) != 0);
  }
  return fd;
}

int FileSystem::Impl::Keeper::mkdir(const char* path, mode_t mode) {
  const int rc = System::mkdir(path, mode);
  named(path, rc == 0);
  return rc;
}

int FileSystem::Impl::Keeper::symlink(const char* target, const char* path) {
  const int rc = System::symlink(target, path);
  named(path, rc == 0);
  return rc;
}

int FileSystem::Impl::Keeper::rename(const char* from, const char* to, unsigned how) {
  const int rc = System::rename(from, to, how);
  unnamed(from);
  // Only a rename that cannot replace adds exactly one name.
  named(to, rc == 0 && how != 0);
  return rc;
}

int FileSystem::Impl::Keeper::link(const char* from, const char* to, int how) {
  const int rc = System::link(from, to, how);
  named(to, rc == 0);
  return rc;
}

int FileSystem::Impl::Keeper::unlink(const char* path) {
  const int rc = System::unlink(path);
  unnamed(path);
  return rc;
}

int FileSystem::Impl::Keeper::rmdir(const char* path) {
  const int rc = System::rmdir(path);
  unnamed(path);
  forget(path);
  return rc;
}

int FileSystem::Impl::Keeper::chmod(const char* path, mode_t mode) {
  fs_.shared.clear();
  return System::chmod(path, mode);
}

int FileSystem::Impl::Keeper::setxattr(const char* path, const char* name, const void* value,
                                       std::size_t size, int how) {
  fs_.shared.clear();
  return System::setxattr(path, name, value, size, how);
}

}  // namespace platform
