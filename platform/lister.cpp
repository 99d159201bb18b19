// Listing a folder: one pass of readdir and fstatat, names filtered by mask
// and by the attribute rule, in alphabetical order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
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
  return e.is(Examined::kStatted) ? e.is(Examined::kFolder) : e.type == DT_DIR;
}

// A link's type must be read to tell a folder, and so must an unknown one.
bool mayBeFolder(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

bool mayBeFolder(const Examined& e) {
  return mayBeFolder(e.type);
}

bool wantsStatus(const Examined& e, const Needs& needs) {
  if (e.is(Examined::kStatted) || e.is(Examined::kGone) || (needs.foldersOnly && !mayBeFolder(e))) {
    return false;
  }
  return e.type == DT_LNK || e.type == DT_UNKNOWN || needs.mode || needs.flags;
}

bool wantsFlags(const Examined& e, const Needs& needs) {
  return needs.flags && !e.is(Examined::kFlagsRead) && !e.is(Examined::kGone) &&
         !e.is(Examined::kLink) && (!needs.foldersOnly || isFolder(e) || wantsStatus(e, needs));
}

// Keeps of `st` what the attributes use.
void keepStatus(const struct stat& st, Examined& e) {
  e.state &= static_cast<std::uint8_t>(~(Examined::kFolder | Examined::kReadOnly));
  e.state |= Examined::kStatted;
  if (S_ISDIR(st.st_mode)) {
    e.state |= Examined::kFolder;
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    e.state |= Examined::kReadOnly;
  }
}

// One fstatat (two for a link), into `st`; false when the entry is gone.
bool readStatus(int fd, const char* name, Examined& e, struct stat& st) {
  bool link = e.type == DT_LNK;
  const bool found = [&] {
    if (e.type == DT_UNKNOWN) {
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
      }
      link = S_ISLNK(st.st_mode);
      if (!link) {
        return true;
      }
    }
    // A link is followed only to tell a folder; dangling or a loop, it is itself.
    return fstatat(fd, name, &st, 0) == 0 ||
           (link && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0);
  }();
  if (link) {
    e.state |= Examined::kLink;
  }
  keepStatus(found ? st : (st = {}), e);
  return found;
}

void keepStored(std::optional<std::uint32_t> stored, Examined& e) {
  e.state |= Examined::kFlagsRead;
  if (stored) {
    e.state |= Examined::kStored;
    e.stored = static_cast<std::uint8_t>(*stored & detail::kStoredFlags);
  }
}

// The stored flags of `name`, whose status is `st`, in the folder open as
// `fd`: one attribute read unless the cache (when given) knows them.
void readFlags(int fd, const detail::FlagCache* known, const char* name, const struct stat& st,
               Examined& e, bool& userAttributes, std::vector<detail::FlagRead>& fresh) {
  std::optional<std::uint32_t> stored;
  if (!userAttributes || (known != nullptr && known->find(st, stored))) {
    keepStored(stored, e);
    return;
  }
  const detail::DosRecord record = detail::readDosRecordAt(fd, name);
  if (!record.supported) {
    userAttributes = false;
    keepStored(std::nullopt, e);
    return;
  }
  keepStored(record.flags, e);
  fresh.push_back(detail::FlagRead{st.st_dev, st.st_ino, st.st_ctim, record.flags, record.present});
}

// What examining one part of a folder's entries needs.
struct Examining {
  int fd;
  // Null when it cannot know these files: a cache that knew nothing as the
  // read began holds only files of this read, each examined once.
  const detail::FlagCache* known;
  const Needs& needs;
  const FolderNames& names;
};

