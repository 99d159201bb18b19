// Windows file semantics on POSIX: lettered paths with backslashes, typed
// names matched without regard to letter case, DOS attributes, and the calls with
// their documented failure codes. Every layer above speaks to files only here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/system.h"

namespace platform {

// Attribute bits, with the platform's own values.
enum Attribute : std::uint32_t {
  kAttrReadOnly = 1u << 0,
  kAttrHidden = 1u << 1,
  kAttrSystem = 1u << 2,
  kAttrVolume = 1u << 3,
  kAttrDirectory = 1u << 4,
  kAttrArchive = 1u << 5,
  kAttrNormal = 1u << 7,
};

// An attribute filter of a file list: the flags of its members and whether it
// holds the "normal" member (which has no flag).
struct AttrFilter {
  std::uint32_t flags = 0;
  bool normal = false;
};

// The listing rule: an entry carrying hidden, system, volume or directory while
// that flag is not in the filter is left out; of the rest, one is listed when
// the filter holds "normal" or the entry carries at least one of its flags.
bool passesFilter(std::uint32_t attributes, AttrFilter filter);

// Mask of patterns separated by ';' with '*' and '?', matched without regard
// to letter case; "*.*" matches every name, names without a dot included.
bool matchesMask(std::string_view name, std::string_view mask);

struct FileEntry {
  std::string name;  // as on disk
  std::uint32_t attributes = 0;
};

// Where the names of a path come from. A name read from the disk (a listed
// entry, the folder a pane shows, a kept path) is used exactly as the disk
// spells it: when that entry is gone the call fails as for a missing one and
// never takes another entry equal but for letter case; any byte the file
// system allows is legal in it. A name the user typed is matched as spelled,
// else without regard to letter case, and one the platform forbids
// (<>:"|?* or a control character) is refused with kInvalidName unless the
// disk holds it as spelled.
enum class Names { OnDisk, Typed };

// What a command knows of the entry a path names.
enum class Known {
  Anything,  // a name the user typed, or the layer's own use
  // A listed file or a basket entry: should a folder stand under that name
  // now, the call fails as for a missing file (kFileNotFound) and leaves it.
  File,
};

// A file as a copy read it: which file, its size and its modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

class FileSystem {
 public:
  // Files are reached through `system` (a test's may fail chosen calls).
  explicit FileSystem(DriveTable drives, System& system = System::host());
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  DriveTable& drives();
  const DriveTable& drives() const;

  // --- Paths -------------------------------------------------------------
  // A full lettered path for a possibly relative one (relative to the
  // current directory), "." and ".." folded, '/' taken as '\'. A root keeps
  // its backslash ("C:\"), other folders have none.
  std::string fullPath(std::string_view path) const;
  // Resolves an existing path (see Names). Unknown letter: kPathNotFound; a
  // drive that is not ready: kNotReady; missing last part kFileNotFound,
  // earlier kPathNotFound.
  //
  // Every call that takes a path checks it the same way, before touching
  // anything: an empty path kPathNotFound; an empty name kInvalidName; a name
  // over 255 bytes or a path over 4,096 bytes kFilenameTooLong. Paths are
  // names from the disk unless a call says otherwise.
  ErrorCode resolve(std::string_view path, std::string& posix, Names names = Names::OnDisk);
  // The lettered path of an absolute POSIX path ("" when on no ready drive).
  std::string toWindows(std::string_view posixPath) const;

  // --- Current directory -------------------------------------------------
  // The process's real current directory; also remembered as its drive's
  // current folder. The one the process started in is named even when it is
  // too long for the calls (they then fail with kFilenameTooLong).
  ErrorCode setCurrentDirectory(std::string_view path, Names names = Names::OnDisk);
  std::string currentDirectory() const;
  // The folder last visited on that drive, else its root ("L:\").
  std::string driveCurrentFolder(char letter) const;

  // --- Attributes ---------------------------------------------------------
  // A symbolic link has attributes of its own: a folder when it leads to one,
  // never read-only, hidden by a leading dot, archive; setting them changes
  // nothing, on it or through it (it can keep none). A pipe, a socket or a
  // device keeps read-only only.
  ErrorCode getFileAttributes(std::string_view path, std::uint32_t& attributes);
  ErrorCode setFileAttributes(std::string_view path, std::uint32_t attributes,
                              Known what = Known::Anything);
  bool directoryExists(std::string_view path, Names names = Names::OnDisk);

