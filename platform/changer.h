// The changer: every operation that changes the disk (copy, move, delete,
// attributes, folders, the save's writer), working in the folders the
// resolver holds, through the keeper, so that the caches follow.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/detail.h"
#include "platform/fd.h"
#include "platform/filesystem.h"
#include "platform/keeper.h"
#include "platform/resolver.h"

namespace platform::detail {

class Changer {
 public:
  Changer(Resolver& resolver, Keeper& keeper, FlagCache& flags)
      : resolver_(resolver), sys_(keeper), flags_(flags) {}

  ErrorCode copyFile(const Path& from, const Path& to, const CopyRequest& request,
                     CopyRecord* record);
  ErrorCode moveFile(const Path& from, const Path& to, const MoveRequest& request);
  ErrorCode deleteFile(const Path& path, const DeleteRequest& request);
  ErrorCode createDirectory(const Path& path);
  ErrorCode removeDirectory(const Path& path);
  ErrorCode getAttributes(const Path& path, std::uint32_t& attributes);
  ErrorCode setAttributes(const Path& path, std::uint32_t attributes,
                          const AttributesRequest& request, std::uint32_t* former);

  Resolver& resolver() { return resolver_; }
  Keeper& system() { return sys_; }

  // The attributes of an entry found on disk.
  std::uint32_t attributesOf(const Entry& at) const;
  // Its stored flags (empty: none).
  std::optional<std::uint32_t> storedFlags(const Entry& at) const;

 private:
  // The entry a new or replaced name leads to (a drive's root: access denied).
  ErrorCode findTarget(const Path& path, Entry& at);
  // A copy under way: the open source, its status as read at the open and
  // after the last read, and the new file.
  struct Transfer {
    Fd in;
    struct stat opened {};  // the source at the open
    struct stat read {};    // the source after the last read
    Fd out;
    std::string temp;                 // the new file's temporary name, when it has one
    struct stat placed {};            // the copy once under its name
    std::optional<std::string> blob;  // the source's stored flags (a copy's only attribute)
    bool blobWritten = false;         // the copy holds them (its volume may keep none)
    // The source did not change while it was read.
    bool steady() const;
  };
  // How placing a copy under a name ended. Nothing of the copy is left
  // behind unless it was placed.
  struct Placed {
    ErrorCode error = kOk;   // kOk: the copy stands under its name
    bool nameTaken = false;  // another entry took the name meanwhile: nothing placed
    // The platform's code: a name taken is `whenTaken` (kFileExists for a
    // copy, kAlreadyExists for a move).
    ErrorCode code(ErrorCode whenTaken) const { return nameTaken ? whenTaken : error; }
  };
  // What a copy keeps of its source besides the content.
  enum class Keep {
    Copy,  // mode (set-id bits only for the same owner), times, DOS attributes
    Move,  // also owner and group where the user may, every extended attribute
  };

  // The source of a copy, open without waiting, with its status.
  ErrorCode openSource(const Entry& src, Expect expect, Transfer& t);
  // Copies the open source `t` under the name `at` looked up: unnamed, then
  // linked in once complete (over the entry there with `replace`, through a
  // temporary name renamed over it).
  Placed placeCopy(Transfer& t, const Entry& at, bool replace, Keep keep);
  Placed openCopy(const Entry& at, bool replace, mode_t born, Transfer& t);
  ErrorCode fillCopy(Transfer& t, Keep keep);
  Placed linkCopy(Transfer& t, const Entry& at, bool replace);
  // Gives the new file what `keep` says of its source.
  ErrorCode keepIdentity(Transfer& t, Keep keep);
  // Across volumes, the entry a move puts at `dst` (never replacing): a
  // link made anew with the same target text; a regular file's complete
  // copy, its source then removed while still as copied.
  ErrorCode linkAnew(const Entry& src, const Entry& dst);
  ErrorCode moveAcross(const Entry& src, const Entry& dst);
  // Removes the copy a failed move made, while it is still that copy.
  void dropCopy(const Entry& dst, const struct stat& copy);
  // The entry `src` and the copy of it at `copy` (in `folder`) are still as
  // `record` has them.
  bool stillAsCopied(const Entry& src, const CopyRecord& record);

  Resolver& resolver_;
  Keeper& sys_;
  FlagCache& flags_;
};

// A file's stamp from its status.
FileStamp stampOf(const struct stat& st);
// The file system's handle of the entry `name` in the folder `dir` (with
// AT_SYMLINK_FOLLOW, of what a link leads to): which file it is, its inode
// number and that number's generation. Empty where the file system has none.
std::string handleOf(int dir, const char* name, int flags);
// The status of an open file once the tick of the file clock its times fell
// in is over, so that any later write shows in them. errno on failure.
int statusPastItsTick(int fd, struct stat& st);

// Creates a new file under a hidden temporary name (O_EXCL) in the folder
// `dir`, or with `dir` AT_FDCWD in the folder at the path `folder`; `name`
// is then relative to `dir`. errno on failure.
int openTemp(System& sys, int dir, const std::string& folder, std::string& name, int& fd,
             mode_t mode);
// Renames without replacing an existing name; errno on failure (EEXIST).
int placeNoReplace(System& sys, int fromDir, const std::string& from, int toDir,
                   const std::string& to);
// Writes the whole buffer; errno on failure.
int writeAll(System& sys, int fd, const char* data, std::size_t size);
// Copies the content of `in` from `pos` on into `out` at the same offsets,
// to the end of the file as the last read finds it (not the size seen at the
// open: a file written to meanwhile is copied on), in the kernel where it
// can; holes of a sparse file stay holes. errno on failure; a read that would
// wait is EAGAIN.
int copyContent(System& sys, int in, int out, const struct stat& st);

}  // namespace platform::detail
