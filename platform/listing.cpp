// Listing a folder: one pass of readdir and fstatat, names filtered by mask
// and by the attribute rule, in alphabetical order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/collation.h"
#include "platform/fs_impl.h"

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
    if (fstatat(fd, e->d_name, &st, 0) != 0 &&
        fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone since readdir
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

ErrorCode FileSystem::Impl::sharedRead(const Located& at, const FolderRead*& read) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  for (const FolderRead& r : shared) {
    if (r.posix == at.posix && r.st.st_ino == at.st.st_ino && r.st.st_dev == at.st.st_dev &&
        same(r.st.st_mtim, at.st.st_mtim) && same(r.st.st_ctim, at.st.st_ctim)) {
      read = &r;
      return kOk;
    }
  }
  FolderRead fresh{at.posix, at.st, {}};
  const ErrorCode code = readFolder(
      this->flags, at.posix, "*", false, [&](std::string_view name, std::uint32_t attributes) {
        fresh.entries.push_back(FileEntry{std::string(name), attributes});
      });
  if (code != kOk) {
    return code;
  }
  sortAlphabetically(fresh.entries,
                     [](const FileEntry& e) -> const std::string& { return e.name; });
  std::erase_if(shared, [&](const FolderRead& r) { return r.posix == at.posix; });
  shared.push_back(std::move(fresh));
  read = &shared.back();
  return kOk;
}

ErrorCode FileSystem::Impl::listEntries(std::string_view directory, std::string_view mask,
                                        AttrFilter filter, std::vector<FileEntry>& out) {
  out.clear();
  Located at;
  if (const ErrorCode code = locateExisting(directory, at, kPathNotFound)) {
    return code;
  }
  if (sharing > 0) {
    const FolderRead* read = nullptr;
    const ErrorCode code = sharedRead(at, read);
    if (code == kOk) {
      for (const FileEntry& e : read->entries) {
        if (matchesMask(e.name, mask) && passesFilter(e.attributes, filter)) {
          out.push_back(e);
        }
      }
    }
    return code;
  }
  const ErrorCode code = readFolder(this->flags, at.posix, mask, false,
                                    [&](std::string_view name, std::uint32_t attributes) {
                                      if (passesFilter(attributes, filter)) {
                                        out.push_back(FileEntry{std::string(name), attributes});
                                      }
                                    });
  sortAlphabetically(out, [](const FileEntry& e) -> const std::string& { return e.name; });
  return code;
}

namespace {

bool listedFolder(std::uint32_t attributes) {
  return (attributes & kAttrDirectory) != 0 && (attributes & (kAttrHidden | kAttrSystem)) == 0;
}

}  // namespace

ErrorCode FileSystem::Impl::listSubdirectories(std::string_view directory,
                                               std::vector<std::string>& out) {
  out.clear();
  Located at;
  if (const ErrorCode code = locateExisting(directory, at, kPathNotFound)) {
    return code;
  }
  if (sharing > 0) {
    const FolderRead* read = nullptr;
    const ErrorCode code = sharedRead(at, read);
    if (code == kOk) {
      for (const FileEntry& e : read->entries) {
        if (listedFolder(e.attributes)) {
          out.push_back(e.name);
        }
      }
    }
    return code;
  }
  const ErrorCode code = readFolder(this->flags, at.posix, "*", true,
                                    [&](std::string_view name, std::uint32_t attributes) {
                                      if (listedFolder(attributes)) {
                                        out.emplace_back(name);
                                      }
                                    });
  sortAlphabetically(out, [](const std::string& name) -> const std::string& { return name; });
  return code;
}

FileSystem::SharedReads::SharedReads(FileSystem& fs) : fs_(fs) {
  ++fs_.impl_->sharing;
}

FileSystem::SharedReads::~SharedReads() {
  if (--fs_.impl_->sharing == 0) {
    fs_.impl_->shared.clear();
  }
}

}  // namespace platform
