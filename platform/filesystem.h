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

// Names one after the other in one block, each found by where it begins:
// a folder's names as one read found them, shared by every list that shows
// that read and never changed once made (a list that keeps a std::string a
// name pays three times the name's own bytes).
class FolderNames {
 public:
  FolderNames() = default;
  // Room for `count` names of `bytes` bytes in all.
  void reserve(std::size_t count, std::size_t bytes);
  void add(std::string_view name);
  // Gives back the room kept for names never added.
  void shrink();

  std::size_t size() const { return starts_.size() - 1; }
  std::size_t bytes() const { return bytes_.size(); }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> starts_ = {0};  // where each name begins, and the end
};

// A listing as a list keeps it: the names of the folder's read, shared, and
// which of them the list shows (indexes into them, in alphabetical order),
// each with its attributes (every attribute bit fits in one byte).
struct ListedRows {
  std::shared_ptr<const FolderNames> names;
  std::vector<std::uint32_t> rows;
  std::vector<std::uint8_t> attributes;

  std::size_t size() const { return rows.size(); }
  std::string_view name(std::size_t i) const { return (*names)[rows[i]]; }
};

// A lettered path and where its names come from, which decides how they
// are matched on disk. Callers say what they hold; there is no default.
class Path {
 public:
  enum class Origin {
    // Read from the disk: a listed entry, the folder a pane shows, a basket
    // entry's kept path, the file the viewer loaded. Used exactly as the disk
    // spells it: when that entry is gone the call fails as for a missing one
    // and never takes another entry equal but for letter case; any byte the
    // file system allows is legal in it.
    Disk,
    // A new entry the program names in a folder from the disk (the
    // destination path and a listed file's name): as spelled, but a last
    // name present in another letter case is that entry.
    NewName,
    // Typed by the user: each name loses its trailing dots and spaces, and is
    // matched as spelled, else without regard to letter case; one the
    // platform forbids (<>:"|?* or a control character) is refused with
    // kInvalidName unless the disk holds it as spelled.
    Typed,
  };
  static Path onDisk(std::string_view lettered) { return {lettered, Origin::Disk}; }
  static Path newName(std::string_view lettered) { return {lettered, Origin::NewName}; }
  static Path typed(std::string_view lettered) { return {lettered, Origin::Typed}; }
  // As given (the trace shows it so).
  const std::string& text() const { return text_; }
  Origin origin() const { return origin_; }

 private:
  Path(std::string_view text, Origin origin) : text_(text), origin_(origin) {}
  std::string text_;
  Origin origin_;
};

// A field of a request that every caller must set: it has no default.
template <class T>
class Required {
 public:
  Required(T value) : value_(value) {}   // NOLINT(google-explicit-constructor): set by name
  operator T() const { return value_; }  // NOLINT(google-explicit-constructor)

 private:
  T value_;
};

// What a name from the disk must still lead to.
enum class Expect {
  AnyEntry,  // whatever the call can act on (a name the user typed, the layer's own use)
  // A listed file or a basket entry: should a folder stand under that name
  // now, the call fails as for a missing file (kFileNotFound) and leaves it.
  File,
};

// What a copy does with an entry already under the new name.
enum class IfExists {
  Fail,     // kFileExists, whatever letter case it has
  Replace,  // a complete copy takes its place (never a read-only, hidden or folder target)
};

// A file as a read of it found it: which file, its size, and its
// modification and change times (the change time cannot be set back).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int64_t mtimeNsec = 0;
  std::int64_t ctimeSec = 0;
  std::int64_t ctimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

// What a copy read and where it put it, so that its source can later be
// removed only while it is still the file that was copied and the copy is
// still in place.
struct CopyRecord {
  FileStamp source;     // the source as the copy read it
  bool steady = false;  // the source did not change while it was read
  FileStamp copy;       // the copy as put in place (device, inode, size)
  // The file system's own handles of both files, where it gives them: they
  // tell a file from a new one that took over its freed inode number.
  std::string sourceHandle;
  std::string copyHandle;
  std::string folder;  // the POSIX folder holding the copy
  std::uint64_t folderDevice = 0;
  std::uint64_t folderInode = 0;
  std::string name;  // the copy's name in that folder
};