  // --- Operations ---------------------------------------------------------
  // Creating a name that exists in another letter case (Unicode simple case
  // folding) counts as existing. Sources are always names from the disk.
  // copyFile: fail-if-exists fails with kFileExists; overwriting a read-only,
  // hidden or folder target (or the file onto itself) kAccessDenied; content,
  // mode, modification time and DOS attributes are kept.
  // moveFile: never replaces (kAlreadyExists), except a new letter case of the
  // same name; across volumes a file is copied completely and only then its
  // source deleted; a folder cannot leave its volume (kNotSameDevice).
  // deleteFile: a folder or a read-only file kAccessDenied; with `unchanged`,
  // only while the entry still leads to that file as stamped, else
  // kSharingViolation and the file stays.
  // Content is read only from a regular file (links followed): a pipe, a
  // socket or a device as a source to copy, or to move to another volume,
  // kAccessDenied at once, without waiting; a dangling link or a loop
  // kFileNotFound. Moving, renaming and deleting act on the entry itself, a
  // link included (across volumes a link is made anew, with its target).
  // A copy can stamp what it read (`copied`).
  // createDirectory: an existing name kAlreadyExists, a drive root kAccessDenied.
  // removeDirectory: not empty kDirNotEmpty, a drive root or a read-only folder
  // kAccessDenied, a file kNotADirectory.
  // No failure leaves a partial file or touches the source.
  ErrorCode copyFile(std::string_view from, std::string_view to, bool failIfExists,
                     Known source = Known::Anything, FileStamp* copied = nullptr);
  ErrorCode moveFile(std::string_view from, std::string_view to, Known source = Known::Anything,
                     Names toNames = Names::OnDisk);
  ErrorCode deleteFile(std::string_view path, Known what = Known::Anything,
                       const FileStamp* unchanged = nullptr);
  ErrorCode createDirectory(std::string_view path, Names names = Names::OnDisk);
  ErrorCode removeDirectory(std::string_view path);

  // --- Listing ------------------------------------------------------------
  // What a listing gives of each entry.
  enum class Listed {
    Attributes,  // all its attributes
    // Only whether it is a folder (kAttrDirectory): an entry's status and
    // stored flags are read only where the filter needs them to decide.
    Kinds,
  };
  // Files and folders of `directory` that match `mask` and pass `filter`, in
  // alphabetical order (platform/collation.h). Names holding '\' are left out.
  ErrorCode listEntries(std::string_view directory, std::string_view mask, AttrFilter filter,
                        std::vector<FileEntry>& out, Listed listed = Listed::Attributes);
  // Subfolders that are neither hidden nor system, in alphabetical order.
  ErrorCode listSubdirectories(std::string_view directory, std::vector<std::string>& out);
  // Whether the lists can read `directory`, without reading it: the code a
  // listing would meet in opening it (kFilenameTooLong for a path the layer
  // cannot name, kAccessDenied for a folder that may be entered but not read).
  ErrorCode canList(std::string_view directory);

  // While one of these lives, the lists read each folder once and share that
  // read (names, status and stored flags, in order), for as long as the
  // folder's own times do not move; the last one to end drops what was read,
  // and any change made through the layer drops it at once. Each list still
  // opens the folder, so that one that can no longer be read fails every
  // list. Meant for one showing of the panes (start-up, a refresh, a change
  // of folder), where several lists show one folder.
  class SharedReads {
   public:
    explicit SharedReads(FileSystem& fs);
    ~SharedReads();
    SharedReads(const SharedReads&) = delete;
    SharedReads& operator=(const SharedReads&) = delete;

   private:
    FileSystem& fs_;
  };

  // --- Whole-file reading and safe writing --------------------------------
  // Reads at most maxBytes (kAccessDenied-like codes on failure; a larger file
  // gives kIoError so callers can refuse it). Only a regular file is read, as
  // a copy reads it.
  ErrorCode readFile(std::string_view path, std::string& bytes, std::size_t maxBytes);

  // Writes a file's new content and changes nothing else of it: through a
  // symbolic link the target is written; hard links, owner, group, mode and
  // every extended attribute (access lists included) stay. The new content
  // goes beside the target and is renamed over it on commit where that loses
  // nothing; otherwise the target is written in place, its former content
  // kept aside and put back on any failure. The target's on-disk name wins
  // over a case variant. A failed write or commit, or dropping the writer
  // without commit, leaves the target as it was. A full disk is reported as
  // kRuntimeDiskFull, whatever the system called it.
  class Writer {
   public:
    ~Writer();
    ErrorCode write(std::string_view bytes);
    ErrorCode commit();

   private:
    friend class FileSystem;
    struct State;
    explicit Writer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };
  // Fails with kAccessDenied for a read-only, hidden or system target, or one
  // that is not a regular file (a folder, a pipe, a device). A writer must not
  // outlive its FileSystem. A name from the disk that is gone is written anew
  // under that name; a typed one replaces its case variant.
  ErrorCode openWriter(std::string_view path, std::unique_ptr<Writer>& writer,
                       Names names = Names::OnDisk);

  // --- Tracing ------------------------------------------------------------
  // Every public call reports one line "CALL ARGUMENTS = RESULT" when set:
  // CALL is CopyFile, MoveFile, DeleteFile, SetFileAttributes,
  // GetFileAttributes, CreateDirectory, RemoveDirectory, SetCurrentDirectory,
  // FindFiles (listEntries: directory and mask), FindDirs, ReadFile, OpenWrite,
  // WriteFile (Writer::write: path and byte count), CloseWrite (commit);
  // ARGUMENTS are the paths as given, fail-if-exists as 1 or 0, attributes in
  // decimal, separated by one space; RESULT is the decimal code (for
  // GetFileAttributes the attributes, or "error N"). Calls the layer makes
  // itself are not reported.
  void setTracer(std::function<void(const std::string&)> tracer);
  // How many times a folder was read to match a name without regard to case.
  std::size_t folderScans() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
