// The state behind FileSystem and the helpers its sources share. The public
// calls in filesystem.cpp trace and forward here; calls inside the layer use
// these directly, so that only the outer call is traced.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail.h"
#include "platform/dir_cache.h"
#include "platform/filesystem.h"
#include "platform/system.h"

namespace platform {
namespace detail {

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

class Fd;
}  // namespace detail

struct FileSystem::Impl {
  Impl(DriveTable table, System& system);

  struct Located;
  // The system as the operations call it: each call goes to the system the
  // layer was given, and one that adds, renames or removes a name tells the
  // caches (the folder-name cache and the shared reads) of each folder it
  // touched, which then forget that folder; one that changes an entry's
  // attributes drops the shared reads. So no operation can leave a cache
  // behind what it did. One exception keeps filling a folder cheap: a name
  // an operation announced (Creating) is, once made, learned by the
  // folder-name cache instead.
  class Keeper final : public System {
   public:
    Keeper(Impl& fs, System& system) : System(&system), fs_(fs) {}
    // Calls that may add a name.
    int open(const char* path, int how, mode_t mode) override;
    int link(const char* from, const char* to, int how) override;
    int symlink(const char* target, const char* path) override;
    int mkdir(const char* path, mode_t mode) override;
    // Calls that may move or remove one.
    int rename(const char* from, const char* to, unsigned how) override;
    int unlink(const char* path) override;
    int rmdir(const char* path) override;
    // Calls that change an entry's attributes.
    int chmod(const char* path, mode_t mode) override;
    int setxattr(const char* path, const char* name, const void* value, std::size_t size,
                 int how) override;

    // The status of `folder` read just after the layer's own last change
    // there, while young enough to stand for a read made now: a run of moves
    // or copies into one folder then reads its status once a file, not twice.
    bool settledStatus(const std::string& folder, struct stat& st) const;

    // While one lives, the name `at` looked up is the one its operation is
    // about to make (by creating, linking or renaming onto it).
    class Creating {
     public:
      Creating(Keeper& keeper, const Located& at);
      ~Creating();
      Creating(const Creating&) = delete;
      Creating& operator=(const Creating&) = delete;

     private:
      Keeper& keeper_;
    };

   private:
    struct Announced {
      std::string folder;
      std::string posix;
      struct stat folderSt {};
      std::string name;
    };
    // A call that may have added `path`'s name (`made`: it did).
    void named(std::string_view path, bool made);
    // A call that may have removed or renamed away `path`'s name.
    void unnamed(std::string_view path);
    void forget(std::string_view folder);
    struct Settled {
      std::string folder;
      struct stat st {};
      std::chrono::steady_clock::time_point read;
    };
    Impl& fs_;
    std::optional<Announced> announced_;
    std::optional<Settled> settled_;
  };

  DriveTable drives;
  Keeper sys;
  std::string cwd;                           // lettered current directory
  std::map<char, std::string> driveFolders;  // last folder visited per drive
  detail::DirCache cache;
  detail::FlagCache flags;
  std::function<void(const std::string&)> tracer;

  // A lettered path found on disk. Folders on the way must exist; the last
  // part may be missing (`exists` false), then `name` is the name as given.
  struct Located {
    std::string full;  // full lettered path
    char letter = 0;
    std::string parent;  // POSIX folder holding the entry, on-disk case ("" for a root)
    std::string given;   // last part as given
    std::string name;    // last part as on disk (as given when missing)
    std::string posix;   // parent joined with name, or the drive's root
    bool isRoot = false;
    bool exists = false;
    bool isLink = false;      // the entry is a symbolic link
    struct stat st {};        // of the entry, links followed (the link itself when dangling)
    struct stat parentSt {};  // of `parent` when it was looked up (not for an entry from
                              // the disk found as spelled)
  };
  // How the names of a path are matched on disk.
  enum class Lookup {
    Exact,    // as the disk spells them: a gone entry is missing, whatever else is there
    NewName,  // the same, but a last name present in another letter case is that entry
    Typed,    // as spelled, else in another letter case; one on disk as spelled
              // is taken whatever it holds, any other must be a name the platform allows
  };
  // How a path given as `names` is looked up: as typed, or else `onDisk`.
  static Lookup lookupFor(Names names, Lookup onDisk = Lookup::Exact) {
    return names == Names::Typed ? Lookup::Typed : onDisk;
  }
  // With `trustNames`, a name the folder cache knows to be absent in any
  // letter case is taken as missing without looking on disk.
  ErrorCode locate(std::string_view path, Located& out, Lookup lookup = Lookup::Exact,
                   bool trustNames = false);
  // The same for a path that must exist: `missing` when it does not.
  ErrorCode locateExisting(std::string_view path, Located& out, ErrorCode missing,
                           Lookup lookup = Lookup::Exact);
  // `locate`'s one-call path for a name from the disk that is there as
  // spelled: `out` filled but for `parentSt`. False, with nothing found, else.
  static bool exactEntry(const Drive& drive, const std::vector<std::string_view>& parts,
                         Located& out);
  // The first steps of `locate`: the full path, its drive and its parts, checked.
  ErrorCode parse(std::string_view path, Located& out, const Drive*& drive,
                  std::vector<std::string_view>& parts) const;
  // The status of the entry at `p` into `out`: of the link itself first (a
  // missing name costs one call), then of what it leads to unless it dangles.
  static bool statEntry(const std::string& p, Located& out);
  // The folder holding the last of `parts` (see locate): `dir`, with its status.
  ErrorCode locateFolder(const Drive& drive, const std::vector<std::string_view>& parts, bool typed,
                         std::string& dir, struct stat& dirSt);
  // The POSIX path of a lettered one with every part as written; false when
  // it names none (a bad name, a drive not ready, a root).
  bool exactPosix(std::string_view path, std::string& posix) const;

