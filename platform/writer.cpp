// The save's writer. A save changes the content of a file, not what the file
// is: where a new file beside it can take its place with nothing lost (no
// symbolic link on the way, a single hard link, the same owner, group, mode
// and extended attributes, a writable folder), the new content goes there and
// is renamed over the file once complete. Otherwise the former content is
// kept aside in an unnamed copy and the file is written in place, and put
// back from that copy when the save fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/rooms.h"

namespace platform {
namespace {

// A full disk is reported as the text-file runtime reports it, whatever the
// system called it (ENOSPC, EDQUOT, EFBIG).
ErrorCode saveCode(ErrorCode code) {
  return code == kDiskFull ? kRuntimeDiskFull : code;
}

// The file a path finally names, symbolic links followed; the last one may
// be missing (a dangling link names the file it would create). errno on
// failure (ELOOP for a loop).
int finalTarget(std::string path, std::string& out, bool& throughLink) {
  throughLink = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && errno != ENOENT) {
      return errno;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = path;
      return 0;
    }
    throughLink = true;
    std::string link(4096, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) {
      return errno;
    }
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : detail::joinPosix(detail::folderOf(path), link);
  }
  return ELOOP;
}

// Extended attributes of a file by name (links not followed), or of an open
// file, by name.
std::map<std::string, std::string> attributesOf(const std::string* path, int fd) {
  std::map<std::string, std::string> out;
  for (auto& [name, value] : detail::extendedAttributes(path, fd)) {
    out.emplace(std::move(name), std::move(value));
  }
  return out;
}

// Gives the new file `fd` the owner, group, mode and extended attributes
// (access lists included) of the file at `path`, whose status is `st`. False
// when any of them cannot be kept: the new file would then lose something.
bool takeIdentity(System& sys, int fd, const std::string& path, const struct stat& st) {
  struct stat now {};
  if (fstat(fd, &now) != 0) {
    return false;
  }
  if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
      sys.fchown(fd, st.st_uid, st.st_gid) != 0) {
    return false;
  }
  const std::map<std::string, std::string> wanted = attributesOf(&path, -1);
  // An access list inherited from the folder's default one would be new.
  for (const auto& [name, value] : attributesOf(nullptr, fd)) {
    if (wanted.count(name) == 0 && sys.fremovexattr(fd, name.c_str()) != 0) {
      return false;
    }
  }
  // The mode after the owner (a change of owner clears set-id bits), the
  // access list after the mode (it carries the group bits).
  if (sys.fchmod(fd, st.st_mode & 07777) != 0) {
    return false;
  }
  for (const auto& [name, value] : wanted) {
    if (sys.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return fstat(fd, &now) == 0 && now.st_uid == st.st_uid && now.st_gid == st.st_gid &&
         (now.st_mode & 07777) == (st.st_mode & 07777) && attributesOf(nullptr, fd) == wanted;
}

// An unnamed file holding a copy of `in`'s content: in `folder` when it
// can be made there (same volume, so the copy can share blocks), else in the
// temporary folder. errno of the last attempt on failure; a process that can
// open no more files tries no other place.
int unnamedCopy(System& sys, int in, const std::string& folder, int& out) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string places[] = {folder, tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "/tmp"};
  int err = 0;
  for (const std::string& place : places) {
    int fd = sys.openat(AT_FDCWD, place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      std::string name;
      if ((err = detail::openTemp(sys, AT_FDCWD, place, name, fd, 0600)) == 0) {
        sys.unlinkat(AT_FDCWD, name.c_str(), 0);
      }
    } else if (fd < 0) {
      err = errno;
    }
    if (fd < 0) {
      if (err == EMFILE || err == ENFILE) {
        return err;
      }
      continue;
    }
    struct stat st {};
    if (lseek(in, 0, SEEK_SET) != 0 || fstat(in, &st) != 0) {
      err = errno;
    } else if ((err = detail::copyContent(sys, in, fd, st)) == 0) {
      out = fd;
      return 0;
    }
    close(fd);
  }
  return err;
}

}  // namespace

struct FileSystem::Writer::State {
  FileSystem::Rooms* fs = nullptr;
  std::string winPath;  // as given, for the trace
  std::string target;   // the file itself, links followed
  std::string temp;     // beside the target: the new content, renamed over it
  int fd = -1;          // where the new content goes
  // Writing in place: the former content, its size and the file's mode.
  int former = -1;
  off_t formerSize = 0;
  mode_t mode = 0;
  bool committed = false;
  bool restored = false;
  ErrorCode error = kOk;

  bool inPlace() const { return former >= 0; }

  // Puts the former content back after a failed write in place; best effort,
  // since the first failure is the one reported.
  void restore() {
    if (!inPlace() || restored) {
      return;
    }
    restored = true;
    struct stat st {};
    if (ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0 && lseek(former, 0, SEEK_SET) == 0 &&
        fstat(former, &st) == 0 && detail::copyContent(fs->keeper, former, fd, st) == 0) {
      if (ftruncate(fd, formerSize) == 0) {
        fs->keeper.fsync(fd);
      }
    }
  }

  ErrorCode fail(ErrorCode code) {
    error = code;
    restore();
    return code;
  }

  // Opens the target to be written in place, its former content kept aside
  // until the save is complete.
  ErrorCode openInPlace(const struct stat& st, const std::string& folder);

  // The first failure again, or kAccessDenied once committed.
  ErrorCode usable() const { return error == kOk && committed ? kAccessDenied : error; }
};

FileSystem::Writer::Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}

