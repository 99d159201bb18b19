// The lister: the entries of a folder, read once for every list that shows
// it while reads are shared, examined only as far as the lists need, in
// alphabetical order. Every folder a list reads is told to the resolver as
// the one shown under its path.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/detail.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace platform::detail {

class Resolver;

// What one entry of a folder was found to be, as far as the lists asked, in
// three bytes (a folder's million entries are kept while it is shown): its
// name is in the read's names, its status only while it is examined.
struct Examined {
  enum : std::uint8_t {
    kStatted = 1,    // the bits below hold its status
    kLink = 2,       // a symbolic link
    kGone = 4,       // vanished since readdir
    kFlagsRead = 8,  // `stored` holds its stored flags
    kStored = 16,    // it has stored flags (else none, or none readable)
    kFolder = 32,    // its status says a folder (followed, for a link)
    kReadOnly = 64,  // its status gives its owner no write permission
  };
  unsigned char type = DT_UNKNOWN;  // as readdir reported it
  std::uint8_t state = 0;
  std::uint8_t stored = 0;  // the stored flags the attributes use

  bool is(std::uint8_t bit) const { return (state & bit) != 0; }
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
  ~Lister() { dropAhead(); }
  Lister(const Lister&) = delete;
  Lister& operator=(const Lister&) = delete;

  ErrorCode listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                        ListedRows& out, FileSystem::Listed listed);
  ErrorCode listSubdirectories(const Path& directory, std::vector<std::string>& out);
  // What a list of `directory` would meet in opening it, nothing read.
  ErrorCode canList(const Path& directory);
  // FileSystem::readAhead.
  void readAhead(const Path& directory);

  // Shared reads (FileSystem::SharedReads).
  void beginSharing() { ++sharing_; }
  void endSharing();
  // Any change made through the layer drops what was read.
  void dropReads() {
    shared_.clear();
    dropAhead();
  }

 private:
  // A read of a folder: while reads are shared, one a folder for every list.
  struct FolderRead {
    std::string posix;
    struct stat st {};  // of the folder when read
    // Every addressable entry, in alphabetical order, examined as far as
    // the lists that showed the folder needed: `names[i]` is `entries[i]`'s.
    std::shared_ptr<FolderNames> names;
    std::vector<Examined> entries;
  };
  // A read made ahead on a thread of its own, with a flag cache of its own
  // (the layer's is touched by the calling thread only).
  struct Ahead {
    FolderRead read;
    ErrorCode code = kOk;
    FlagCache flags;
    std::thread thread;
  };
  // Moves the read made ahead into `read` when it is of the folder whose
  // status is now `st` and its times have not moved since; drops it either way.
  bool takeAhead(const struct stat& st, FolderRead& read);
  void dropAhead();
  // The folder `directory` open to be read as `fd`, its path and status.
  ErrorCode openFolder(const Path& directory, std::string& posix, int& fd, struct stat& st);
  // The shared read of the folder open as `fd` (which it closes), made now
  // unless one is still current, examined as far as `needs` asks.
  ErrorCode sharedRead(const std::string& posix, const struct stat& st, int fd, const Needs& needs,
                       const FolderRead*& read);
  // Each entry of the folder `directory` that matches `mask`, with its
  // attributes as far as `needs` asks, in alphabetical order: from the
  // folder's shared read while reads are shared, else from a read of its
  // own. `names` is the read's names, `take` is given each entry's index in
  // them and its attributes.
  ErrorCode listFolder(const Path& directory, std::string_view mask, const Needs& needs,
                       std::shared_ptr<const FolderNames>& names,
                       const std::function<void(std::uint32_t, std::uint32_t)>& take);

  Resolver& resolver_;
  System& sys_;
  FlagCache& flags_;
  int sharing_ = 0;
  std::vector<FolderRead> shared_;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace platform::detail