// Reads what `needs` asks of entry `i` and it does not hold yet. Touches
// nothing shared but reads of the cache, so several threads may examine
// different entries.
void examine(const Examining& x, std::size_t i, Examined& e, bool& userAttributes,
             std::vector<detail::FlagRead>& fresh) {
  thread_local std::string named;  // the name with its terminating zero
  named.assign(x.names[i]);
  struct stat st {};
  bool statted = false;
  if (wantsStatus(e, x.needs)) {
    statted = true;
    if (!readStatus(x.fd, named.c_str(), e, st)) {
      e.state |= Examined::kGone;
    }
  }
  if (wantsFlags(e, x.needs) && (!x.needs.foldersOnly || isFolder(e))) {
    // An entry examined earlier without its flags: its status again, which keys them.
    if (!statted && fstatat(x.fd, named.c_str(), &st, 0) != 0) {
      e.state |= Examined::kGone;
      return;
    }
    keepStatus(st, e);
    readFlags(x.fd, x.known, named.c_str(), st, e, userAttributes, fresh);
  }
}

// Below this many entries one thread examines them all: starting another
// costs more than it saves.
constexpr std::size_t kEntriesPerThread = 4096;
// Entries examined before the flags read are kept: bounds what is held of
// their statuses meanwhile.
constexpr std::size_t kEntriesPerRound = 32768;
// Entries a thread takes at a time.
constexpr std::size_t kEntriesPerSlice = 512;

// Examines every entry of the folder open as `fd` (whose status is
// `folder`), as far as `needs` asks, the status and flag reads of many
// entries spread over the cores; the flags read are kept in the cache after
// each round, on one thread.
void examineAll(int fd, const struct stat& folder, detail::FlagCache& flags,
                const FolderNames& names, std::vector<Examined>& entries, const Needs& needs) {
  const std::size_t work = static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(),
      [&](const Examined& e) { return wantsStatus(e, needs) || wantsFlags(e, needs); }));
  if (work == 0) {
    return;
  }
  const timespec now = wallTimespec();
  const Examining x{fd, flags.size() == 0 ? nullptr : &flags, needs, names};
  const std::size_t threads = std::clamp<std::size_t>(
      work / kEntriesPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
  bool supported = true;
  if (needs.flags) {
    flags.expectBare(folder.st_dev, work);
  }
  std::vector<std::vector<detail::FlagRead>> fresh(threads);
  for (std::size_t round = 0; round < entries.size(); round += kEntriesPerRound) {
    const std::size_t end = std::min(entries.size(), round + kEntriesPerRound);
    std::vector<char> userAttributes(threads, supported ? 1 : 0);
    // Threads take the entries a slice at a time, so that one slowed by other
    // work (the window being made meanwhile) leaves more to the others.
    std::atomic<std::size_t> next = round;
    auto part = [&](std::size_t t) {
      // Each thread looks names up through an open folder of its own and
      // writes slices of entries of its own: threads sharing one would pass
      // its counters, or the entries' cache lines, from core to core.
      Examining mine = x;
      const int own = t == 0 ? -1 : openat(x.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (own >= 0) {
        mine.fd = own;
      }
      bool user = userAttributes[t] != 0;
      fresh[t].reserve((end - round) / threads);
      for (std::size_t from = next.fetch_add(kEntriesPerSlice); from < end;
           from = next.fetch_add(kEntriesPerSlice)) {
        for (std::size_t i = from; i < std::min(end, from + kEntriesPerSlice); ++i) {
          examine(mine, i, entries[i], user, fresh[t]);
          stillBusy();
        }
      }
      userAttributes[t] = user ? 1 : 0;
      if (own >= 0) {
        close(own);
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(part, t);
    }
    part(0);
    for (auto& h : helpers) {
      h.join();
    }
    supported = supported &&
                std::find(userAttributes.begin(), userAttributes.end(), 0) == userAttributes.end();
    for (std::vector<detail::FlagRead>& got : fresh) {
      if (supported) {
        flags.putAll(got, now);
      }
      got.clear();
    }
  }
}

// The attributes of an examined entry; what was not read (the status of a
// file, its flags) is what no list that reads it needs.
std::uint32_t attributesOfEntry(std::string_view name, const Examined& e) {
  if (e.is(Examined::kLink)) {
    return detail::linkAttributes(name, e.is(Examined::kFolder));
  }
  const mode_t mode = (isFolder(e) ? S_IFDIR | 0755 : S_IFREG | 0644) &
                      ~(e.is(Examined::kStatted) && e.is(Examined::kReadOnly) ? S_IWUSR : 0);
  return detail::attributesOf(
      name, mode, e.is(Examined::kStored) ? std::optional<std::uint32_t>(e.stored) : std::nullopt);
}

// A folder's entries as one read found them: their names in the order
// readdir gave them, and what each was found to be.
struct Read {
  FolderNames names;
  std::vector<Examined> entries;
};

// Reads the entries that match `mask` of the folder open as `fd` (which it
// closes; its status is `folder`), examined as `needs` asks, and puts them in alphabetical order.
// With `shown` (a read for one list alone), entries the list never shows
// (with `foldersOnly`, those the folder itself reports as files) are passed
// over.
ErrorCode readFolder(int fd, const struct stat& folder, detail::FlagCache& flags,
                     std::string_view mask, const Needs& needs, bool shown,
                     std::shared_ptr<FolderNames>& sortedNames, std::vector<Examined>& sorted) {
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    close(fd);
    return detail::errorFromErrno(errno);
  }
  Read read;
  // The folder's size bounds its names' bytes on most file systems: room
  // kept for them at once is not copied as it grows (and is only memory once
  // written).
  if (folder.st_size > 0) {
    const auto size = static_cast<std::size_t>(std::min<off_t>(folder.st_size, 64 << 20));
    constexpr std::size_t kSmallestEntry = 12;  // a record of a one-byte name
    read.names.reserve(size / kSmallestEntry, size);
    read.entries.reserve(size / kSmallestEntry);
  }
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        !matchesMask(name, mask)) {
      continue;
    }
    if (shown && needs.foldersOnly && !mayBeFolder(e->d_type)) {
      continue;
    }
    read.names.add(name);
    read.entries.push_back(Examined{e->d_type, 0, 0});
  }
  examineAll(fd, folder, flags, read.names, read.entries, needs);
  closedir(d);
  // The entries still there, in alphabetical order, their names in that order.
  std::vector<std::uint32_t> order =
      alphabeticalOrder(read.names.size(), [&](std::size_t i) { return read.names[i]; });
  std::erase_if(order, [&](std::uint32_t i) { return read.entries[i].is(Examined::kGone); });
  sortedNames = std::make_shared<FolderNames>();
  sortedNames->reserve(order.size(), read.names.bytes());
  sorted.clear();
  sorted.reserve(order.size());
  for (const std::uint32_t i : order) {
    sortedNames->add(read.names[i]);
    sorted.push_back(read.entries[i]);
  }
  sortedNames->shrink();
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

