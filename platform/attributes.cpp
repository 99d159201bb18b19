// DOS attributes on POSIX: the mapping from name and mode, and the
// user.DOSATTRIB extended attribute in the forms other programs write.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "platform/detail.h"
#include "platform/filesystem.h"

namespace platform::detail {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Little-endian reads with bounds, in the record's own alignment rules: every
// field sits at a multiple of its alignment counted from the start of the blob.
class Reader {
 public:
  explicit Reader(std::string_view blob, std::size_t offset) : blob_(blob), off_(offset) {}
  void align(std::size_t n) { off_ = (off_ + n - 1) / n * n; }
  bool u16(std::uint16_t& v) {
    align(2);
    if (off_ + 2 > blob_.size()) {
      return false;
    }
    v = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
    off_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    align(4);
    if (off_ + 4 > blob_.size()) {
      return false;
    }
    v = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    off_ += 4;
    return true;
  }
  std::size_t offset() const { return off_; }
  void seek(std::size_t offset) { off_ = offset; }

 private:
  std::uint32_t byte(std::size_t i) const { return static_cast<unsigned char>(blob_[off_ + i]); }
  std::string_view blob_;
  std::size_t off_;
};

// A versioned record: uint16 version, then the union (aligned to 4) that
// repeats the version as its uint16 discriminant, then the version's structure.
std::optional<std::uint32_t> decodeRecord(std::string_view blob, std::size_t offset) {
  Reader r(blob, offset);
  std::uint16_t version = 0;
  if (!r.u16(version)) {
    return std::nullopt;
  }
  r.align(4);
  const std::size_t unionStart = r.offset();
  std::uint16_t level = 0;
  if (!r.u16(level) || level != version) {
    r.seek(unionStart);  // a writer that left the discriminant out
  }
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  switch (version) {
    case 1:  // attrib, ea_size, size, alloc_size, create_time, change_time
      if (r.u32(first)) {
        return first;
      }
      return std::nullopt;
    case 2:  // flags, attrib, ...
      if (r.u32(first) && r.u32(second)) {
        return second;
      }
      return std::nullopt;
    case 3:
    case 4:
    case 5:  // valid_flags, attrib, ...; attrib counts only when flagged valid
      if (r.u32(first) && r.u32(second) && (first & 0x1) != 0) {
        return second;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint32_t> decodeDosAttrib(std::string_view blob) {
  if (blob.size() >= 2 && blob[0] == '0' && (blob[1] == 'x' || blob[1] == 'X')) {
    std::uint64_t value = 0;
    std::size_t i = 2;
    for (; i < blob.size() && hexDigit(blob[i]) >= 0; ++i) {
      value = (value << 4 | static_cast<std::uint64_t>(hexDigit(blob[i]))) & 0xffffffffu;
    }
    if (i == 2) {
      return std::nullopt;
    }
    const std::size_t nul = blob.find('\0', i);
    if (nul != std::string_view::npos && nul + 1 < blob.size()) {
      if (auto binary = decodeRecord(blob, nul + 1)) {
        return binary;
      }
    }
    return static_cast<std::uint32_t>(value);
  }
  return decodeRecord(blob, 0);
}

std::string encodeDosAttrib(std::uint32_t flags) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(flags));
  return buf;
}

std::uint32_t attributesOf(std::string_view name, mode_t mode,
                           std::optional<std::uint32_t> stored) {
  std::uint32_t attrs = 0;
  const bool dir = S_ISDIR(mode);
  if (dir) {
    attrs |= kAttrDirectory;
  }
  if ((mode & S_IWUSR) == 0) {
    attrs |= kAttrReadOnly;
  }
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") {
    attrs |= kAttrHidden;
  }
  if (stored) {
    attrs |= *stored & kStoredFlags;
  } else if (!dir) {
    attrs |= kAttrArchive;
  }
  return attrs == 0 ? kAttrNormal : attrs;
}

std::uint32_t linkAttributes(std::string_view name, bool leadsToFolder) {
  return attributesOf(name, (leadsToFolder ? S_IFDIR : S_IFLNK) | 0777, std::nullopt);
}

namespace {

// The whole value of the attribute, whatever its size: `get(buffer, size)`
// is getxattr or fgetxattr on one file. Empty when absent or unreadable.
template <class Get>
std::optional<std::string> readWhole(Get get) {
  std::string value(256, '\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t n = get(value.data(), value.size());
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return value;
    }
    if (errno != ERANGE) {
      return std::nullopt;
    }
    // Larger than the buffer: ask its size (it may still grow meanwhile).
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      return std::nullopt;
    }
    value.assign(static_cast<std::size_t>(size) + 1, '\0');
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> extendedAttributes(const std::string* path,
                                                                    int fd) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string names(1024, '\0');
  for (;;) {
    const ssize_t n = path != nullptr ? llistxattr(path->c_str(), names.data(), names.size())
                                      : flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) {
      return out;
    }
    names.resize(names.size() * 4);
  }
  for (std::size_t pos = 0; pos < names.size();) {
    const std::string name(names.c_str() + pos);
    pos += name.size() + 1;
    std::optional<std::string> value = readWhole([&](void* buf, std::size_t size) {
      return path != nullptr ? lgetxattr(path->c_str(), name.c_str(), buf, size)
                             : fgetxattr(fd, name.c_str(), buf, size);
    });
    if (value) {  // else removed meanwhile, or not ours to read
      out.emplace_back(name, std::move(*value));
    }
  }
  return out;
}

