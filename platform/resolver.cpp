// Finding entries: each path's folder held, the entry looked up in it.
#include "platform/resolver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/detail.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

// How long a folder's status read after our own change there stands for a
// fresh read. A run of moves takes some microseconds a file; after anything
// slower (painting the window, another program's turn) the status is read
// again, so that a name another program made meanwhile is seen. Within that
// millisecond such a name can be missed, as it can between any call's lookup
// and its change; the exclusive calls still never overwrite it.
constexpr std::chrono::microseconds kSettledFor{1000};

// Folders kept open while folders are held: a command works in a few; a
// basket gathered from many folders reopens the oldest again.
constexpr std::size_t kMaxHeld = 64;

bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

HeldFolder::HeldFolder(Resolver& resolver, int fd, std::string posix, const struct stat& st)
    : resolver_(resolver), fd_(fd), posix_(std::move(posix)), st_(st) {
  resolver_.byFd_[fd_] = &posix_;
}

HeldFolder::~HeldFolder() {
  resolver_.byFd_.erase(fd_);
  close(fd_);
}

std::string HeldFolder::procPath(std::string_view name) const {
  std::string p = "/proc/self/fd/" + std::to_string(fd_);
  if (!name.empty() && name != ".") {
    p += '/';
    p += name;
  }
  return p;
}

Resolver::Resolver(DriveTable table, System& system)
    : drives(std::move(table)), cache(system), sys_(system) {
  // Named however deep it lies: a folder past the path limit is then told
  // as such by the calls that meet it, never taken for another.
  if (char* here = getcwd(nullptr, 0)) {
    cwd = toWindows(here);
    free(here);
  }
  if (cwd.empty()) {
    for (const Drive& d : drives.drives()) {
      if (d.ready) {
        cwd = std::string(1, d.letter) + ":\\";
        break;
      }
    }
  }
  if (!cwd.empty()) {
    driveFolders[cwd[0]] = cwd;
  }
}

ErrorCode Resolver::hold(const std::string& posix, Folder& out) {
  if (holding_ > 0) {
    if (const auto it = held_.find(posix); it != held_.end()) {
      out = it->second;
      return kOk;
    }
  }
  const int fd = sys_.openat(AT_FDCWD, posix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? kPathNotFound
                                                                 : errorFromErrno(errno, false);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return errorFromErrno(err, false);
  }
  // Another folder under the path a list showed: as if that folder were gone.
  if (const auto it = shown_.find(posix);
      it != shown_.end() && (it->second.dev != st.st_dev || it->second.ino != st.st_ino)) {
    close(fd);
    return kPathNotFound;
  }
  out = std::make_shared<const HeldFolder>(*this, fd, posix, st);
  if (holding_ > 0) {
    if (held_.size() >= kMaxHeld) {
      held_.erase(held_.begin());
    }
    held_.emplace(posix, out);
  }
  return kOk;
}

void Resolver::endHolding() {
  if (--holding_ == 0) {
    held_.clear();
  }
}

const std::string* Resolver::folderAt(int fd) const {
  const auto it = byFd_.find(fd);
  return it == byFd_.end() ? nullptr : it->second;
}

bool Resolver::stillAt(const HeldFolder& folder) const {
  struct stat st {};
  return stat(folder.posix().c_str(), &st) == 0 && sameIdentity(st, folder.opened());
}

void Resolver::settle(std::string_view folder, const struct stat& st) {
  settled_ = Settled{std::string(folder), st, steadyNow()};
}

bool Resolver::folderStatus(const HeldFolder& folder, struct stat& st) {
  if (settled_ && settled_->folder == folder.posix() &&
      steadyNow() - settled_->read <= kSettledFor && sameIdentity(settled_->st, folder.opened())) {
    st = settled_->st;
    return true;
  }
  return fstat(folder.fd(), &st) == 0;
}

void Resolver::lookedAt(const Path& path, const Entry& entry) {
  look_ = Look{path.text(), path.origin(), entry, entry.folder, steadyNow()};
  look_->entry.folder.reset();
}

bool Resolver::lookedAtJustNow(const Path& path, Entry& out) {
  std::optional<Look> look = std::move(look_);
  look_.reset();
  if (!look || look->path != path.text() || look->origin != path.origin() ||
      steadyNow() - look->read > kSettledFor) {
    return false;
  }
  Folder folder = look->folder.lock();
  if (!folder) {
    return false;
  }
  out = std::move(look->entry);
  out.folder = std::move(folder);
  return true;
}

void Resolver::showed(const std::string& posix, const struct stat& st) {
  shown_.insert_or_assign(posix, Identity{st.st_dev, st.st_ino});
}

void Resolver::forgetShown(std::string_view posix) {
  if (const auto it = shown_.find(std::string(posix)); it != shown_.end()) {
    shown_.erase(it);
  }
}

