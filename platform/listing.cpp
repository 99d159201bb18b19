// Listing a folder: one pass of readdir and fstatat, names filtered by mask
// and by the attribute rule, sorted without regard to letter case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs_impl.h"
#include "platform/text.h"

namespace platform {
namespace {

char fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' any run of characters, '?' exactly one; letters compared without case.
bool globMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*" || globMatch(pattern, name)) {
    return true;
  }
  // "name.*" and "*." also take names without a dot.
  if (name.find('.') == std::string_view::npos) {
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
      return globMatch(pattern.substr(0, pattern.size() - 2), name);
    }
    if (!pattern.empty() && pattern.back() == '.') {
      return globMatch(pattern.substr(0, pattern.size() - 1), name);
    }
  }
  return false;
}

// Reads one folder, calling `take` with each addressable entry's name and
// attributes. With `foldersOnly`, entries the folder itself reports as
// neither folder nor link are passed over without reading their status.
template <class Take>
ErrorCode readFolder(detail::FlagCache& flags, const std::string& posix, std::string_view mask,
                     bool foldersOnly, Take take) {
  const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOTDIR ? kNotADirectory : detail::errorFromErrno(errno, false);
  }
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return detail::errorFromErrno(errno);
  }
  bool userAttributes = true;
  std::string path = detail::joinPosix(posix, "");
  const std::size_t base = path.size();
  char blob[256];
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        !matchesMask(name, mask)) {
      continue;
    }
    if (foldersOnly && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      continue;
    }
    struct stat st {};
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN) {
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;  // gone since readdir
      }
      link = S_ISLNK(st.st_mode);
    }
    if (e->d_type != DT_UNKNOWN || link) {
      if (fstatat(fd, e->d_name, &st, 0) != 0) {
        // Dangling, a loop, or gone since readdir.
        if (!link || fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
      }
    }
    if (link) {
      // Its own attributes, not its target's: nothing is read through it.
      take(name, detail::linkAttributes(name, S_ISDIR(st.st_mode)));
      continue;
    }
    std::optional<std::uint32_t> stored;
    if (userAttributes && !flags.find(st, stored)) {
      path.resize(base);
      path += name;
      const ssize_t n = getxattr(path.c_str(), detail::kDosAttribName, blob, sizeof blob);
      bool present = true;
      if (n >= 0) {
        stored = detail::decodeDosAttrib(std::string_view(blob, static_cast<std::size_t>(n)));
      } else if (errno == ENOTSUP) {
        userAttributes = false;
      } else if (errno == ERANGE) {
        stored = detail::readDosFlags(path);
      } else {
        present = errno != ENODATA;  // another failure: not known to be bare
      }
      if (userAttributes) {
        flags.put(st, stored, present, now);
      }
    }
    take(name, detail::attributesOf(name, st.st_mode, stored));
  }
  closedir(d);
  return kOk;
}

}  // namespace

bool passesFilter(std::uint32_t attributes, AttrFilter filter) {
  constexpr std::uint32_t kExclusive = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  if ((attributes & kExclusive & ~filter.flags) != 0) {
    return false;
  }
  return filter.normal || (attributes & filter.flags) != 0;
}

bool matchesMask(std::string_view name, std::string_view mask) {
  bool anyPattern = false;
  std::size_t start = 0;
  while (start <= mask.size()) {
    const std::size_t end = std::min(mask.find(';', start), mask.size());
    std::string_view pattern = mask.substr(start, end - start);
    while (!pattern.empty() && pattern.front() == ' ') {
      pattern.remove_prefix(1);
    }
    while (!pattern.empty() && pattern.back() == ' ') {
      pattern.remove_suffix(1);
    }
    if (!pattern.empty()) {
      anyPattern = true;
      if (matchesPattern(pattern, name)) {
        return true;
      }
    }
    start = end + 1;
  }
  return !anyPattern;
}

ErrorCode FileSystem::Impl::listEntries(std::string_view directory, std::string_view mask,
                                        AttrFilter filter, std::vector<FileEntry>& out) {
  out.clear();
  Located at;
  if (const ErrorCode code = locateExisting(directory, at, kPathNotFound)) {
    return code;
  }
  const ErrorCode code = readFolder(this->flags, at.posix, mask, false,
                                    [&](std::string_view name, std::uint32_t attributes) {
                                      if (passesFilter(attributes, filter)) {
                                        out.push_back(FileEntry{std::string(name), attributes});
                                      }
                                    });
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
    return compareNoCase(a.name, b.name) < 0;
  });
  return code;
}

ErrorCode FileSystem::Impl::listSubdirectories(std::string_view directory,
                                               std::vector<std::string>& out) {
  out.clear();
  Located at;
  if (const ErrorCode code = locateExisting(directory, at, kPathNotFound)) {
    return code;
  }
  const ErrorCode code = readFolder(
      this->flags, at.posix, "*", true, [&](std::string_view name, std::uint32_t attributes) {
        if ((attributes & kAttrDirectory) != 0 && (attributes & (kAttrHidden | kAttrSystem)) == 0) {
          out.emplace_back(name);
        }
      });
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return compareNoCase(a, b) < 0; });
  return code;
}

}  // namespace platform