std::optional<std::uint32_t> readDosFlags(const std::string& posix) {
  const std::optional<std::string> blob = readDosBlob(posix);
  return blob ? decodeDosAttrib(*blob) : std::nullopt;
}

namespace {

// What one read of the record gave: `n` bytes of `blob`, or -1 with errno.
// `whole` reads a record larger than the usual one.
DosRecord recordFrom(ssize_t n, const char* blob, const std::function<DosRecord()>& whole) {
  DosRecord record;
  record.present = true;
  if (n >= 0) {
    record.flags = decodeDosAttrib(std::string_view(blob, static_cast<std::size_t>(n)));
  } else if (errno == ENOTSUP) {
    record.supported = false;
    record.present = false;
  } else if (errno == ERANGE) {
    record = whole();
    record.present = true;
  } else {
    record.present = errno != ENODATA;  // another failure: not known to be bare
  }
  return record;
}

// The kernel's getxattrat (Linux 6.13), not yet named by the C library: the
// same number on every architecture.
constexpr long kGetxattrat = 464;
struct XattrArgs {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};
std::atomic<bool> noGetxattrat{false};

}  // namespace

DosRecord readDosRecord(const std::string& posix) {
  char blob[256];
  const ssize_t n = getxattr(posix.c_str(), kDosAttribName, blob, sizeof blob);
  return recordFrom(n, blob, [&] {
    DosRecord record;
    record.flags = readDosFlags(posix);  // larger than the usual record
    return record;
  });
}

DosRecord readDosRecordAt(int dir, const char* name) {
  if (!noGetxattrat.load(std::memory_order_relaxed)) {
    char blob[256];
    XattrArgs args{reinterpret_cast<std::uintptr_t>(blob), sizeof blob, 0};
    const ssize_t n = syscall(kGetxattrat, dir, name, 0, kDosAttribName, &args, sizeof args);
    if (n >= 0 || errno != ENOSYS) {
      return recordFrom(n, blob, [&] { return readDosRecord(procPath(dir, name)); });
    }
    noGetxattrat.store(true, std::memory_order_relaxed);
  }
  // A path through the open folder itself, never through the folder's path again.
  return readDosRecord(procPath(dir, name));
}

std::string procPath(int dir, std::string_view name) {
  return joinPosix("/proc/self/fd/" + std::to_string(dir), name);
}

