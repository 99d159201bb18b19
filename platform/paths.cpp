// Lettered paths and their POSIX counterparts, and the case-insensitive
// resolution of typed and new names through the folder-name cache.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs_impl.h"
#include "platform/text.h"

namespace platform {
namespace detail {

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

std::string_view folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string joinPosix(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out += dir;
  if (out.empty() || out.back() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

}  // namespace detail

namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<std::string_view> splitBackslash(std::string_view s) {
  std::vector<std::string_view> parts;
  parts.reserve(static_cast<std::size_t>(std::count(s.begin(), s.end(), '\\')) + 1);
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

// A lettered path from the root whose parts are plain names (no `.`, `..`,
// empty part or slash): what the layer's callers pass nearly always, and its
// own full path but for the letter's case.
bool plainFromRoot(std::string_view p) {
  if (p.size() < 3 || !isLetter(p[0]) || p[1] != ':' || p[2] != '\\') {
    return false;
  }
  std::size_t start = 3;
  while (start < p.size()) {
    const std::size_t end = std::min(p.find('\\', start), p.size());
    const std::string_view part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  return p.back() != '\\' || p.size() == 3;
}

}  // namespace

std::string FileSystem::Impl::fullPath(std::string_view path) const {
  if (path.empty()) {
    return {};
  }
  if (plainFromRoot(path)) {
    std::string out(path);
    out[0] = upperAZ(out[0]);
    return out;
  }
  std::string p(path);
  std::replace(p.begin(), p.end(), '/', '\\');
  if (p.size() >= 2 && p[0] == '\\' && p[1] == '\\') {
    return p;  // a network path: not addressable here
  }
  static const std::string kDriveC = "C:\\";
  const std::string& base = cwd.size() >= 3 ? cwd : kDriveC;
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

bool FileSystem::Impl::exactEntry(const Drive& drive, const std::vector<std::string_view>& parts,
                                  Located& out) {
  std::string parent = drive.root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    parent = detail::joinPosix(parent, parts[i]);
  }
  std::string posix = detail::joinPosix(parent, parts.back());
  if (!statEntry(posix, out)) {
    out.isLink = false;
    return false;
  }
  out.parent = std::move(parent);
  out.given = std::string(parts.back());
  out.name = out.given;
  out.posix = std::move(posix);
  out.exists = true;
  return true;
}

ErrorCode FileSystem::Impl::locateExisting(std::string_view path, Located& out, ErrorCode missing,
                                           Lookup lookup) {
  if (const ErrorCode code = locate(path, out, lookup)) {
    return code;
  }
  return out.exists ? kOk : missing;
}

ErrorCode FileSystem::Impl::locateFolder(const Drive& drive,
                                         const std::vector<std::string_view>& parts, bool typed,
                                         std::string& dir, struct stat& dirSt) {
  // As spelled; a typed path may name one in another case.
  dir = drive.root;
  std::string exact = drive.root;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    exact = detail::joinPosix(exact, parts[i]);
  }
  struct stat st {};
  if (sys.settledStatus(exact, st) || (stat(exact.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    dir = exact;
    dirSt = st;
    return kOk;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string next = detail::joinPosix(dir, parts[i]);
    if (stat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        return detail::errorFromErrno(errno, false);
      }
      if (typed && detail::checkName(parts[i]) != kOk) {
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
  return kOk;
}

bool FileSystem::Impl::statEntry(const std::string& p, Located& out) {
  if (lstat(p.c_str(), &out.st) != 0) {
    return false;
  }
  out.isLink = S_ISLNK(out.st.st_mode);
  struct stat target {};
  if (out.isLink && stat(p.c_str(), &target) == 0) {
    out.st = target;
  }
  return true;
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

  // A name from the disk that is there as spelled is found with one call: the
  // folders on the way are then folders. Any other case takes the walk below,
  // which tells a missing folder from a missing name.
  if (lookup == Lookup::Exact && exactEntry(*drive, parts, out)) {
    return kOk;
  }

  // A typed name that is not on disk as spelled must be one the platform allows.
  const bool typed = lookup == Lookup::Typed;
  auto refusedTyped = [typed](std::string_view name) {
    return typed && detail::checkName(name) != kOk;
  };

  // The folders on the way.
  std::string dir;
  struct stat dirSt {};
  if (const ErrorCode code = locateFolder(*drive, parts, typed, dir, dirSt)) {
    return code;
  }

  out.parent = dir;
  out.parentSt = dirSt;
  out.given = std::string(parts.back());
  out.name = out.given;
  out.posix = detail::joinPosix(dir, out.name);
  if (trustNames && cache.knownMissing(dir, dirSt, out.given)) {
    return refusedTyped(out.given) ? kInvalidName : kOk;
  }
  if (statEntry(out.posix, out)) {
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
    if (statEntry(p, out)) {
      out.name = onDisk;
      out.posix = p;
      out.exists = true;
    }
  }
  return kOk;
}

}  // namespace platform
