// The folder-name cache: a folder's names by their case folding, read again
// only when the folder's times move.
#include "platform/dir_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/clock.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

// Times must match to the nanosecond in both fields; any difference counts as a possible change to
// the folder's names.
bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File systems that match names without regard to case on their own.
bool foldsCase(int dirFd) {
  // When fstatfs fails, or the type is not in the list, the answer falls to the per-folder
  // casefold attribute below.
  struct statfs fs {};
  if (fstatfs(dirFd, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case MSDOS_SUPER_MAGIC:
      case 0x2011BAB0UL:  // exfat
      case 0xFF534D42UL:  // cifs
      case 0xFE534D42UL:  // smb2
      case SMB_SUPER_MAGIC:
        return true;
      default:
        break;
    }
  }
  // A folder carrying the casefold attribute folds names itself even on a file system absent from
  // the list; without FS_CASEFOLD_FL at build time only the type test is made.
  long flags = 0;
#ifdef FS_CASEFOLD_FL
  if (ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
    return true;
  }
#endif
  return false;
}

}  // namespace

// Keeps the smallest spelling in byte order whatever order readdir gives: for "Readme" and then
// "README", both fold to one key and "README" replaces the first, since 'E' sorts before 'e'.
void DirCache::learn(Folder& folder, std::string_view name) {
  const auto [it, added] = folder.names.try_emplace(foldCase(name), name);
  if (!added && name < it->second) {
    it->second = name;
  }
}

// stat follows links. A folder that cannot be stated loses its cached entry, and -1 makes the scan
// open the folder by its path.
bool DirCache::find(const std::string& dir, std::string_view name, std::string& onDisk) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    folders_.erase(dir);
    return false;
  }
  return find(dir, -1, st, name, onDisk);
}

bool DirCache::find(const std::string& dir, int dirFd, const struct stat& st, std::string_view name,
                    std::string& onDisk) {
  // An entry is reused only while device, inode, mtime and ctime all match, so a folder replaced
  // at the same path is read again because its inode differs.
  auto it = folders_.find(dir);
  bool fresh = false;
  if (it == folders_.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
      !sameTime(it->second.mtime, st.st_mtim) || !sameTime(it->second.ctime, st.st_ctim)) {
    // At 256 folders the whole cache is emptied rather than one entry evicted, which bounds its
    // size at the cost of rereading every folder.
    if (folders_.size() >= 256) {
      folders_.clear();
    }
    Folder folder;
    // A failed scan also removes any outdated entry for the path, since the old one no longer
    // matches the folder's status.
    if (!scan(dir, dirFd, st, folder)) {
      folders_.erase(dir);
      return false;
    }
    it = folders_.insert_or_assign(dir, std::move(folder)).first;
    fresh = true;
  }
  const std::string key = foldCase(name);
  auto hit = it->second.names.find(key);
  // A miss in a racy folder read on an earlier call rereads it once; a folder read during this
  // call is not read twice. If that reread fails, the previous entry stays.
  if (hit == it->second.names.end() && !fresh && it->second.racy) {
    Folder folder;
    if (!scan(dir, dirFd, st, folder)) {
      return false;
    }
    it->second = std::move(folder);
    hit = it->second.names.find(key);
  }
  if (hit == it->second.names.end()) {
    return false;
  }
  onDisk = hit->second;
  return true;
}

bool DirCache::scan(const std::string& dir, int dirFd, const struct stat& st, Folder& folder) {
  folder.dev = st.st_dev;
  folder.ino = st.st_ino;
  folder.mtime = st.st_mtim;
  folder.ctime = st.st_ctim;
  // A change made later within the same clock tick would keep the folder's
  // times: such a young folder is read again when a name is not found.
  const timespec now = wallTimespec();
  const auto age = [&](const timespec& t) {
    return (now.tv_sec - t.tv_sec) * 1000000000LL + (now.tv_nsec - t.tv_nsec);
  };
  // Racy when either time is under 50 ms old: an mtime 20 ms back gives an age of 20,000,000 ns,
  // below 50,000,000. A time ahead of the clock gives a negative age and is racy as well.
  folder.racy = std::min(age(st.st_mtim), age(st.st_ctim)) < 50000000LL;

  // A held folder is reopened through "." so that readdir's position and closedir act on a new
  // descriptor, leaving the caller's dirFd open and unmoved.
  const int fd = dirFd >= 0
                     ? system_.openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)
                     : system_.openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  // Counted only once the folder has opened, including reads that stop at the case-folding test.
  ++scans_;
  // Such a folder keeps no names, so find reports false and knownMissing never reports it as
  // lacking a name. The descriptor is closed here because no DIR owns it yet.
  if (foldsCase(fd)) {
    folder.foldsCase = true;
    close(fd);
    return true;
  }
  // From here the DIR owns fd and closedir closes it; only on failure must fd be closed by hand.
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    // Names holding a backslash are never learnt, so no lookup resolves to one.
    if (n == "." || n == ".." || n.find('\\') != std::string_view::npos) {
      continue;
    }
    learn(folder, n);
  }
  closedir(d);
  return true;
}

// Never reads the disk: an uncached folder, a changed status, a racy or case-folding folder all
// give false, meaning "not known", not "present".
bool DirCache::knownMissing(const std::string& dir, const struct stat& st,
                            std::string_view name) const {
  const auto it = folders_.find(dir);
  if (it == folders_.end()) {
    return false;
  }
  const Folder& folder = it->second;
  return folder.dev == st.st_dev && folder.ino == st.st_ino && sameTime(folder.mtime, st.st_mtim) &&
         sameTime(folder.ctime, st.st_ctim) && !folder.racy && !folder.foldsCase &&
         folder.names.find(foldCase(name)) == folder.names.end();
}

// The transparent hash finds the entry from a view without building a string; an uncached path is
// a no-op.
void DirCache::invalidate(std::string_view dir) {
  if (const auto it = folders_.find(dir); it != folders_.end()) {
    folders_.erase(it);
  }
}

// Example: cached with mtime T1, a file is created and the folder's mtime becomes T2; adopting T2
// here lets the next find match without a rescan. The cached state must equal `before`, and the
// inode must not have changed between `before` and `now`, or the entry is dropped.
bool DirCache::added(std::string_view dir, const struct stat& before, std::string_view name,
                     const struct stat& now) {
  auto it = folders_.find(dir);
  if (it == folders_.end()) {
    return false;
  }
  Folder& folder = it->second;
  if (folder.dev != before.st_dev || folder.ino != before.st_ino ||
      !sameTime(folder.mtime, before.st_mtim) || !sameTime(folder.ctime, before.st_ctim) ||
      now.st_ino != before.st_ino || now.st_dev != before.st_dev) {
    folders_.erase(it);
    return false;
  }
  // A case-folding folder keeps no names, so it takes only the new times.
  if (!folder.foldsCase) {
    learn(folder, name);
  }
  folder.mtime = now.st_mtim;
  folder.ctime = now.st_ctim;
  return true;
}

}  // namespace platform::detail