std::optional<std::string> readDosBlob(int fd) {
  return readWhole(
      [fd](void* buf, std::size_t size) { return fgetxattr(fd, kDosAttribName, buf, size); });
}

std::optional<std::string> readDosBlob(const std::string& posix) {
  return readWhole([&posix](void* buf, std::size_t size) {
    return getxattr(posix.c_str(), kDosAttribName, buf, size);
  });
}

int writeDosBlob(int fd, const std::string& blob) {
  return fsetxattr(fd, kDosAttribName, blob.data(), blob.size(), 0) == 0 ? 0 : errno;
}

int writeDosFlags(System& sys, int dir, const char* name, const struct stat& st,
                  std::uint32_t flags) {
  const std::string text = encodeDosAttrib(flags & kStoredFlags);
  const std::string path =
      std::string_view(name) != "." ? procPath(dir, name) : "/proc/self/fd/" + std::to_string(dir);
  const auto set = [&] {
    return sys.setxattr(path.c_str(), kDosAttribName, text.data(), text.size(), 0) == 0 ? 0 : errno;
  };
  int err = set();
  // User attributes need write permission: lend it for the moment of the change.
  if (err == EACCES && st.st_uid == geteuid() &&
      sys.fchmodat(dir, name, (st.st_mode & 07777) | S_IWUSR) == 0) {
    err = set();
    sys.fchmodat(dir, name, st.st_mode & 07777);
  }
  return err;
}

