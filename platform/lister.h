// The lister: the entries of a folder, read once for every list that shows
// it while reads are shared, examined only as far as the lists need, in
// alphabetical order. Every folder a list reads is told to the resolver as
// the one shown under its path.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace platform::detail {

class Resolver;

// What one entry of a folder was found to be, as far as the lists asked.
struct Examined {
  std::string name;
  // Of its status, what the lists use (a folder's 100,000 entries are kept
  // while it is shown): the type and permissions, and what keys its flags.
  struct Status {
    mode_t st_mode = 0;
    dev_t st_dev = 0;
    ino_t st_ino = 0;
    timespec st_ctim{};
  } st;
  std::optional<std::uint32_t> stored;
  unsigned char type = DT_UNKNOWN;  // as readdir reported it
  bool link = false;
  bool gone = false;       // vanished since readdir
  bool statted = false;    // `st` holds its status
  bool flagsRead = false;  // `stored` holds its flags (empty: none)
  bool fresh = false;      // the flags were read now (to be kept in the cache)
  bool present = false;    // the attribute exists
};

// What a list must know of the entries to decide which it shows.
struct Needs {
  bool flags = true;         // the stored flags (and so the status, which keys their cache)
  bool mode = true;          // the status of every entry
  bool foldersOnly = false;  // entries the folder reports as files are never shown
};

class Lister {
 public:
  Lister(Resolver& resolver, System& system, FlagCache& flags)
      : resolver_(resolver), sys_(system), flags_(flags) {}

  ErrorCode listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                        std::vector<FileEntry>& out, FileSystem::Listed listed);
  ErrorCode listSubdirectories(const Path& directory, std::vector<std::string>& out);
  // What a list of `directory` would meet in opening it, nothing read.
  ErrorCode canList(const Path& directory);

  // Shared reads (FileSystem::SharedReads).
  void beginSharing() { ++sharing_; }
  void endSharing();
  // Any change made through the layer drops what was read.
  void dropReads() { shared_.clear(); }

 private:
  // Folders read while reads are shared.
  struct FolderRead {
    std::string posix;
    struct stat st {};  // of the folder when read
    // Every addressable entry, in alphabetical order, examined as far as
    // the lists that showed the folder needed.
    std::vector<Examined> entries;
  };
  // The folder `directory` open to be read as `fd`, its path and status.
  ErrorCode openFolder(const Path& directory, std::string& posix, int& fd, struct stat& st);
  // The shared read of the folder open as `fd` (which it closes), made now
  // unless one is still current, examined as far as `needs` asks.
  ErrorCode sharedRead(const std::string& posix, const struct stat& st, int fd, const Needs& needs,
                       const FolderRead*& read);
  // Each entry of the folder `directory` that matches `mask`, with its
  // attributes as far as `needs` asks, in alphabetical order: from the
  // folder's shared read while reads are shared, else from a read of its own.
  ErrorCode listFolder(const Path& directory, std::string_view mask, const Needs& needs,
                       const std::function<void(const std::string&, std::uint32_t)>& take);

  Resolver& resolver_;
  System& sys_;
  FlagCache& flags_;
  int sharing_ = 0;
  std::vector<FolderRead> shared_;
};

}  // namespace platform::detail