ErrorCode Resolver::holdParent(const Drive& drive, const std::vector<std::string_view>& parts,
                               bool typed, Folder& out) {
  std::string exact = drive.root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    exact = joinPosix(exact, parts[i]);
  }
  const ErrorCode asSpelled = hold(exact, out);
  if (asSpelled != kPathNotFound || !typed) {
    return asSpelled;
  }
  // A typed path may name folders in another letter case, or with the one
  // trailing dot the platform drops from a folder on the way.
  std::string dir = drive.root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view part = parts[i];
    std::string next = joinPosix(dir, part);
    struct stat st {};
    if (stat(next.c_str(), &st) != 0 && part.size() > 1 && part.back() == '.') {
      part.remove_suffix(1);
      next = joinPosix(dir, part);
    }
    if (stat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        return errorFromErrno(errno, false);
      }
      if (checkName(part) != kOk) {
        return kInvalidName;
      }
      std::string onDisk;
      if (!cache.find(dir, part, onDisk)) {
        return kPathNotFound;
      }
      next = joinPosix(dir, onDisk);
      if (stat(next.c_str(), &st) != 0) {
        return kPathNotFound;
      }
    }
    if (!S_ISDIR(st.st_mode)) {
      return kPathNotFound;
    }
    dir = std::move(next);
  }
  return hold(dir, out);
}

bool Resolver::statEntry(const HeldFolder& folder, const std::string& name, Entry& out) {
  if (sys_.fstatat(folder.fd(), name.c_str(), &out.self, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  out.isLink = S_ISLNK(out.self.st_mode);
  out.st = out.self;
  struct stat target {};
  if (out.isLink && sys_.fstatat(folder.fd(), name.c_str(), &target, 0) == 0) {
    out.st = target;
  }
  errno = 0;
  return true;
}

ErrorCode Resolver::find(const Path& path, Entry& out, For purpose) {
  const Drive* drive = nullptr;
  std::vector<std::string_view> parts;
  if (const ErrorCode code = parse(path, out, drive, parts)) {
    return code;
  }
  if (parts.empty()) {
    out.isRoot = true;
    out.posix = drive->root;
    if (const ErrorCode code = hold(drive->root, out.folder)) {
      return code;
    }
    out.exists = true;
    out.st = out.self = out.folder->opened();
    return kOk;
  }
  const bool typed = path.origin() == Path::Origin::Typed;
  Folder folder;
  if (const ErrorCode code = holdParent(*drive, parts, typed, folder)) {
    return code;
  }
  out.given = std::string(parts.back());
  return findIn(folder, path.origin(), out, purpose);
}

ErrorCode Resolver::findIn(const Folder& folder, Path::Origin origin, Entry& out, For purpose) {
  const bool typed = origin == Path::Origin::Typed;
  // A typed name that is not on disk as spelled must be one the platform allows.
  const auto refusedTyped = [&] { return typed && checkName(out.given) != kOk; };
  out.folder = folder;
  out.name = out.given;
  out.posix = joinPosix(folder->posix(), out.name);
  const auto readFolder = [&] {
    return out.folderRead || (out.folderRead = folderStatus(*folder, out.folderSt));
  };
  if (purpose == For::Creating && readFolder() &&
      cache.knownMissing(folder->posix(), out.folderSt, out.given)) {
    return refusedTyped() ? kInvalidName : kOk;
  }
  if (statEntry(*folder, out.name, out)) {
    out.exists = true;
    return kOk;
  }
  if (errno != ENOENT) {
    return errorFromErrno(errno, true);
  }
  if (refusedTyped()) {
    return kInvalidName;
  }
  // An entry picked on disk that is gone is missing: another letter case is
  // another file. Only a new or typed name meets its case variants.
  std::string onDisk;
  if ((origin != Path::Origin::Disk || purpose == For::Creating) && readFolder() &&
      cache.find(folder->posix(), folder->fd(), out.folderSt, out.given, onDisk) &&
      statEntry(*folder, onDisk, out)) {
    out.name = onDisk;
    out.posix = joinPosix(folder->posix(), onDisk);
    out.exists = true;
  }
  return kOk;
}

ErrorCode Resolver::findExisting(const Path& path, Entry& out, ErrorCode missing) {
  if (const ErrorCode code = find(path, out, For::Reaching)) {
    return code;
  }
  return out.exists ? kOk : missing;
}

ErrorCode Resolver::enter(const Path& path) {
  Entry at;
  if (const ErrorCode code = findExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (!S_ISDIR(at.st.st_mode)) {
    return kNotADirectory;
  }
  const int fd =
      at.isRoot ? -1 : sys_.openat(at.folder->fd(), at.at(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  if (!at.isRoot && fd < 0) {
    return errorFromErrno(errno);
  }
  const int rc = sys_.fchdir(at.isRoot ? at.folder->fd() : fd);
  const int err = errno;
  if (fd >= 0) {
    close(fd);
  }
  if (rc != 0) {
    return errorFromErrno(err);
  }
  cwd = lettered(at.letter, at.posix);
  driveFolders[at.letter] = cwd;
  return kOk;
}

}  // namespace platform::detail
