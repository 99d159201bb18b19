// Listing a folder: one pass of readdir and fstatat, names filtered by mask
// and by the attribute rule, in alphabetical order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>

#include "platform/busy.h"
#include "platform/clock.h"
#include "platform/collation.h"
#include "platform/lister.h"
#include "platform/resolver.h"
#include "platform/text.h"

namespace platform {
namespace {

// '*' any run of characters, '?' exactly one character (one code point);
// both strings already folded.
bool globMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += charLength(name.substr(n));
    } else if (p < pattern.size() && pattern[p] != '*' && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      resume += charLength(name.substr(resume));
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Letters compared without regard to case, as names are matched.
bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") {
    return true;
  }
  const std::string foldedPattern = foldCase(pattern);
  const std::string foldedName = foldCase(name);
  pattern = foldedPattern;
  name = foldedName;
  if (globMatch(pattern, name)) {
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

using detail::Examined;
using detail::Needs;

// A filter that admits hidden, system and normal entries leaves out only
// folders and volumes: it needs neither the stored flags nor the mode. One
// without "normal" takes an entry by its flags, so it needs them, and the
// mode too when read-only is among them.
Needs needsOf(AttrFilter filter, FileSystem::Listed listed) {
  if (listed == FileSystem::Listed::Attributes) {
    return Needs{};
  }
  constexpr std::uint32_t kFromFlags = kAttrHidden | kAttrSystem;
  return Needs{!filter.normal || (filter.flags & kFromFlags) != kFromFlags,
               !filter.normal && (filter.flags & kAttrReadOnly) != 0, false};
}

bool isFolder(const Examined& e) {
  return e.statted ? S_ISDIR(e.st.st_mode) : e.type == DT_DIR;
}

// A link's type must be read to tell a folder, and so must an unknown one.
bool mayBeFolder(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

bool mayBeFolder(const Examined& e) {
  return mayBeFolder(e.type);
}

bool wantsStatus(const Examined& e, const Needs& needs) {
  if (e.statted || e.gone || (needs.foldersOnly && !mayBeFolder(e))) {
    return false;
  }
  return e.type == DT_LNK || e.type == DT_UNKNOWN || needs.mode || needs.flags;
}

bool wantsFlags(const Examined& e, const Needs& needs) {
  return needs.flags && !e.flagsRead && !e.gone && !e.link &&
         (!needs.foldersOnly || isFolder(e) || wantsStatus(e, needs));
}

// One fstatat (two for a link); false when the entry is gone.
bool readStatus(int fd, Examined& e) {
  e.statted = true;
  e.link = e.type == DT_LNK;
  struct stat st {};
  const bool found = [&] {
    if (e.type == DT_UNKNOWN) {
      if (fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
      }
      e.link = S_ISLNK(st.st_mode);
      if (!e.link) {
        return true;
      }
    }
    // A link is followed only to tell a folder; dangling or a loop, it is itself.
    return fstatat(fd, e.name.c_str(), &st, 0) == 0 ||
           (e.link && fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
  }();
  e.st = Examined::Status{st.st_mode, st.st_dev, st.st_ino, st.st_ctim};
  return found;
}

// What keys the flags of `e` in their cache.
struct stat cacheKey(const Examined& e) {
  struct stat st {};
  st.st_dev = e.st.st_dev;
  st.st_ino = e.st.st_ino;
  st.st_ctim = e.st.st_ctim;
  return st;
}

// The stored flags of `e`, in the folder named `folder` (a path to its open
// descriptor): one attribute read unless the cache knows them.
void readFlags(const std::string& folder, const detail::FlagCache& flags, Examined& e,
               bool& userAttributes) {
  e.flagsRead = true;
  if (!userAttributes || flags.find(cacheKey(e), e.stored)) {
    return;
  }
  const detail::DosRecord record = detail::readDosRecord(detail::joinPosix(folder, e.name));
  if (!record.supported) {
    userAttributes = false;
    return;
  }
  e.fresh = true;
  e.present = record.present;
  e.stored = record.flags;
}

// Reads what `needs` asks of `e` and it does not hold yet. Touches nothing
// shared but reads of the cache, so several threads may examine different entries.
void examine(int fd, const std::string& folder, const detail::FlagCache& flags, const Needs& needs,
             Examined& e, bool& userAttributes) {
  if (wantsStatus(e, needs)) {
    e.gone = !readStatus(fd, e);
  }
  if (wantsFlags(e, needs) && (!needs.foldersOnly || isFolder(e))) {
    readFlags(folder, flags, e, userAttributes);
  }
}

// Below this many entries one thread examines them all: starting another
// costs more than it saves.
constexpr std::size_t kEntriesPerThread = 4096;

// Examines every entry of the folder open as `fd`, as far as
// `needs` asks, the status and flag reads of many entries spread over the
// cores; the flags read are kept in the cache afterwards, on one thread.
void examineAll(int fd, detail::FlagCache& flags, std::vector<Examined>& entries,
                const Needs& needs) {
  const std::size_t work = static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(),
      [&](const Examined& e) { return wantsStatus(e, needs) || wantsFlags(e, needs); }));
  if (work == 0) {
    return;
  }
  const timespec now = wallTimespec();
  // Attributes have no call relative to a folder: each name is reached
  // through the open folder itself, never through its path again.
  const std::string folder = "/proc/self/fd/" + std::to_string(fd);
  const std::size_t threads = std::clamp<std::size_t>(
      work / kEntriesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<char> userAttributes(threads, 1);
  auto part = [&](std::size_t t) {
    bool user = true;
    for (std::size_t i = t; i < entries.size(); i += threads) {
      examine(fd, folder, flags, needs, entries[i], user);
      stillBusy();
    }
    userAttributes[t] = user ? 1 : 0;
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    helpers.emplace_back(part, t);
  }
  part(0);
  for (auto& h : helpers) {
    h.join();
  }
  const bool keep =
      std::find(userAttributes.begin(), userAttributes.end(), 0) == userAttributes.end();
  for (Examined& e : entries) {
    if (e.fresh && keep && !e.gone) {
      flags.put(cacheKey(e), e.stored, e.present, now);
    }
    e.fresh = false;
  }
}

// The attributes of an examined entry; what was not read (the status of a
// file, its flags) is what no list that reads it needs.
std::uint32_t attributesOfEntry(const Examined& e) {
  if (e.link) {
    return detail::linkAttributes(e.name, S_ISDIR(e.st.st_mode));
  }
  const mode_t mode = e.statted ? e.st.st_mode : (isFolder(e) ? S_IFDIR | 0755 : S_IFREG | 0644);
  return detail::attributesOf(e.name, mode, e.stored);
}

// Reads the entries that match `mask` of the folder open as `fd` (which it
// closes), examined as `needs` asks. With `shown` (a read for one list
// alone), entries the list never shows (with `foldersOnly`, those the folder
// itself reports as files) are passed over.
ErrorCode readFolder(int fd, detail::FlagCache& flags, std::string_view mask, const Needs& needs,
                     bool shown, std::vector<Examined>& entries) {
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return detail::errorFromErrno(errno);
  }
  // The names first, then the entries at their exact number: a folder of
  // 100,000 files never holds two growing copies of its larger entries.
  std::vector<std::pair<std::string, unsigned char>> names;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        !matchesMask(name, mask)) {
      continue;
    }
    if (shown && needs.foldersOnly && !mayBeFolder(e->d_type)) {
      continue;
    }
    names.emplace_back(name, e->d_type);
  }
  entries.reserve(entries.size() + names.size());
  for (auto& [name, type] : names) {
    Examined& entry = entries.emplace_back();
    entry.name = std::move(name);
    entry.type = type;
  }
  std::vector<std::pair<std::string, unsigned char>>().swap(names);
  examineAll(fd, flags, entries, needs);
  closedir(d);
  std::erase_if(entries, [](const Examined& e) { return e.gone; });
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

namespace detail {

ErrorCode Lister::sharedRead(const std::string& posix, const struct stat& st, int fd,
                             const Needs& needs, const FolderRead*& read) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  for (FolderRead& r : shared_) {
    if (r.posix == posix && r.st.st_ino == st.st_ino && r.st.st_dev == st.st_dev &&
        same(r.st.st_mtim, st.st_mtim) && same(r.st.st_ctim, st.st_ctim)) {
      // What an earlier list did not need is read now, once.
      examineAll(fd, flags_, r.entries, needs);
      close(fd);
      read = &r;
      return kOk;
    }
  }
  FolderRead fresh{posix, st, {}};
  if (const ErrorCode code = readFolder(fd, flags_, "*", needs, false, fresh.entries)) {
    return code;
  }
  sortAlphabetically(fresh.entries, [](const Examined& e) -> const std::string& { return e.name; });
  std::erase_if(shared_, [&](const FolderRead& r) { return r.posix == posix; });
  shared_.push_back(std::move(fresh));
  read = &shared_.back();
  return kOk;
}

ErrorCode Lister::openFolder(const Path& directory, std::string& posix, int& fd, struct stat& st) {
  Entry at;
  if (const ErrorCode code = resolver_.findExisting(directory, at, kPathNotFound)) {
    return code;
  }
  // Each list opens the folder, its read shared or not: one that can no
  // longer be read fails every list.
  fd = sys_.openat(at.folder->fd(), at.at(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno == ENOTDIR ? kNotADirectory : errorFromErrno(errno, false);
  }
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return errorFromErrno(err, false);
  }
  posix = at.posix;
  // What the user now sees under this path is this folder.
  resolver_.showed(posix, st);
  return kOk;
}

ErrorCode Lister::listFolder(const Path& directory, std::string_view mask, const Needs& needs,
                             const std::function<void(const std::string&, std::uint32_t)>& take) {
  std::string posix;
  int fd = -1;
  struct stat st {};
  if (const ErrorCode code = openFolder(directory, posix, fd, st)) {
    return code;
  }
  std::vector<Examined> own;
  const std::vector<Examined>* entries = &own;
  std::string_view left = "*";  // a read of its own took only names matching the mask
  if (sharing_ > 0) {
    left = mask;
    const FolderRead* read = nullptr;
    if (const ErrorCode code = sharedRead(posix, st, fd, needs, read)) {
      return code;
    }
    entries = &read->entries;
  } else {
    if (const ErrorCode code = readFolder(fd, flags_, mask, needs, true, own)) {
      return code;
    }
    sortAlphabetically(own, [](const Examined& e) -> const std::string& { return e.name; });
  }
  for (const Examined& e : *entries) {
    if (!e.gone && (!needs.foldersOnly || mayBeFolder(e)) && matchesMask(e.name, left)) {
      take(e.name, attributesOfEntry(e));
    }
  }
  return kOk;
}

ErrorCode Lister::listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                              std::vector<FileEntry>& out, FileSystem::Listed listed) {
  out.clear();
  return listFolder(directory, mask, needsOf(filter, listed),
                    [&](const std::string& name, std::uint32_t attributes) {
                      if (passesFilter(attributes, filter)) {
                        out.push_back(FileEntry{name, attributes});
                      }
                    });
}

ErrorCode Lister::listSubdirectories(const Path& directory, std::vector<std::string>& out) {
  out.clear();
  // Only folders are shown, and only those neither hidden nor system.
  return listFolder(
      directory, "*", Needs{true, false, true},
      [&](const std::string& name, std::uint32_t attributes) {
        if ((attributes & kAttrDirectory) != 0 && (attributes & (kAttrHidden | kAttrSystem)) == 0) {
          out.push_back(name);
        }
      });
}

ErrorCode Lister::canList(const Path& directory) {
  Entry at;
  if (const ErrorCode code = resolver_.findExisting(directory, at, kPathNotFound)) {
    return code;
  }
  const int fd = sys_.openat(at.folder->fd(), at.at(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno == ENOTDIR ? kNotADirectory : errorFromErrno(errno, false);
  }
  close(fd);
  return kOk;
}

void Lister::endSharing() {
  if (--sharing_ == 0) {
    shared_.clear();
  }
}

}  // namespace detail
}  // namespace platform
