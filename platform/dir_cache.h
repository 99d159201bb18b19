// The folder-name cache of case-insensitive lookups, shared by the layer's
// sources and its tests.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/system.h"

namespace platform::detail {

// --- Folder-name cache -------------------------------------------------------
// What a case-insensitive lookup learned of a folder: its names by their
// Unicode case folding. A folder is scanned again only when its mtime or ctime moved (or when
// we changed it ourselves), so a batch of lookups in one folder scans it once.
class DirCache {
 public:
  // Folders are read through `system`.
  explicit DirCache(System& system) : system_(system) {}
  // The on-disk name in `dir` equal to `name` but for letter case; the first
  // in byte order when several are. False when there is none.
  bool find(const std::string& dir, std::string_view name, std::string& onDisk);
  // The same for a folder held open as `dirFd`, whose status the caller has
  // just read.
  bool find(const std::string& dir, int dirFd, const struct stat& dirSt, std::string_view name,
            std::string& onDisk);
  // True when the folder, as of `dirSt`, is known without reading anything
  // to hold no name equal to `name` but for letter case.
  bool knownMissing(const std::string& dir, const struct stat& dirSt, std::string_view name) const;
  void invalidate(std::string_view dir);
  // We created `name` in `dir`, whose status was `before` when the name was
  // looked up: a folder cached as of that status learns the name and the new
  // status instead of being read again, so that filling a folder with n files
  // reads it once, not n times. Any other cached state is dropped. `now` is
  // its status as read after the change. True when the folder learned the name.
  bool added(std::string_view dir, const struct stat& before, std::string_view name,
             const struct stat& now);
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
    // Each case folding of a name in the folder, with its first spelling in
    // byte order (the one a lookup finds).
    std::unordered_map<std::string, std::string> names;
  };
  // Reads the folder open as `dirFd` (-1: by its path).
  bool scan(const std::string& dir, int dirFd, const struct stat& st, Folder& folder);
  static void learn(Folder& folder, std::string_view name);
  System& system_;
  // Folders by path, found from a view of one as well.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  std::unordered_map<std::string, Folder, PathHash, std::equal_to<>> folders_;
  std::size_t scans_ = 0;
};

}  // namespace platform::detail