namespace {

// The same folder, its entries unchanged since `was` was read: a change of
// an entry moves the folder's times.
bool unchangedSince(const struct stat& was, const struct stat& now) {
  auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return was.st_ino == now.st_ino && was.st_dev == now.st_dev && same(was.st_mtim, now.st_mtim) &&
         same(was.st_ctim, now.st_ctim);
}

}  // namespace

void Lister::readAhead(const Path& directory) {
  dropAhead();
  auto ahead = std::make_unique<Ahead>();
  int fd = -1;
  if (openFolder(directory, ahead->read.posix, fd, ahead->read.st) != kOk) {
    return;
  }
  Ahead* a = ahead.get();
  try {
    a->thread = std::thread([a, fd] {
      // What fails here is met again, and reported, by the lists' own read.
      try {
        a->code = readFolder(fd, a->read.st, a->flags, "*", Needs{}, false, a->read.names,
                             a->read.entries);
      } catch (const std::exception&) {
        a->code = kIoError;
      }
    });
  } catch (const std::system_error&) {
    close(fd);
    return;
  }
  ahead_ = std::move(ahead);
}

bool Lister::takeAhead(const struct stat& st, FolderRead& read) {
  if (!ahead_) {
    return false;
  }
  ahead_->thread.join();
  const bool taken = ahead_->code == kOk && unchangedSince(ahead_->read.st, st);
  if (taken) {
    read.names = std::move(ahead_->read.names);
    read.entries = std::move(ahead_->read.entries);
    // Its flags join the layer's cache when that knows nothing yet (the
    // start); otherwise they are read again when next needed.
    if (flags_.size() == 0) {
      flags_ = std::move(ahead_->flags);
    }
  }
  ahead_.reset();
  return taken;
}