FileSystem::Writer::~Writer() {
  State& s = *state_;
  if (!s.committed) {
    s.restore();
  }
  if (s.fd >= 0) {
    close(s.fd);
  }
  if (s.former >= 0) {
    close(s.former);
  }
  if (!s.committed && !s.temp.empty()) {
    s.fs->keeper.unlinkat(AT_FDCWD, s.temp.c_str(), 0);
  }
}

ErrorCode FileSystem::Writer::write(std::string_view bytes) {
  State& s = *state_;
  ErrorCode code = s.usable();
  if (code == kOk) {
    if (const int err = detail::writeAll(s.fs->keeper, s.fd, bytes.data(), bytes.size())) {
      code = detail::errorFromErrno(err);
    }
  }
  code = saveCode(code);
  if (code != kOk) {
    s.fail(code);
  }
  s.fs->trace("WriteFile", {s.winPath, std::to_string(bytes.size())}, std::to_string(code));
  return code;
}

ErrorCode FileSystem::Writer::commit() {
  State& s = *state_;
  ErrorCode code = s.usable();
  if (code == kOk && s.fs->keeper.fsync(s.fd) != 0) {
    code = detail::errorFromErrno(errno);
  }
  if (code == kOk && s.inPlace()) {
    // Writing clears the set-id bits of a file another user owns.
    struct stat st {};
    if (fstat(s.fd, &st) == 0 && (st.st_mode & 07777) != s.mode) {
      s.fs->keeper.fchmod(s.fd, s.mode);
    }
  }
  if (code == kOk) {
    const int rc = close(s.fd);
    s.fd = -1;
    if (rc != 0) {
      code = detail::errorFromErrno(errno);
    }
  }
  if (code == kOk && !s.inPlace() &&
      s.fs->keeper.renameat(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.target.c_str(), 0) != 0) {
    code = detail::errorFromErrno(errno);
  }
  code = saveCode(code);
  if (code == kOk) {
    s.committed = true;
  } else if (s.fd < 0 && s.inPlace()) {
    // Closed, then failed: reopen to put the former content back.
    s.fd = s.fs->keeper.openat(AT_FDCWD, s.target.c_str(), O_WRONLY | O_CLOEXEC, 0);
    s.fail(code);
  } else {
    s.fail(code);
  }
  s.fs->trace("CloseWrite", {s.winPath}, std::to_string(code));
  return code;
}

ErrorCode FileSystem::Writer::State::openInPlace(const struct stat& st, const std::string& folder) {
  System& sys = fs->keeper;
  State& state = *this;
  state.temp.clear();
  state.fd =
      sys.openat(AT_FDCWD, state.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (state.fd < 0) {
    return saveCode(detail::errorFromErrno(errno));
  }
  const int in =
      sys.openat(AT_FDCWD, state.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (in < 0) {
    const int err = errno;
    close(state.fd);
    return saveCode(detail::errorFromErrno(err));
  }
  const int err = unnamedCopy(sys, in, folder, state.former);
  close(in);
  if (err != 0 || ftruncate(state.fd, 0) != 0) {
    const ErrorCode code = saveCode(detail::errorFromErrno(err != 0 ? err : errno));
    close(state.fd);
    if (state.former >= 0) {
      close(state.former);
    }
    return code;
  }
  state.formerSize = st.st_size;
  state.mode = st.st_mode & 07777;
  return kOk;
}

ErrorCode FileSystem::Rooms::startWriting(const Path& path, std::unique_ptr<Writer::State>& state) {
  Rooms& rooms = *this;
  detail::Entry at;
  if (const ErrorCode code = rooms.resolver.find(path, at, detail::Resolver::For::Reaching)) {
    return code;
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  System& sys = rooms.keeper;
  state = std::make_unique<Writer::State>();
  state->fs = &rooms;
  state->winPath = path.text();
  bool throughLink = false;
  if (const int err = finalTarget(at.posix, state->target, throughLink)) {
    return detail::errorFromErrno(err == ELOOP ? ENOENT : err);
  }
  struct stat st {};
  const bool exists = stat(state->target.c_str(), &st) == 0;
  if (exists) {
    // The entry found, not the name as given: that could be a case variant.
    const std::uint32_t attrs = rooms.changer.attributesOf(at);
    if ((attrs & (kAttrDirectory | kAttrReadOnly | kAttrHidden | kAttrSystem)) != 0 ||
        !S_ISREG(st.st_mode)) {
      return kAccessDenied;
    }
  }
  const std::string folder(detail::folderOf(state->target));
  // Beside the file, when a new file can take its place with nothing lost.
  if (!exists || (!throughLink && st.st_nlink == 1)) {
    const int err =
        detail::openTemp(sys, AT_FDCWD, folder, state->temp, state->fd, exists ? 0600 : 0666);
    if (err == 0 && exists && !takeIdentity(sys, state->fd, state->target, st)) {
      close(state->fd);
      sys.unlinkat(AT_FDCWD, state->temp.c_str(), 0);
      state->fd = -1;
      state->temp.clear();
    } else if (err != 0 && (!exists || (err != EACCES && err != EPERM))) {
      return saveCode(detail::errorFromErrno(err, false));
    }
  }
  return state->fd < 0 ? state->openInPlace(st, folder) : kOk;
}

ErrorCode FileSystem::openWriter(const Path& path, std::unique_ptr<Writer>& writer) {
  std::unique_ptr<Writer::State> state;
  const ErrorCode code = rooms_->startWriting(path, state);
  if (code == kOk) {
    writer.reset(new Writer(std::move(state)));
  }
  rooms_->trace("OpenWrite", {path.text()}, std::to_string(code));
  return code;
}

}  // namespace platform
