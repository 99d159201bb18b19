// DOS attributes on POSIX: the mapping from name and mode, and the
// user.DOSATTRIB extended attribute in the forms other programs write.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

DosRecord readDosRecord(const std::string& posix) {
  DosRecord record;
  char blob[256];
  const ssize_t n = getxattr(posix.c_str(), kDosAttribName, blob, sizeof blob);
  record.present = true;
  if (n >= 0) {
    record.flags = decodeDosAttrib(std::string_view(blob, static_cast<std::size_t>(n)));
  } else if (errno == ENOTSUP) {
    record.supported = false;
    record.present = false;
  } else if (errno == ERANGE) {
    record.flags = readDosFlags(posix);
  } else {
    record.present = errno != ENODATA;  // another failure: not known to be bare
  }
  return record;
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
  std::string path = "/proc/self/fd/" + std::to_string(dir);
  if (std::string_view(name) != ".") {
    path = joinPosix(path, name);
  }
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

const FlagCache::Known* FlagCache::known(const struct stat& st) const {
  const auto it = files_.find(Key{st.st_dev, st.st_ino});
  if (it == files_.end() || it->second.ctime.tv_sec != st.st_ctim.tv_sec ||
      it->second.ctime.tv_nsec != st.st_ctim.tv_nsec) {
    return nullptr;
  }
  return &it->second;
}

bool FlagCache::find(const struct stat& st, std::optional<std::uint32_t>& stored) const {
  const Known* k = known(st);
  if (k == nullptr) {
    return false;
  }
  stored = k->stored;
  return true;
}

bool FlagCache::knownBare(const struct stat& st) const {
  const Known* k = known(st);
  return k != nullptr && !k->present;
}

void FlagCache::put(const struct stat& st, std::optional<std::uint32_t> stored, bool present,
                    const timespec& now) {
  const long long age =
      (now.tv_sec - st.st_ctim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
  if (age < 50000000LL) {
    return;
  }
  wrote(st, stored, present);
}

void FlagCache::wrote(const struct stat& st, std::optional<std::uint32_t> stored, bool present) {
  if (files_.size() >= 1000000) {
    files_.clear();
  }
  files_.insert_or_assign(Key{st.st_dev, st.st_ino}, Known{st.st_ctim, stored, present});
}

}  // namespace platform::detail