struct CopyRequest {
  Required<IfExists> ifExists;
  Required<Expect> source;
};
struct MoveRequest {
  Required<Expect> source;
};
struct DeleteRequest {
  Required<Expect> what;
  // Set: only while the entry is still the file that copy read, unchanged,
  // and its copy is still in place; else kSharingViolation and the file stays.
  Required<const CopyRecord*> onlyIfCopied;
};
struct AttributesRequest {
  Required<Expect> what;
};

class FileSystem {
  struct Rooms;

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
  // Resolves an existing path (see Path). Unknown letter: kPathNotFound; a
  // drive that is not ready: kNotReady; missing last part kFileNotFound,
  // earlier kPathNotFound.
  //
  // Every call that takes a path checks it the same way, before touching
  // anything: an empty path kPathNotFound; an empty name kInvalidName; a name
  // over 255 bytes or a path over 4,096 bytes kFilenameTooLong.
  //
  // A folder a list has read is remembered as the one it showed: while a
  // call works in a folder of that path that is no longer that folder (swapped
  // for another, or for a link to another), it fails as for a vanished folder
  // (kPathNotFound) and touches nothing there.
  ErrorCode resolve(const Path& path, std::string& posix);
  // The lettered path of an absolute POSIX path ("" when on no ready drive).
  std::string toWindows(std::string_view posixPath) const;

  // --- Current directory -------------------------------------------------
  // The process's real current directory; also remembered as its drive's
  // current folder. The one the process started in is named even when it is
  // too long for the calls (they then fail with kFilenameTooLong).
  ErrorCode setCurrentDirectory(const Path& path);
  std::string currentDirectory() const;
  // The folder last visited on that drive, else its root ("L:\").
  std::string driveCurrentFolder(char letter) const;

  // --- Attributes ---------------------------------------------------------
  // A symbolic link has attributes of its own: a folder when it leads to one,
  // never read-only, hidden by a leading dot, archive; setting them changes
  // nothing, on it or through it (it can keep none). A pipe, a socket or a
  // device keeps read-only only. `former`, when given, receives what the
  // entry had, as this call takes it back (its stored flags and read-only),
  // so that a caller can put it back.
  ErrorCode getFileAttributes(const Path& path, std::uint32_t& attributes);
  ErrorCode setFileAttributes(const Path& path, std::uint32_t attributes,
                              const AttributesRequest& request, std::uint32_t* former = nullptr);
  bool directoryExists(const Path& path);

  // --- Operations ---------------------------------------------------------
  // Creating a name that exists in another letter case (Unicode simple case
  // folding) counts as existing.
  //
  // copyFile: kFileExists for a taken name unless replacing; replacing a
  // read-only, hidden or folder target (or the file itself) kAccessDenied.
  // Content, mode, modification time and DOS attributes are kept; the
  // set-user-ID and set-group-ID bits only while the copy has the source's
  // owner and group. The copy reads to the end of the file and appears whole
  // or not at all: it is made unnamed and linked in once complete. `record`,
  // when given, receives what the copy read and where it put it.
  //
  // moveFile: never replaces (kAlreadyExists), except a new letter case of the
  // same name; another name of the same file (a hard link) is an existing
  // name; a new name ending in '\' kNotADirectory. Across volumes a file is
  // copied completely, with what a move keeps where the user may (owner and
  // group, mode, times, extended attributes and access lists; set-user-ID and
  // set-group-ID are dropped where the owner cannot be kept), and its source
  // removed only while it is still the file that was copied, unchanged, and
  // its copy is in place (else kSharingViolation, and no copy stays); a
  // folder cannot leave its volume (kNotSameDevice).
  //
  // deleteFile: a folder or a read-only file kAccessDenied.
  //
  // Content is read only from a regular file (links followed), and never
  // waited for: a pipe, a socket or a device as a source to copy, or to move
  // to another volume, kAccessDenied at once, and so is a file whose read
  // would wait; a dangling link or a loop kFileNotFound. Moving, renaming and
  // deleting act on the entry itself, a link included (across volumes a link
  // is made anew, with its target).
  // createDirectory: an existing name kAlreadyExists, a drive root kAccessDenied.
  // removeDirectory: not empty kDirNotEmpty, a drive root or a read-only folder
  // kAccessDenied, a file kNotADirectory.
  // No failure leaves a partial file or touches the source.
  ErrorCode copyFile(const Path& from, const Path& to, const CopyRequest& request,
                     CopyRecord* record = nullptr);
  ErrorCode moveFile(const Path& from, const Path& to, const MoveRequest& request);
  ErrorCode deleteFile(const Path& path, const DeleteRequest& request);
  ErrorCode createDirectory(const Path& path);
  ErrorCode removeDirectory(const Path& path);

