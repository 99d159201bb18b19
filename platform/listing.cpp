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
#include "platform/collation.h"
#include "platform/fs_impl.h"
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

// What one entry of a folder was found to be.
struct Examined {
  std::string name;
  struct stat st {};
  std::optional<std::uint32_t> stored;
  unsigned char type = DT_UNKNOWN;  // as readdir reported it
  bool link = false;
  bool gone = false;     // vanished since readdir
  bool fresh = false;    // the flags were read now (to be kept in the cache)
  bool present = false;  // the attribute exists
};

// The status and stored flags of `e`, as of now: one fstatat, and one
// attribute read unless the cache knows the flags. Touches nothing shared but
// reads of the cache, so several threads may examine different entries.
void examine(int fd, const std::string& posix, const detail::FlagCache& flags, Examined& e,
             bool& userAttributes) {
  e.link = e.type == DT_LNK;
  if (e.type == DT_UNKNOWN) {
    if (fstatat(fd, e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      e.gone = true;
      return;
    }
    e.link = S_ISLNK(e.st.st_mode);
  }
  if (e.type != DT_UNKNOWN || e.link) {
    // A link is followed only to tell a folder; dangling or a loop, it is itself.
    if (fstatat(fd, e.name.c_str(), &e.st, 0) != 0 &&
        (!e.link || fstatat(fd, e.name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0)) {
      e.gone = true;
      return;
    }
  }
  if (e.link) {
    return;  // its attributes are its own: nothing is read through it
  }
  if (!userAttributes || flags.find(e.st, e.stored)) {
    return;
  }
  const detail::DosRecord record = detail::readDosRecord(detail::joinPosix(posix, e.name));
  if (!record.supported) {
    userAttributes = false;
    return;
  }
  e.fresh = true;
  e.present = record.present;
  e.stored = record.flags;
}

// Below this many entries one thread examines them all: starting another
// costs more than it saves.
constexpr std::size_t kEntriesPerThread = 4096;

// Reads the folder open as `fd` (which it closes), calling `take` with each
// addressable entry's name and attributes. With `foldersOnly`, entries the
// folder itself reports as neither folder nor link are passed over without
// reading their status. The status and flag reads of a large folder are
// spread over the cores.
ErrorCode readFolder(int fd, detail::FlagCache& flags, const std::string& posix,
                     std::string_view mask, bool foldersOnly,
                     const std::function<void(std::string_view, std::uint32_t)>& take) {
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return detail::errorFromErrno(errno);
  }
  std::vector<Examined> entries;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        !matchesMask(name, mask)) {
      continue;
    }
    if (foldersOnly && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) {
      continue;
    }
    Examined& entry = entries.emplace_back();
    entry.name = name;
    entry.type = e->d_type;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::size_t threads = std::clamp<std::size_t>(
      entries.size() / kEntriesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<char> userAttributes(threads, 1);
  auto part = [&](std::size_t t) {
    bool user = true;
    for (std::size_t i = t; i < entries.size(); i += threads) {
      examine(fd, posix, flags, entries[i], user);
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
    if (e.gone) {
      continue;
    }
    if (e.fresh && keep) {
      flags.put(e.st, e.stored, e.present, now);
    }
    take(std::string_view(e.name), e.link ? detail::linkAttributes(e.name, S_ISDIR(e.st.st_mode))
                                          : detail::attributesOf(e.name, e.st.st_mode, e.stored));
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

ErrorCode FileSystem::Impl::sharedRead(const Located& at, int fd, const FolderRead*& read) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  for (const FolderRead& r : shared) {
    if (r.posix == at.posix && r.st.st_ino == at.st.st_ino && r.st.st_dev == at.st.st_dev &&
        same(r.st.st_mtim, at.st.st_mtim) && same(r.st.st_ctim, at.st.st_ctim)) {
      close(fd);
      read = &r;
      return kOk;
    }
  }
  FolderRead fresh{at.posix, at.st, {}};
  const ErrorCode code = readFolder(
      fd, this->flags, at.posix, "*", false, [&](std::string_view name, std::uint32_t attributes) {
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

ErrorCode FileSystem::Impl::listFolder(
    std::string_view directory, std::string_view mask, bool foldersOnly, bool& inOrder,
    const std::function<void(std::string_view, std::uint32_t)>& take) {
  inOrder = false;
  Located at;
  if (const ErrorCode code = locateExisting(directory, at, kPathNotFound)) {
    return code;
  }
  // Each list opens the folder, its read shared or not: one that can no
  // longer be read fails every list.
  const int fd = sys.open(at.posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno == ENOTDIR ? kNotADirectory : detail::errorFromErrno(errno, false);
  }
  if (sharing == 0) {
    return readFolder(fd, this->flags, at.posix, mask, foldersOnly, take);
  }
  const FolderRead* read = nullptr;
  const ErrorCode code = sharedRead(at, fd, read);
  if (code == kOk) {
    inOrder = true;
    for (const FileEntry& e : read->entries) {
      if (matchesMask(e.name, mask)) {
        take(e.name, e.attributes);
      }
    }
  }
  return code;
}

ErrorCode FileSystem::Impl::listEntries(std::string_view directory, std::string_view mask,
                                        AttrFilter filter, std::vector<FileEntry>& out) {
  out.clear();
  bool inOrder = false;
  const ErrorCode code = listFolder(directory, mask, false, inOrder,
                                    [&](std::string_view name, std::uint32_t attributes) {
                                      if (passesFilter(attributes, filter)) {
                                        out.push_back(FileEntry{std::string(name), attributes});
                                      }
                                    });
  if (!inOrder) {
    sortAlphabetically(out, [](const FileEntry& e) -> const std::string& { return e.name; });
  }
  return code;
}

ErrorCode FileSystem::Impl::listSubdirectories(std::string_view directory,
                                               std::vector<std::string>& out) {
  out.clear();
  bool inOrder = false;
  // Folders that are neither hidden nor system.
  const ErrorCode code =
      listFolder(directory, "*", true, inOrder, [&](std::string_view name, std::uint32_t a) {
        if ((a & kAttrDirectory) != 0 && (a & (kAttrHidden | kAttrSystem)) == 0) {
          out.emplace_back(name);
        }
      });
  if (!inOrder) {
    sortAlphabetically(out, [](const std::string& name) -> const std::string& { return name; });
  }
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
