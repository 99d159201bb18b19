// Lettered paths and their POSIX counterparts, and the checks of names.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/detail.h"
#include "platform/resolver.h"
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

namespace detail {

std::string Resolver::fullPath(std::string_view path) const {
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

std::string Resolver::lettered(char letter, std::string_view posix) const {
  const Drive* d = drives.find(letter);
  if (d == nullptr) {
    return {};
  }
  std::string rest(posix.substr(std::min(posix.size(), d->root.size())));
  std::replace(rest.begin(), rest.end(), '/', '\\');
  while (!rest.empty() && rest.front() == '\\') {
    rest.erase(rest.begin());
  }
  while (!rest.empty() && rest.back() == '\\') {
    rest.pop_back();
  }
  return std::string(1, d->letter) + ":\\" + rest;
}

std::string Resolver::toWindows(std::string_view posixPath) const {
  const Drive* d = drives.driveOf(posixPath);
  return d == nullptr ? std::string() : lettered(d->letter, posixPath);
}

namespace {

// A typed name loses its trailing dots and spaces, as the platform's own
// calls drop them; "." and ".." are folded away before.
std::string_view trimmedTyped(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    name.remove_suffix(1);
  }
  return name;
}

}  // namespace

ErrorCode Resolver::parse(const Path& path, Entry& out, const Drive*& drive,
                          std::vector<std::string_view>& parts) const {
  out = Entry{};
  if (path.text().empty()) {
    return kPathNotFound;
  }
  out.full = fullPath(path.text());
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
  // The last name is the user's own (folders on the way, most often the
  // pane's path spelled as on disk, are matched as spelled first); one made
  // only of dots and spaces names the folder that holds it.
  if (path.origin() == Path::Origin::Typed && !parts.empty()) {
    parts.back() = trimmedTyped(parts.back());
    if (parts.back().empty()) {
      parts.pop_back();
    }
  }
  std::size_t length = drive->root.size();
  for (std::string_view part : parts) {
    if (const ErrorCode code = checkDiskName(part)) {
      return code;
    }
    length += 1 + part.size();
  }
  return length >= kMaxPath ? kFilenameTooLong : kOk;
}

}  // namespace detail
}  // namespace platform
