// The resolver: from lettered paths to held folders and the entries in them.
// A folder is opened once (O_PATH, links on the way followed as a listing
// follows them) and the calls then work relative to it, so that what a later
// step reaches is what an earlier step checked. It keeps the folder-name
// cache of lookups without regard to letter case, the identity of every
// folder a list has shown, and the current folder of each drive.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/dir_cache.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace platform::detail {

class Resolver;

// A folder held open for the calls that work in it. Its path is the one it
// was opened by; what that path leads to later may be another folder.
class HeldFolder {
 public:
  HeldFolder(Resolver& resolver, int fd, std::string posix, const struct stat& st);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }
  const std::string& posix() const { return posix_; }
  // Its status when opened: its identity (device and inode) stays.
  const struct stat& opened() const { return st_; }
  // "/proc/self/fd/N/name": a name in it for the calls that have no form
  // relative to a folder (extended attributes).
  std::string procPath(std::string_view name) const;

 private:
  Resolver& resolver_;
  int fd_;
  std::string posix_;
  struct stat st_;
};
using Folder = std::shared_ptr<const HeldFolder>;

// An entry a path names: the held folder holding it, its name there and what
// stands under that name. Folders on the way must exist; the last part may be
// missing (`exists` false), then `name` is the name as given.
struct Entry {
  std::string full;  // full lettered path
  char letter = 0;
  Folder folder;      // holding it; for a drive root, the root itself
  std::string given;  // last part as given
  std::string name;   // last part as on disk (as given when missing)
  std::string posix;  // the folder's path joined with `name`, or the drive's root
  bool isRoot = false;
  bool exists = false;
  bool isLink = false;  // the entry is a symbolic link
  struct stat st {};    // of the entry, links followed (the link itself when dangling)
  struct stat self {};  // of the entry itself
  // The folder's status when the lookup read it (for the folder-name cache).
  struct stat folderSt {};
  bool folderRead = false;
  // The entry relative to its folder, for the `*at` calls.
  const char* at() const { return isRoot ? "." : name.c_str(); }
};

class Resolver {
 public:
  // `system` is the one the layer's calls go through (the keeper).
  Resolver(DriveTable table, System& system);

  DriveTable drives;
  DirCache cache;

  // --- Paths -----------------------------------------------------------------
  std::string fullPath(std::string_view path) const;
  std::string toWindows(std::string_view posixPath) const;
  // The lettered path of a POSIX path under a given drive's root.
  std::string lettered(char letter, std::string_view posix) const;

  // --- Finding entries ---------------------------------------------------------
  // What a lookup is for.
  enum class For {
    Reaching,  // an entry that should be there
    // A name the call is about to create: a name from the disk is then
    // matched as a new name is (a case variant present is that entry), and a
    // name the folder cache knows to be absent in any letter case is taken
    // as missing without looking on disk (the exclusive creation still
    // refuses one that appeared meanwhile).
    Creating,
  };
  ErrorCode find(const Path& path, Entry& out, For purpose);
  // The same for a path that must exist: `missing` when it does not.
  ErrorCode findExisting(const Path& path, Entry& out, ErrorCode missing);
  // The folder at `posix` on drive `letter`, held (reused while folders are
  // held); kPathNotFound when it is gone, not a folder, or no longer the one
  // a list showed under that path.
  ErrorCode hold(const std::string& posix, Folder& out);
  // True while `folder` is still what its path leads to (a volume unmounted
  // under it, or a folder swapped, makes it false).
  bool stillAt(const HeldFolder& folder) const;
  // The status of a held folder now: the one read just after the layer's own
  // last change there while young enough, else read again.
  bool folderStatus(const HeldFolder& folder, struct stat& st);

  // --- What lists showed ---------------------------------------------------------
  // A list read the folder `posix`, whose status is `st`.
  void showed(const std::string& posix, const struct stat& st);
  // The layer removed that folder itself.
  void forgetShown(std::string_view posix);

  // --- Held folders ---------------------------------------------------------------
  void beginHolding() { ++holding_; }
  void endHolding();
  // The path a held folder's descriptor was opened by (nullptr: none such).
  const std::string* folderAt(int fd) const;
  // The status of `folder` read just after the layer changed it, and when.
  void settle(std::string_view folder, const struct stat& st);
  void unsettle() { settled_.reset(); }

  // The entry a call has just looked at and left as it was (the attributes
  // call that comes before each delete of a run), for the next call on the
  // same path: within kSettledFor, once, it takes that look instead of
  // reading the entry again. Any change through the layer forgets it.
  void lookedAt(const Path& path, const Entry& entry);
  bool lookedAtJustNow(const Path& path, Entry& out);
  void forgetLook() { look_.reset(); }

  // --- Current folders -------------------------------------------------------------
  // Makes `path` the process's current folder (and its drive's).
  ErrorCode enter(const Path& path);
  std::string cwd;                           // lettered current directory
  std::map<char, std::string> driveFolders;  // last folder visited per drive

 private:
  friend class HeldFolder;
  System& sys_;
  // The first steps of `find`: the full path (`out.full`), its drive and
  // its parts (views of `out.full`), checked; a typed last name loses its
  // trailing dots and spaces first.
  ErrorCode parse(const Path& path, Entry& out, const Drive*& drive,
                  std::vector<std::string_view>& parts) const;
  // The held folder holding the last of `parts`: as spelled, or for a typed
  // path, each part else in another letter case.
  ErrorCode holdParent(const Drive& drive, const std::vector<std::string_view>& parts, bool typed,
                       Folder& out);
  // What stands under `name` in `folder` into `out` (false: nothing; errno set).
  bool statEntry(const HeldFolder& folder, const std::string& name, Entry& out);
  ErrorCode findIn(const Folder& folder, Path::Origin origin, Entry& out, For purpose);

  struct Identity {
    dev_t dev;
    ino_t ino;
  };
  std::unordered_map<std::string, Identity> shown_;
  int holding_ = 0;
  std::unordered_map<std::string, Folder> held_;
  std::unordered_map<int, const std::string*> byFd_;
  struct Settled {
    std::string folder;
    struct stat st {};
    SteadyTime read;
  };
  std::optional<Settled> settled_;
  struct Look {
    std::string path;
    Path::Origin origin;
    Entry entry;  // without its folder, which the look does not keep held
    std::weak_ptr<const HeldFolder> folder;
    SteadyTime read;
  };
  std::optional<Look> look_;
};

}  // namespace platform::detail