  // While one of these lives, each folder the calls work in is opened once
  // and held: later calls in that folder work in it through what is held,
  // with no lookup of its path, and nothing another program swaps in under
  // that path meanwhile is reached. Meant for one command (a copy, a move, a
  // delete of many files), however it nests.
  class HeldFolders {
   public:
    explicit HeldFolders(FileSystem& fs);
    ~HeldFolders();
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;

   private:
    FileSystem& fs_;
  };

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
  ErrorCode listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                        std::vector<FileEntry>& out, Listed listed);
  // The same, as rows of the folder's names: while reads are shared, every
  // list of one read holds the same names (SharedReads).
  ErrorCode listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                        ListedRows& out, Listed listed);
  // Subfolders that are neither hidden nor system, in alphabetical order.
  ErrorCode listSubdirectories(const Path& directory, std::vector<std::string>& out);
  // Whether the lists can read `directory`, without reading it: the code a
  // listing would meet in opening it (kFilenameTooLong for a path the layer
  // cannot name, kAccessDenied for a folder that may be entered but not
  // read); untraced.
  ErrorCode canList(const Path& directory);
  // Starts reading `directory` on a thread of its own, everything a list may
  // need of it, for the first shared read of that folder to take while its
  // times have not moved (else it is read again). For a program's start,
  // whose window is made meanwhile on the other core. Errors are left for
  // the lists to meet.
  void readAhead(const Path& directory);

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
  // Reads a regular file, as a copy reads it, of at most maxBytes: a larger
  // one gives kIoError from its size, before anything is read, so callers
  // can refuse it.
  ErrorCode readFile(const Path& path, std::string& bytes, std::size_t maxBytes);
  // The same, giving the bytes to `take` in pieces as they are read, so that
  // a large file need not be held whole. On an error, the pieces given so
  // far are to be dropped.
  ErrorCode readFileInPieces(const Path& path, std::size_t maxBytes,
                             const std::function<void(std::string_view)>& take);
  // The first `count` bytes of a regular file (fewer when it is shorter) and
  // its size, opened as readFile opens it; untraced. For a reader that
  // checks a header against the size before reading the whole file.
  ErrorCode readFileHead(const Path& path, std::size_t count, std::string& head,
                         std::uint64_t& size);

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
    friend struct FileSystem::Rooms;
    struct State;
    explicit Writer(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
  };
  // Fails with kAccessDenied for a read-only, hidden or system target, or one
  // that is not a regular file (a folder, a pipe, a device). A writer must not
  // outlive its FileSystem. A name from the disk that is gone is written anew
  // under that name; a typed one replaces its case variant.
  ErrorCode openWriter(const Path& path, std::unique_ptr<Writer>& writer);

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
  std::unique_ptr<Rooms> rooms_;
};

}  // namespace platform
