// The state behind FileSystem and the helpers its sources share. The public
// calls in filesystem.cpp trace and forward here; calls inside the layer use
// these directly, so that only the outer call is traced.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail.h"
#include "platform/dir_cache.h"
#include "platform/filesystem.h"

namespace platform {

struct FileSystem::Impl {
  explicit Impl(DriveTable table);

  DriveTable drives;
  std::string cwd;                           // lettered current directory
  std::map<char, std::string> driveFolders;  // last folder visited per drive
  detail::DirCache cache;
  detail::FlagCache flags;

  struct Fault {
    int remaining;
    ErrorCode code;
  };
  std::vector<Fault> faults[6];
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
    struct stat parentSt {};  // of `parent` when it was found
  };
  // How the names of a path are matched on disk.
  enum class Lookup {
    Exact,    // as the disk spells them: a gone entry is missing, whatever else is there
    NewName,  // the same, but a last name present in another letter case is that entry
    Typed,    // as spelled, else in another letter case; one on disk as spelled
              // is taken whatever it holds, any other must be a name the platform allows
  };
  // With `trustNames`, a name the folder cache knows to be absent in any
  // letter case is taken as missing without looking on disk.
  ErrorCode locate(std::string_view path, Located& out, Lookup lookup = Lookup::Exact,
                   bool trustNames = false);
  // The same for a path that must exist: `missing` when it does not.
  ErrorCode locateExisting(std::string_view path, Located& out, ErrorCode missing,
                           Lookup lookup = Lookup::Exact);
  // The first steps of `locate`: the full path, its drive and its parts, checked.
  ErrorCode parse(std::string_view path, Located& out, const Drive*& drive,
                  std::vector<std::string_view>& parts) const;
  // The POSIX path of a lettered one with every part as written; false when
  // it names none (a bad name, a drive not ready, a root).
  bool exactPosix(std::string_view path, std::string& posix) const;

  std::string fullPath(std::string_view path) const;
  std::string toWindows(std::string_view posixPath) const;
  // The lettered path of a POSIX path under a given drive's root.
  std::string lettered(char letter, const std::string& posix) const;

  // kOk, or the code of an injected fault for this occurrence of `op`.
  ErrorCode injected(FaultOp op);
  void trace(const char* call, std::initializer_list<std::string_view> args,
             const std::string& result) const;
  void changed(const std::string& dir) {
    cache.invalidate(dir);
    shared.clear();
  }
  // We added `at`'s name to its folder.
  void added(const Located& at) {
    cache.added(at.parent, at.parentSt, at.given);
    shared.clear();
  }

  // Folders read while reads are shared (FileSystem::SharedReads).
  struct FolderRead {
    std::string posix;
    struct stat st {};               // of the folder when read
    std::vector<FileEntry> entries;  // every addressable entry, in alphabetical order
  };
  int sharing = 0;
  std::vector<FolderRead> shared;
  // The shared read of the folder `at`, made now unless one is still current.
  ErrorCode sharedRead(const Located& at, const FolderRead*& read);
  // Each entry of the folder's shared read (see SharedReads), in its order.
  ErrorCode fromSharedRead(const Located& at, const std::function<void(const FileEntry&)>& take);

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
                        std::vector<FileEntry>& out);
  ErrorCode listSubdirectories(std::string_view directory, std::vector<std::string>& out);
  ErrorCode readFile(std::string_view path, std::string& bytes, std::size_t maxBytes);
  ErrorCode openWriter(std::string_view path, std::unique_ptr<Writer>& writer, Names names);

  // Across volumes, the entry a move puts at `target` (never replacing):
  // a link made anew with the same target text; a regular file's complete
  // copy (anything else kAccessDenied, unread).
  ErrorCode linkAnew(const std::string& link, const std::string& target);
  ErrorCode copyAcross(const std::string& from, const struct stat& entry, const Located& dst,
                       const std::string& target);

  // Copies an open source into a new hidden temporary file of `dir`, with its
  // mode, modification time and DOS attributes; `temp` names it on success.
  // With `placeAs` (a name that must not exist), the copy is put straight
  // under that name instead when it can be (written there if small, else
  // made unnamed and linked in): `temp` is then empty and `placeErr` the errno
  // of that placing (EEXIST: nothing placed). No failure leaves a file behind.
  ErrorCode copyToTemp(int srcFd, const struct stat& srcSt, const std::string& dir,
                       std::string& temp, const std::string* placeAs = nullptr,
                       int* placeErr = nullptr);
};

namespace detail {
// Creates a new temporary file in `dir` (O_EXCL); errno on failure.
int openTemp(const std::string& dir, std::string& path, int& fd, mode_t mode);
// Renames without replacing an existing name; errno on failure (EEXIST).
int placeNoReplace(const std::string& from, const std::string& to);
// Writes the whole buffer; errno on failure.
int writeAll(int fd, const char* data, std::size_t size);
// Copies bytes [0, size) of one open file into another at the same offsets
// (the kernel's copy where it can), reading on to the end of a source the
// kernel cannot copy from; errno on failure.
int copyData(int in, int out, off_t size);
}  // namespace detail

}  // namespace platform