namespace {

// Files known bare wait in the map until this many (or a sixteenth of the
// tables), then go to the tables together: one merge of the tables for many.
constexpr std::size_t kBareInMap = 4096;
// The cache is emptied beyond this many files.
constexpr std::size_t kMaxKnown = 1000000;

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A change within the same clock tick would keep the ctime: flags read
// within 50 ms of it are not kept.
bool tooNewToKeep(const timespec& ctime, const timespec& now) {
  return nanoseconds(now) - nanoseconds(ctime) < 50000000LL;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

const FlagCache::Bare* FlagCache::findBare(const Key& key) const {
  for (const BareTable& table : bare_) {
    if (table.dev != key.dev) {
      continue;
    }
    const auto it = std::lower_bound(table.slots.begin(), table.slots.end(), key.ino,
                                     [](const Bare& b, ino_t ino) { return b.ino < ino; });
    return it != table.slots.end() && it->ino == key.ino ? &*it : nullptr;
  }
  return nullptr;
}

std::optional<FlagCache::Known> FlagCache::known(const struct stat& st) const {
  const Key key{st.st_dev, st.st_ino};
  // The map holds what was learnt since the tables were last settled.
  if (const auto it = files_.find(key); it != files_.end()) {
    if (!sameTime(it->second.ctime, st.st_ctim)) {
      return std::nullopt;
    }
    return it->second;
  }
  const Bare* b = findBare(key);
  if (b == nullptr || b->ctime != nanoseconds(st.st_ctim)) {
    return std::nullopt;
  }
  return Known{st.st_ctim, std::nullopt, false};
}

bool FlagCache::find(const struct stat& st, std::optional<std::uint32_t>& stored) const {
  const std::optional<Known> k = known(st);
  if (!k) {
    return false;
  }
  stored = k->stored;
  return true;
}

bool FlagCache::knownBare(const struct stat& st) const {
  const std::optional<Known> k = known(st);
  return k && !k->present;
}

void FlagCache::put(const struct stat& st, std::optional<std::uint32_t> stored, bool present,
                    const timespec& now) {
  if (tooNewToKeep(st.st_ctim, now)) {
    return;
  }
  wrote(st, stored, present);
}

std::size_t FlagCache::size() const {
  return files_.size() + bareCount_;
}

void FlagCache::clear() {
  files_.clear();
  bareInMap_ = 0;
  bare_.clear();
  bareCount_ = 0;
}

void FlagCache::putAll(const std::vector<FlagRead>& reads, const timespec& now) {
  if (size() + reads.size() >= kMaxKnown) {
    clear();
  }
  std::vector<std::pair<Key, std::int64_t>> moving;
  moving.reserve(reads.size());
  for (const FlagRead& r : reads) {
    if (tooNewToKeep(r.ctime, now)) {
      continue;
    }
    const Key key{r.dev, r.ino};
    if (r.present || r.stored) {
      struct stat st {};
      st.st_dev = r.dev;
      st.st_ino = r.ino;
      st.st_ctim = r.ctime;
      wrote(st, r.stored, r.present);
      continue;
    }
    // An older record in the map would shadow the table's.
    if (const auto it = files_.find(key); it != files_.end()) {
      if (!it->second.present && !it->second.stored) {
        --bareInMap_;
      }
      files_.erase(it);
    }
    moving.emplace_back(key, nanoseconds(r.ctime));
  }
  mergeBare(moving);
}

void FlagCache::expectBare(dev_t dev, std::size_t count) {
  auto table =
      std::find_if(bare_.begin(), bare_.end(), [&](const BareTable& t) { return t.dev == dev; });
  if (table == bare_.end()) {
    table = bare_.insert(bare_.end(), BareTable{dev, {}});
  }
  table->slots.reserve(std::min(table->slots.size() + count, kMaxKnown));
}

void FlagCache::wrote(const struct stat& st, std::optional<std::uint32_t> stored, bool present) {
  if (size() >= kMaxKnown) {
    clear();
  }
  const Key key{st.st_dev, st.st_ino};
  const bool bare = !present && !stored;
  const auto [it, added] = files_.insert_or_assign(key, Known{st.st_ctim, stored, present});
  if (!added) {
    return;  // was in the map: the tables do not hold it
  }
  if (bare) {
    ++bareInMap_;
  }
  if (bareInMap_ >= std::max(kBareInMap, bareCount_ / 16)) {
    settle();
  }
}

void FlagCache::settle() {
  // The bare files of the map, by device and inode; those the tables already
  // hold (an older ctime) change there, the rest are merged in.
  std::vector<std::pair<Key, std::int64_t>> moving;
  for (auto it = files_.begin(); it != files_.end();) {
    if (!it->second.present && !it->second.stored) {
      moving.emplace_back(it->first, nanoseconds(it->second.ctime));
      it = files_.erase(it);
    } else {
      ++it;
    }
  }
  bareInMap_ = 0;
  mergeBare(moving);
}

void FlagCache::mergeBare(std::vector<std::pair<Key, std::int64_t>>& moving) {
  std::sort(moving.begin(), moving.end(), [](const auto& a, const auto& b) {
    return a.first.dev != b.first.dev ? a.first.dev < b.first.dev : a.first.ino < b.first.ino;
  });
  for (std::size_t from = 0; from < moving.size();) {
    const dev_t dev = moving[from].first.dev;
    auto table =
        std::find_if(bare_.begin(), bare_.end(), [&](const BareTable& t) { return t.dev == dev; });
    if (table == bare_.end()) {
      table = bare_.insert(bare_.end(), BareTable{dev, {}});
    }
    std::vector<Bare>& slots = table->slots;
    const std::size_t old = slots.size();
    for (; from < moving.size() && moving[from].first.dev == dev; ++from) {
      const auto& [key, ctime] = moving[from];
      const auto it =
          std::lower_bound(slots.begin(), slots.begin() + static_cast<long>(old), key.ino,
                           [](const Bare& b, ino_t ino) { return b.ino < ino; });
      if (it != slots.begin() + static_cast<long>(old) && it->ino == key.ino) {
        it->ctime = ctime;
      } else {
        slots.push_back(Bare{key.ino, ctime});
        ++bareCount_;
      }
    }
    std::inplace_merge(slots.begin(), slots.begin() + static_cast<long>(old), slots.end(),
                       [](const Bare& a, const Bare& b) { return a.ino < b.ino; });
  }
}

}  // namespace platform::detail