  std::string fullPath(std::string_view path) const;
  std::string toWindows(std::string_view posixPath) const;
  // The lettered path of a POSIX path under a given drive's root.
  std::string lettered(char letter, const std::string& posix) const;

  void trace(const char* call, std::initializer_list<std::string_view> args,
             const std::string& result) const;

  // Folders read while reads are shared (FileSystem::SharedReads).
  struct FolderRead {
    std::string posix;
    struct stat st {};  // of the folder when read
    // Every addressable entry, in alphabetical order, examined as far as
    // the lists that showed the folder needed.
    std::vector<detail::Examined> entries;
  };
  int sharing = 0;
  std::vector<FolderRead> shared;
  // The shared read of the folder `at`, open as `fd` (which it closes), made
  // now unless one is still current, examined as far as `needs` asks.
  ErrorCode sharedRead(const Located& at, int fd, const detail::Needs& needs,
                       const FolderRead*& read);
  // Each entry of the folder `directory` that matches `mask`, with its
  // attributes as far as `needs` asks, in alphabetical order: from the
  // folder's shared read while reads are shared (see SharedReads), else from
  // a read of its own.
  // Locates a folder and opens it to read its names, as every list does.
  ErrorCode openToList(std::string_view directory, Located& at, int& fd);
  ErrorCode canList(std::string_view directory);
  ErrorCode listFolder(std::string_view directory, std::string_view mask,
                       const detail::Needs& needs,
                       const std::function<void(const std::string&, std::uint32_t)>& take);

  // The attributes of an entry found on disk.
  std::uint32_t attributesOf(const Located& at) const;

  // The operations, untraced.
  ErrorCode getAttributes(std::string_view path, std::uint32_t& attributes);
  ErrorCode setAttributes(std::string_view path, std::uint32_t attributes, Known what);
  ErrorCode copyFile(std::string_view from, std::string_view to, bool failIfExists, Known source,
                     FileStamp* copied);
  ErrorCode moveFile(std::string_view from, std::string_view to, Known source, Names toNames);
  ErrorCode deleteFile(std::string_view path, Known what, const FileStamp* unchanged);
  ErrorCode createDirectory(std::string_view path, Names names);
  ErrorCode removeDirectory(std::string_view path);
  ErrorCode setCurrentDirectory(std::string_view path, Names names);
  ErrorCode listEntries(std::string_view directory, std::string_view mask, AttrFilter filter,
                        std::vector<FileEntry>& out, Listed listed);
  ErrorCode listSubdirectories(std::string_view directory, std::vector<std::string>& out);
  ErrorCode readFile(std::string_view path, std::string& bytes, std::size_t maxBytes);
  ErrorCode openWriter(std::string_view path, std::unique_ptr<Writer>& writer, Names names);

  // Across volumes, the entry a move puts at `target` (never replacing):
  // a link made anew with the same target text; a regular file's complete
  // copy (anything else kAccessDenied, unread).
  ErrorCode linkAnew(const std::string& link, const std::string& target);
  ErrorCode copyAcross(const std::string& from, const struct stat& entry, const Located& dst);
  // The source of a copy, open (`in`) with its status, or looked up (`src`)
  // when it is not on disk as named; kOk with neither open nor found never.
  ErrorCode openSource(std::string_view from, Known source, detail::Fd& in, struct stat& st,
                       Located& src);

  // How placing a copy under a name ended. Nothing of the copy is left
  // behind unless it was placed.
  struct Placed {
    ErrorCode error = kOk;   // kOk: the copy stands under its name
    bool nameTaken = false;  // another entry took the name meanwhile: nothing placed
    // The platform's code: a name taken is `whenTaken` (kFileExists for a
    // copy, kAlreadyExists for a move).
    ErrorCode code(ErrorCode whenTaken) const { return nameTaken ? whenTaken : error; }
  };
  // Copies an open source under the name `at` looked up, with its mode,
  // modification time and DOS attributes: over the entry there with
  // `replace` (a complete copy renamed over it), else only while the name
  // is free. A small file is written straight under its name (removed again
  // on failure): its copy takes microseconds, while an unnamed file linked in
  // afterwards costs a fifth of the whole copy. A larger one is made unnamed
  // and linked in once complete, so that no partial file ever shows under
  // its name; where the folder cannot hold an unnamed file, under a hidden
  // temporary name, then renamed.
  Placed placeCopy(int srcFd, const struct stat& srcSt, const Located& at, bool replace);
  // The parts of placeCopy: the new file (`temp` names it when it has a
  // temporary name; `direct` when it has its final one), and its content
  // and status.
  Placed openCopy(const struct stat& srcSt, const Located& at, bool replace, mode_t born, int& fd,
                  std::string& temp, bool& direct);
  ErrorCode fillCopy(int srcFd, const struct stat& srcSt, int out, bool direct,
                     const std::optional<std::string>& blob);
};

namespace detail {
// An open file descriptor, closed with its owner.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Creates a new temporary file in `dir` (O_EXCL); errno on failure.
int openTemp(System& sys, const std::string& dir, std::string& path, int& fd, mode_t mode);
// Renames without replacing an existing name; errno on failure (EEXIST).
int placeNoReplace(System& sys, const std::string& from, const std::string& to);
// Writes the whole buffer; errno on failure.
int writeAll(System& sys, int fd, const char* data, std::size_t size);
// Copies bytes [0, size) of one open file into another at the same offsets
// (the kernel's copy where it can), reading on to the end of a source the
// kernel cannot copy from; errno on failure.
int copyData(System& sys, int in, int out, off_t size);
}  // namespace detail

}  // namespace platform
