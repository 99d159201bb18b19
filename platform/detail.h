// Internals of the file layer shared by its sources and its tests: the pure
// mapping functions (errno, attributes) and the stored-flag cache. Layers
// above include filesystem.h only.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"
#include "platform/system.h"

namespace platform::detail {

// The platform code for an errno value. `lastComponent` tells a missing file
// (2) from a missing folder on the way (3).
ErrorCode errorFromErrno(int err, bool lastComponent = true);

// --- user.DOSATTRIB ----------------------------------------------------------
inline constexpr const char* kDosAttribName = "user.DOSATTRIB";
// The flags kept in the extended attribute; read-only and directory come from the mode.
inline constexpr std::uint32_t kStoredFlags = 0x02 | 0x04 | 0x20;  // hidden, system, archive

// Reads the text form ("0x" and hex digits, optionally NUL-terminated) and the
// file server's binary forms: the text followed by a versioned record
// (versions 1 to 5), or the bare versioned record. Empty when unreadable.
std::optional<std::uint32_t> decodeDosAttrib(std::string_view blob);
// The text form we write: "0x" followed by lower-case hex digits.
std::string encodeDosAttrib(std::uint32_t flags);

// The attributes of an entry from its name, its mode and its stored flags (if any).
std::uint32_t attributesOf(std::string_view name, mode_t mode, std::optional<std::uint32_t> stored);
// A symbolic link's own attributes: it can keep no flags and its permissions
// are all open, so archive, hidden by a leading dot, a folder when it leads to one.
std::uint32_t linkAttributes(std::string_view name, bool leadsToFolder);

// Stored flags of a file by path (follows links); empty when absent or unsupported.
std::optional<std::uint32_t> readDosFlags(const std::string& posix);
// What one read of a file's record tells, by path (follows links).
struct DosRecord {
  std::optional<std::uint32_t> flags;  // empty when absent or unreadable
  bool present = false;                // the attribute exists, or could not be told absent
  bool supported = true;               // false: the file system keeps no user attributes
};
// One read where the record has its usual size (a listing reads one a file).
DosRecord readDosRecord(const std::string& posix);
// The same for the entry `name` of the folder open as `dir`, relative to it
// (one name to look up, not a path) where the kernel can.
DosRecord readDosRecordAt(int dir, const char* name);
// A path to the entry `name` of the folder open as `dir`, through the process's
// own descriptors.
std::string procPath(int dir, std::string_view name);
// The whole stored value, of any size (by open file, or by path following links).
// Every extended attribute of the file at `path` (links not followed), or of
// the open file `fd` when `path` is null, by name in the order the file
// system lists them; empty when it has none or keeps none.
std::vector<std::pair<std::string, std::string>> extendedAttributes(const std::string* path,
                                                                    int fd);
std::optional<std::string> readDosBlob(int fd);
std::optional<std::string> readDosBlob(const std::string& posix);
// 0 on success, else errno (ENOTSUP when the file system keeps no user attributes).
int writeDosBlob(int fd, const std::string& blob);
// The flags of the entry `name` in the held folder `dir`, whose status is `st`.
int writeDosFlags(System& sys, int dir, const char* name, const struct stat& st,
                  std::uint32_t flags);

// --- Names and paths ---------------------------------------------------------
inline constexpr std::size_t kMaxComponent = 255;
inline constexpr std::size_t kMaxPath = 4096;

// kOk, kInvalidName for characters the platform forbids (<>:"|?* and control
// characters) or an empty name, kFilenameTooLong over 255 bytes.
ErrorCode checkName(std::string_view name);
// The check of a name read from the disk: any byte but '/' and '\' is legal
// there, so only an empty name (kInvalidName) or one over 255 bytes
// (kFilenameTooLong) is refused.
ErrorCode checkDiskName(std::string_view name);
// "a" joined to "b" with one '/'.
std::string joinPosix(std::string_view dir, std::string_view name);
// The folder holding a POSIX path's last part ("/" for a name at the root).
std::string_view folderOf(std::string_view path);

// --- Stored-flag cache -------------------------------------------------------
// The flags last read from files' extended attributes, by file, with the
// file's ctime then. Writing an extended attribute or the mode moves the
// ctime, so a listing that finds the ctime unchanged need not read them
// again: the three lists of one folder read them once. Most files carry no
// attribute at all: those are kept in 16 bytes each (inode and ctime, in
// order by inode, a table a device), the others in a map.
// What one read of a file's flags found, keyed by the file's device, inode
// and ctime then; kept small, as a folder's read holds one a file.
struct FlagRead {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec ctime{};
  std::optional<std::uint32_t> stored;
  bool present = false;
};

class FlagCache {
 public:
  // True, with the stored flags (empty: none), when known for this ctime.
  bool find(const struct stat& st, std::optional<std::uint32_t>& stored) const;
  // True when the file is known, for this ctime, to have no attribute at all
  // (an unreadable one does not count: a copy must still carry it).
  bool knownBare(const struct stat& st) const;
  // Kept only for a ctime older than 50 ms at `now`: a change within the same
  // clock tick would keep the ctime. `present`: the attribute exists.
  void put(const struct stat& st, std::optional<std::uint32_t> stored, bool present,
           const timespec& now);
  // The same for many files read at once (a part of a folder): the bare ones
  // go into their tables in one merge.
  void putAll(const std::vector<FlagRead>& reads, const timespec& now);
  // Room for `count` more bare files of device `dev` (a folder about to be
  // read), so that its table is not moved again and again as it grows.
  void expectBare(dev_t dev, std::size_t count);
  // A file we have just written ourselves, as its status now reads: kept
  // whatever its age, so that listing a folder we filled reads no attribute
  // again. Another program changing the attribute within the same clock tick
  // would go unseen until the file's ctime moves.
  void wrote(const struct stat& st, std::optional<std::uint32_t> stored, bool present);
  // About how many files are known (one whose newer record shadows an older
  // one counts twice until they are settled).
  std::size_t size() const;

 private:
  struct Key {
    dev_t dev;
    ino_t ino;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<ino_t>()(k.ino) ^ k.dev; }
  };
  struct Known {
    timespec ctime;
    std::optional<std::uint32_t> stored;
    bool present;
  };
  // A file known bare: its inode and its ctime in nanoseconds.
  struct Bare {
    ino_t ino;
    std::int64_t ctime;
  };
  // The bare files of one device, by inode.
  struct BareTable {
    dev_t dev;
    std::vector<Bare> slots;
  };
  std::optional<Known> known(const struct stat& st) const;
  const Bare* findBare(const Key& key) const;
  // Moves the bare files of the map into the tables.
  void settle();
  // Merges bare files (key and ctime in nanoseconds) into the tables; those
  // the tables hold already take the newer ctime.
  void mergeBare(std::vector<std::pair<Key, std::int64_t>>& moving);
  void clear();

  // Files with flags, and bare files lately known (settled in bulk).
  std::unordered_map<Key, Known, KeyHash> files_;
  std::size_t bareInMap_ = 0;
  std::vector<BareTable> bare_;
  std::size_t bareCount_ = 0;
};

}  // namespace platform::detail