void Lister::dropAhead() {
  if (ahead_) {
    ahead_->thread.join();
    ahead_.reset();
  }
}

ErrorCode Lister::sharedRead(const std::string& posix, const struct stat& st, int fd,
                             const Needs& needs, const FolderRead*& read) {
  for (FolderRead& r : shared_) {
    if (r.posix == posix && unchangedSince(r.st, st)) {
      // What an earlier list did not need is read now, once.
      examineAll(fd, st, flags_, *r.names, r.entries, needs);
      close(fd);
      read = &r;
      return kOk;
    }
  }
  std::erase_if(shared_, [&](const FolderRead& r) { return r.posix == posix; });
  FolderRead fresh{posix, st, {}, {}};
  if (takeAhead(st, fresh)) {
    examineAll(fd, st, flags_, *fresh.names, fresh.entries, needs);
    close(fd);
  } else if (const ErrorCode code =
                 readFolder(fd, st, flags_, "*", needs, false, fresh.names, fresh.entries)) {
    return code;
  }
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
                             std::shared_ptr<const FolderNames>& names,
                             const std::function<void(std::uint32_t, std::uint32_t)>& take) {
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
    names = read->names;
  } else {
    std::shared_ptr<FolderNames> read;
    if (const ErrorCode code = readFolder(fd, st, flags_, mask, needs, true, read, own)) {
      return code;
    }
    names = std::move(read);
  }
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const Examined& e = (*entries)[i];
    const std::string_view name = (*names)[i];
    if (!e.is(Examined::kGone) && (!needs.foldersOnly || mayBeFolder(e)) &&
        matchesMask(name, left)) {
      take(static_cast<std::uint32_t>(i), attributesOfEntry(name, e));
    }
  }
  return kOk;
}

ErrorCode Lister::listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                              ListedRows& out, FileSystem::Listed listed) {
  out.rows.clear();
  out.attributes.clear();
  out.names.reset();
  std::shared_ptr<const FolderNames> names;
  const ErrorCode code =
      listFolder(directory, mask, needsOf(filter, listed), names,
                 [&](std::uint32_t i, std::uint32_t attributes) {
                   if (out.rows.capacity() == 0) {
                     // Room for every entry at once, not copied as it grows:
                     // what is not written is no memory.
                     out.rows.reserve(names->size());
                     out.attributes.reserve(names->size());
                   }
                   if (passesFilter(attributes, filter)) {
                     out.rows.push_back(i);
                     out.attributes.push_back(static_cast<std::uint8_t>(attributes));
                   }
                 });
  if (code == kOk) {
    out.names = std::move(names);
    // A copy to give back room costs more than the room while the list
    // keeps most of the entries.
    if (out.rows.size() < out.rows.capacity() / 2) {
      out.rows.shrink_to_fit();
      out.attributes.shrink_to_fit();
    }
  }
  return code;
}

ErrorCode Lister::listSubdirectories(const Path& directory, std::vector<std::string>& out) {
  out.clear();
  std::shared_ptr<const FolderNames> names;
  // Only folders are shown, and only those neither hidden nor system.
  return listFolder(
      directory, "*", Needs{true, false, true}, names,
      [&](std::uint32_t i, std::uint32_t attributes) {
        if ((attributes & kAttrDirectory) != 0 && (attributes & (kAttrHidden | kAttrSystem)) == 0) {
          out.emplace_back((*names)[i]);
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
