// Internals of the file layer shared by its sources and its tests: the pure
// mapping functions (errno, attributes) and the folder-name cache. Layers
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

namespace platform::detail {

// The platform code for an errno value. `lastComponent` tells a missing file
// (2) from a missing folder on the way (3); `copying` turns "exists" into 80.
ErrorCode errorFromErrno(int err, bool lastComponent = true, bool copying = false);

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
// The whole stored value, of any size (by open file, or by path following links).
std::optional<std::string> readDosBlob(int fd);
std::optional<std::string> readDosBlob(const std::string& posix);
// 0 on success, else errno (ENOTSUP when the file system keeps no user attributes).
int writeDosBlob(int fd, const std::string& blob);
int writeDosFlags(const std::string& posix, std::uint32_t flags);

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

// --- Folder-name cache -------------------------------------------------------
// What a case-insensitive lookup learned of a folder: its names by their
// Unicode case folding. A folder is scanned again only when its mtime or ctime moved (or when
// we changed it ourselves), so a batch of lookups in one folder scans it once.
class DirCache {
 public:
  // The on-disk name in `dir` equal to `name` but for letter case; the first
  // in byte order when several are. False when there is none.
  bool find(const std::string& dir, std::string_view name, std::string& onDisk);
  // The same when the caller has just read the folder's status.
  bool find(const std::string& dir, const struct stat& dirSt, std::string_view name,
            std::string& onDisk);
  // True when the folder, as of `dirSt`, is known without reading anything
  // to hold no name equal to `name` but for letter case.
  bool knownMissing(const std::string& dir, const struct stat& dirSt, std::string_view name) const;
  void invalidate(const std::string& dir);
  // We created `name` in `dir`, whose status was `before` when the name was
  // looked up: a folder cached as of that status learns the name and the new
  // status instead of being read again, so that filling a folder with n files
  // reads it once, not n times. Any other cached state is dropped.
  void added(const std::string& dir, const struct stat& before, const std::string& name);
  void clear() { folders_.clear(); }
  // How many times a folder was read; for the tests and the benchmark.
  std::size_t scans() const { return scans_; }

 private:
  struct Folder {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    bool foldsCase = false;  // the file system already matches any case
    bool racy = false;       // changed within the scan's clock tick: rescan on a miss
    std::unordered_map<std::string, std::vector<std::string>> names;
  };
  bool scan(const std::string& dir, const struct stat& st, Folder& folder);
  std::unordered_map<std::string, Folder> folders_;
  std::size_t scans_ = 0;
};

// --- Stored-flag cache -------------------------------------------------------
// The flags last read from files' extended attributes, by file, with the
// file's ctime then. Writing an extended attribute or the mode moves the
// ctime, so a listing that finds the ctime unchanged need not read them
// again: the three lists of one folder read them once.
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
  // A file we have just written ourselves, as its status now reads: kept
  // whatever its age, so that listing a folder we filled reads no attribute
  // again. Another program changing the attribute within the same clock tick
  // would go unseen until the file's ctime moves.
  void wrote(const struct stat& st, std::optional<std::uint32_t> stored, bool present);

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
  const Known* known(const struct stat& st) const;
  std::unordered_map<Key, Known, KeyHash> files_;
};

}  // namespace platform::detail
