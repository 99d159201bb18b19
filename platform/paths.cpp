// Lettered paths and their POSIX counterparts, and the case-insensitive
// resolution of typed and new names with its per-folder cache.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/fs_impl.h"
#include "platform/text.h"

namespace platform {
namespace detail {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File systems that match names without regard to case on their own.
bool foldsCase(int dirFd) {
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
  long flags = 0;
#ifdef FS_CASEFOLD_FL
  if (ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
    return true;
  }
#endif
  return false;
}

}  // namespace

ErrorCode checkName(std::string_view name) {
  if (name.empty()) {
    return kInvalidName;
  }
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' ||
        c == '*' || c == '/' || c == '\\') {
      return kInvalidName;
    }
  }
  return name.size() > kMaxComponent ? kFilenameTooLong : kOk;
}

ErrorCode checkDiskName(std::string_view name) {
  if (name.empty()) {
    return kInvalidName;
  }
  return name.size() > kMaxComponent ? kFilenameTooLong : kOk;
}

std::string joinPosix(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

bool DirCache::find(const std::string& dir, std::string_view name, std::string& onDisk) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    folders_.erase(dir);
    return false;
  }
  return find(dir, st, name, onDisk);
}

bool DirCache::find(const std::string& dir, const struct stat& st, std::string_view name,
                    std::string& onDisk) {
  auto it = folders_.find(dir);
  bool fresh = false;
  if (it == folders_.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino ||
      !sameTime(it->second.mtime, st.st_mtim) || !sameTime(it->second.ctime, st.st_ctim)) {
    if (folders_.size() >= 256) {
      folders_.clear();
    }
    Folder folder;
    if (!scan(dir, st, folder)) {
      folders_.erase(dir);
      return false;
    }
    it = folders_.insert_or_assign(dir, std::move(folder)).first;
    fresh = true;
  }
  const std::string key = foldCase(name);
  auto hit = it->second.names.find(key);
  if (hit == it->second.names.end() && !fresh && it->second.racy) {
    Folder folder;
    if (!scan(dir, st, folder)) {
      return false;
    }
    it->second = std::move(folder);
    hit = it->second.names.find(key);
  }
  if (hit == it->second.names.end()) {
    return false;
  }
  onDisk = hit->second.front();
  return true;
}

bool DirCache::scan(const std::string& dir, const struct stat& st, Folder& folder) {
  folder.dev = st.st_dev;
  folder.ino = st.st_ino;
  folder.mtime = st.st_mtim;
  folder.ctime = st.st_ctim;
  // A change made later within the same clock tick would keep the folder's
  // times: such a young folder is read again when a name is not found.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto age = [&](const timespec& t) {
    return (now.tv_sec - t.tv_sec) * 1000000000LL + (now.tv_nsec - t.tv_nsec);
  };
  folder.racy = std::min(age(st.st_mtim), age(st.st_ctim)) < 50000000LL;

  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  ++scans_;
  if (foldsCase(fd)) {
    folder.foldsCase = true;
    close(fd);
    return true;
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return false;
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == ".." || n.find('\\') != std::string_view::npos) {
      continue;
    }
    folder.names[foldCase(n)].emplace_back(n);
  }
  closedir(d);
  for (auto& [key, names] : folder.names) {
    if (names.size() > 1) {
      std::sort(names.begin(), names.end());
    }
  }
  return true;
}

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

void DirCache::invalidate(const std::string& dir) {
  folders_.erase(dir);
}

void DirCache::added(const std::string& dir, const struct stat& before, const std::string& name) {
  auto it = folders_.find(dir);
  if (it == folders_.end()) {
    return;
  }
  Folder& folder = it->second;
  struct stat now {};
  if (folder.dev != before.st_dev || folder.ino != before.st_ino ||
      !sameTime(folder.mtime, before.st_mtim) || !sameTime(folder.ctime, before.st_ctim) ||
      stat(dir.c_str(), &now) != 0 || now.st_ino != before.st_ino) {
    folders_.erase(it);
    return;
  }
  if (!folder.foldsCase) {
    auto& names = folder.names[foldCase(name)];
    names.insert(std::upper_bound(names.begin(), names.end(), name), name);
  }
  folder.mtime = now.st_mtim;
  folder.ctime = now.st_ctim;
}

}  // namespace detail

namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<std::string_view> splitBackslash(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= s.size()) {
    const std::size_t end = std::min(s.find('\\', start), s.size());
    if (end > start) {
      parts.push_back(s.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string FileSystem::Impl::fullPath(std::string_view path) const {
  if (path.empty()) {
    return {};
  }
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    return p;  // a network path: not addressable here
  }
  const std::string base = cwd.size() >= 3 ? cwd : std::string("C:\\");
  char letter;
  std::string rest;
  if (p.size() >= 2 && isLetter(p[0]) && p[1] == ':') {
    letter = upperAZ(p[0]);
    rest = p.substr(2);
    if (rest.empty() || rest[0] != '\\') {  // relative to that drive's current folder
      std::string folder = std::string(1, letter) + ":\\";
      if (letter == upperAZ(base[0])) {
        folder = base;
      } else if (auto it = driveFolders.find(letter); it != driveFolders.end()) {
        folder = it->second;
      }
      rest = folder.substr(2) + "\\" + rest;
    }
  } else if (p[0] == '\\') {
    letter = upperAZ(base[0]);
    rest = p;
  } else {
    letter = upperAZ(base[0]);
    rest = base.substr(2) + "\\" + p;
  }
  std::vector<std::string_view> parts;
  for (std::string_view part : splitBackslash(rest)) {
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out(1, letter);
  out += ":\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += '\\';
    }
    out += parts[i];
  }
  return out;
}

std::string FileSystem::Impl::lettered(char letter, const std::string& posix) const {
  const Drive* d = drives.find(letter);
  if (d == nullptr) {
    return {};
  }
  std::string rest = posix.substr(std::min(posix.size(), d->root.size()));
  std::replace(rest.begin(), rest.end(), '/', '\\');
  while (!rest.empty() && rest.front() == '\\') {
    rest.erase(rest.begin());
  }
  while (!rest.empty() && rest.back() == '\\') {
    rest.pop_back();
  }
  return std::string(1, d->letter) + ":\\" + rest;
}

std::string FileSystem::Impl::toWindows(std::string_view posixPath) const {
  const Drive* d = drives.driveOf(posixPath);
  return d == nullptr ? std::string() : lettered(d->letter, std::string(posixPath));
}

ErrorCode FileSystem::Impl::parse(std::string_view path, Located& out, const Drive*& drive,
                                  std::vector<std::string_view>& parts) const {
  out = Located{};
  if (path.empty()) {
    return kPathNotFound;
  }
  out.full = fullPath(path);
  if (out.full.size() < 3 || !isLetter(out.full[0]) || out.full[1] != ':') {
    return kInvalidName;
  }
  out.letter = out.full[0];
  drive = drives.find(out.letter);
  if (drive == nullptr) {
    return kPathNotFound;
  }
  if (!drive->ready || drive->root.empty()) {
    return kNotReady;
  }
  parts = splitBackslash(std::string_view(out.full).substr(3));
  std::size_t length = drive->root.size();
  for (std::string_view part : parts) {
    if (const ErrorCode code = detail::checkDiskName(part)) {
      return code;
    }
    length += 1 + part.size();
  }
  return length >= detail::kMaxPath ? kFilenameTooLong : kOk;
}

bool FileSystem::Impl::exactPosix(std::string_view path, std::string& posix) const {
  Located at;
  const Drive* drive = nullptr;
  std::vector<std::string_view> parts;
  if (parse(path, at, drive, parts) != kOk || parts.empty()) {
    return false;
  }
  posix = drive->root;
  for (std::string_view part : parts) {
    posix = detail::joinPosix(posix, part);
  }
  return true;
}

ErrorCode FileSystem::Impl::locateExisting(std::string_view path, Located& out, ErrorCode missing,
                                           Lookup lookup) {
  if (const ErrorCode code = locate(path, out, lookup)) {
    return code;
  }
  return out.exists ? kOk : missing;
}

ErrorCode FileSystem::Impl::locate(std::string_view path, Located& out, Lookup lookup,
                                   bool trustNames) {
  const Drive* drive = nullptr;
  std::vector<std::string_view> parts;
  if (const ErrorCode code = parse(path, out, drive, parts)) {
    return code;
  }

  if (parts.empty()) {
    out.isRoot = true;
    out.posix = drive->root;
    out.exists = stat(out.posix.c_str(), &out.st) == 0;
    return out.exists ? kOk : kPathNotFound;
  }

  // A typed name that is not on disk as spelled must be one the platform allows.
  const bool typed = lookup == Lookup::Typed;
  auto refusedTyped = [typed](std::string_view name) {
    return typed && detail::checkName(name) != kOk;
  };

  // The folders on the way: as spelled; a typed path may name one in another case.
  std::string dir = drive->root;
  std::string exact = drive->root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    exact = detail::joinPosix(exact, parts[i]);
  }
  struct stat st {};
  struct stat dirSt {};
  if (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    dir = exact;
    dirSt = st;
  } else {
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::string next = detail::joinPosix(dir, parts[i]);
      if (stat(next.c_str(), &st) != 0) {
        if (errno != ENOENT) {
          return detail::errorFromErrno(errno, false);
        }
        if (refusedTyped(parts[i])) {
          return kInvalidName;
        }
        std::string onDisk;
        if (!typed || !cache.find(dir, parts[i], onDisk)) {
          return kPathNotFound;
        }
        next = detail::joinPosix(dir, onDisk);
        if (stat(next.c_str(), &st) != 0) {
          return kPathNotFound;
        }
      }
      if (!S_ISDIR(st.st_mode)) {
        return kPathNotFound;
      }
      dir = std::move(next);
      dirSt = st;
    }
  }

  out.parent = dir;
  out.parentSt = dirSt;
  out.given = std::string(parts.back());
  out.name = out.given;
  out.posix = detail::joinPosix(dir, out.name);
  if (trustNames && cache.knownMissing(dir, dirSt, out.given)) {
    return refusedTyped(out.given) ? kInvalidName : kOk;
  }
  // The link itself first: a missing name costs one call; a link is followed
  // unless it dangles.
  auto statEntry = [&out](const std::string& p) {
    if (lstat(p.c_str(), &out.st) != 0) {
      return false;
    }
    out.isLink = S_ISLNK(out.st.st_mode);
    struct stat target {};
    if (out.isLink && stat(p.c_str(), &target) == 0) {
      out.st = target;
    }
    return true;
  };
  if (statEntry(out.posix)) {
    out.exists = true;
    return kOk;
  }
  if (errno != ENOENT) {
    return detail::errorFromErrno(errno, true);
  }
  if (refusedTyped(out.given)) {
    return kInvalidName;
  }
  // An entry picked on disk that is gone is missing: another letter case is
  // another file. Only a new or typed name meets its case variants.
  std::string onDisk;
  if (lookup != Lookup::Exact && cache.find(dir, dirSt, out.given, onDisk)) {
    const std::string p = detail::joinPosix(dir, onDisk);
    if (statEntry(p)) {
      out.name = onDisk;
      out.posix = p;
      out.exists = true;
    }
  }
  return kOk;
}

}  // namespace platform
