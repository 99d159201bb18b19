// The operations on files and folders, with the platform's failure codes,
// each working in the folders it found its entries in.
#include "platform/changer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/content.h"
#include "platform/fd.h"
#include "platform/text.h"

namespace platform::detail {
namespace {

bool writable(const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0;
}

bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lettered path ending in a backslash names a folder: never a file's new name.
bool namesAFolder(const Path& path) {
  const std::string& p = path.text();
  return p.size() > 3 && p.back() == '\\';
}

}  // namespace

ErrorCode Changer::copyFile(const Path& from, const Path& to, const CopyRequest& request,
                            CopyRecord* record) {
  Entry src;
  if (const ErrorCode code = resolver_.find(from, src, Resolver::For::Reaching)) {
    return code;
  }
  Transfer t;
  if (const ErrorCode code = openSource(src, request.source, t)) {
    return code;
  }
  const bool replace = static_cast<IfExists>(request.ifExists) == IfExists::Replace;
  Entry dst;
  if (const ErrorCode code = findTarget(to, dst)) {
    return code;
  }
  if (dst.exists) {
    if (!replace) {
      return kFileExists;
    }
    const std::uint32_t attrs = attributesOf(dst);
    if (sameIdentity(dst.st, t.opened) ||
        (attrs & (kAttrDirectory | kAttrReadOnly | kAttrHidden)) != 0) {
      return kAccessDenied;
    }
  }
  if (record != nullptr) {
    if (const int err = statusPastItsTick(t.in.get(), t.opened)) {
      return errorFromErrno(err);
    }
  }
  if (const ErrorCode code = placeCopy(t, dst, dst.exists, Keep::Copy).code(kFileExists)) {
    return code;
  }
  if (record != nullptr) {
    const std::string& name = dst.exists ? dst.name : dst.given;
    *record = CopyRecord{stampOf(t.opened),
                         t.steady(),
                         stampOf(t.placed),
                         handleOf(src.folder->fd(), src.at(), AT_SYMLINK_FOLLOW),
                         handleOf(dst.folder->fd(), name.c_str(), 0),
                         dst.folder->posix(),
                         static_cast<std::uint64_t>(dst.folder->opened().st_dev),
                         static_cast<std::uint64_t>(dst.folder->opened().st_ino),
                         name};
  }
  return kOk;
}

ErrorCode Changer::moveFile(const Path& from, const Path& to, const MoveRequest& request) {
  Entry src;
  if (const ErrorCode code = resolver_.findExisting(from, src, kFileNotFound)) {
    return code;
  }
  if (src.isRoot) {
    return kAccessDenied;
  }
  if (static_cast<Expect>(request.source) == Expect::File && S_ISDIR(src.self.st_mode)) {
    return kFileNotFound;
  }
  if (namesAFolder(to)) {
    return kNotADirectory;
  }
  Entry dst;
  if (const ErrorCode code = findTarget(to, dst)) {
    return code;
  }
  if (dst.exists) {
    // Only the entry itself, under a new letter case, is no other name.
    const bool sameEntry = sameIdentity(dst.self, src.self) &&
                           sameIdentity(dst.folder->opened(), src.folder->opened()) &&
                           foldCase(dst.name) == foldCase(src.name);
    if (!sameEntry) {
      return kAlreadyExists;
    }
    if (src.name == dst.given) {
      return kOk;  // moved onto itself
    }
    return sys_.renameat(src.folder->fd(), src.name.c_str(), dst.folder->fd(), dst.given.c_str(),
                         0) == 0
               ? kOk
               : errorFromErrno(errno);
  }
  const std::string target = joinPosix(dst.folder->posix(), dst.given);
  if (S_ISDIR(src.self.st_mode) &&
      (target == src.posix || target.compare(0, src.posix.size() + 1, src.posix + "/") == 0)) {
    return kAccessDenied;  // a folder into itself
  }
  const Keeper::Creating creating(sys_, dst);
  if (dst.folder->opened().st_dev == src.self.st_dev) {
    const int err = placeNoReplace(sys_, src.folder->fd(), src.name, dst.folder->fd(), dst.given);
    if (err != EXDEV) {  // a bind mount of the same volume still needs the copy
      return err == 0 ? kOk : errorFromErrno(err);
    }
  }
  // Another volume: a complete copy first, the source removed only then.
  if (S_ISDIR(src.self.st_mode)) {
    return kNotSameDevice;
  }
  return S_ISLNK(src.self.st_mode) ? linkAnew(src, dst) : moveAcross(src, dst);
}

void Changer::dropCopy(const Entry& dst, const struct stat& copy) {
  struct stat now {};
  if (sys_.fstatat(dst.folder->fd(), dst.given.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameIdentity(now, copy)) {
    sys_.unlinkat(dst.folder->fd(), dst.given.c_str(), 0);
  }
}

ErrorCode Changer::linkAnew(const Entry& src, const Entry& dst) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(src.folder->fd(), src.name.c_str(), text.data(), text.size());
    if (n < 0) {
      return errorFromErrno(errno);
    }
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  // Never replaces: an existing name gives EEXIST.
  if (sys_.symlinkat(text.c_str(), dst.folder->fd(), dst.given.c_str()) != 0) {
    return errorFromErrno(errno);
  }
  struct stat made {};
  struct stat now {};
  if (sys_.fstatat(dst.folder->fd(), dst.given.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
    return errorFromErrno(errno);
  }
  // The link that was read is the one removed, or none.
  if (sys_.fstatat(src.folder->fd(), src.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameIdentity(now, src.self)) {
    dropCopy(dst, made);
    return kSharingViolation;
  }
  if (sys_.unlinkat(src.folder->fd(), src.name.c_str(), 0) != 0) {
    const ErrorCode code = errorFromErrno(errno);
    dropCopy(dst, made);  // the source stays: no second link either
    return code;
  }
  return kOk;
}

ErrorCode Changer::moveAcross(const Entry& src, const Entry& dst) {
  // Only a regular file's content is read: a pipe could wait for ever, a
  // device never end.
  if (!S_ISREG(src.self.st_mode)) {
    return kAccessDenied;
  }
  Transfer t;
  if (const ErrorCode code = openSource(src, Expect::AnyEntry, t)) {
    return code;
  }
  if (!sameIdentity(t.opened, src.self)) {
    return kSharingViolation;  // another entry took the name meanwhile
  }
  if (const int err = statusPastItsTick(t.in.get(), t.opened)) {
    return errorFromErrno(err);
  }
  if (const ErrorCode code = placeCopy(t, dst, false, Keep::Move).code(kAlreadyExists)) {
    return code;
  }
  // The source goes only while it is still the file copied, as copied, and
  // its copy still stands where the destination folder's path leads.
  struct stat now {};
  struct stat copy {};
  const bool asCopied =
      sys_.fstatat(src.folder->fd(), src.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      stampOf(now) == stampOf(t.read) &&
      sys_.fstatat(dst.folder->fd(), dst.given.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 &&
      stampOf(copy).inode == stampOf(t.placed).inode && copy.st_size == t.placed.st_size &&
      resolver_.stillAt(*dst.folder);
  if (!asCopied) {
    dropCopy(dst, t.placed);
    return kSharingViolation;
  }
  if (sys_.unlinkat(src.folder->fd(), src.name.c_str(), 0) != 0) {
    const ErrorCode code = errorFromErrno(errno);
    dropCopy(dst, t.placed);  // the source stays: no second copy either
    return code;
  }
  return kOk;
}

bool Changer::stillAsCopied(const Entry& src, const CopyRecord& record) {
  if (!record.steady || !(stampOf(src.st) == record.source) ||
      handleOf(src.folder->fd(), src.at(), AT_SYMLINK_FOLLOW) != record.sourceHandle) {
    return false;
  }
  Folder folder;
  struct stat copy {};
  return resolver_.hold(record.folder, folder) == kOk &&
         handleOf(folder->fd(), record.name.c_str(), 0) == record.copyHandle &&
         static_cast<std::uint64_t>(folder->opened().st_dev) == record.folderDevice &&
         static_cast<std::uint64_t>(folder->opened().st_ino) == record.folderInode &&
         sys_.fstatat(folder->fd(), record.name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 &&
         static_cast<std::uint64_t>(copy.st_dev) == record.copy.device &&
         static_cast<std::uint64_t>(copy.st_ino) == record.copy.inode &&
         copy.st_size == record.copy.size;
}

ErrorCode Changer::deleteFile(const Path& path, const DeleteRequest& request) {
  Entry at;
  const CopyRecord* copied = request.onlyIfCopied;
  // A plain delete takes the look its attributes call has just made (a
  // folder put there meanwhile is refused by the unlink itself); one checked
  // against its copy looks afresh.
  if (copied != nullptr || !resolver_.lookedAtJustNow(path, at)) {
    if (const ErrorCode code = resolver_.findExisting(path, at, kFileNotFound)) {
      return code;
    }
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  // A link is removed as an entry, whatever it leads to.
  if (!at.isLink && S_ISDIR(at.st.st_mode)) {
    return static_cast<Expect>(request.what) == Expect::File ? kFileNotFound : kAccessDenied;
  }
  if (!at.isLink && !writable(at.st)) {
    return kAccessDenied;
  }
  if (copied != nullptr && !stillAsCopied(at, *copied)) {
    return kSharingViolation;
  }
  return sys_.unlinkat(at.folder->fd(), at.name.c_str(), 0) == 0 ? kOk : errorFromErrno(errno);
}

ErrorCode Changer::findTarget(const Path& path, Entry& at) {
  if (const ErrorCode code = resolver_.find(path, at, Resolver::For::Creating)) {
    return code;
  }
  // A drive's root is never made, replaced or moved onto.
  return at.isRoot ? kAccessDenied : kOk;
}

ErrorCode Changer::createDirectory(const Path& path) {
  Entry at;
  if (const ErrorCode code = findTarget(path, at)) {
    return code;
  }
  if (at.exists) {
    return kAlreadyExists;
  }
  const Keeper::Creating creating(sys_, at);
  return sys_.mkdirat(at.folder->fd(), at.given.c_str(), 0777) == 0 ? kOk : errorFromErrno(errno);
}

ErrorCode Changer::removeDirectory(const Path& path) {
  Entry at;
  if (const ErrorCode code = resolver_.findExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  if (!S_ISDIR(at.self.st_mode)) {
    return kNotADirectory;
  }
  if (!writable(at.self)) {
    return kAccessDenied;
  }
  if (sys_.unlinkat(at.folder->fd(), at.name.c_str(), AT_REMOVEDIR) == 0) {
    return kOk;
  }
  return errno == EEXIST ? kDirNotEmpty : errorFromErrno(errno);
}

std::optional<std::uint32_t> Changer::storedFlags(const Entry& at) const {
  std::optional<std::uint32_t> stored;
  if (!flags_.find(at.st, stored)) {
    stored = readDosFlags(at.folder->procPath(at.at()));
  }
  return stored;
}

std::uint32_t Changer::attributesOf(const Entry& at) const {
  const std::string_view name = at.isRoot ? std::string_view() : std::string_view(at.name);
  // A link's attributes are its own: nothing is read through it.
  if (at.isLink) {
    return linkAttributes(name, S_ISDIR(at.st.st_mode));
  }
  return detail::attributesOf(name, at.st.st_mode, storedFlags(at));
}

ErrorCode Changer::getAttributes(const Path& path, std::uint32_t& attributes) {
  Entry at;
  if (const ErrorCode code = resolver_.findExisting(path, at, kFileNotFound)) {
    return code;
  }
  attributes = attributesOf(at);
  return kOk;
}

ErrorCode Changer::setAttributes(const Path& path, std::uint32_t attributes,
                                 const AttributesRequest& request, std::uint32_t* former) {
  Entry at;
  if (const ErrorCode code = resolver_.findExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (at.isLink) {
    if (former != nullptr) {
      *former = attributesOf(at);
    }
    return kOk;  // a link keeps no attributes, and none go through it to its target
  }
  if (static_cast<Expect>(request.what) == Expect::File && S_ISDIR(at.st.st_mode)) {
    return kFileNotFound;
  }
  // The flags live in a user attribute, which only files and folders can
  // hold; flags already as asked are not written again (a plain file
  // without any counts as archive).
  const std::optional<std::uint32_t> stored = storedFlags(at);
  const bool holdsFlags = S_ISREG(at.st.st_mode) || S_ISDIR(at.st.st_mode);
  const std::uint32_t now =
      stored ? *stored & kStoredFlags : (S_ISREG(at.st.st_mode) ? std::uint32_t{kAttrArchive} : 0);
  if (former != nullptr) {
    // As this call takes them back: the stored flags and read-only.
    const std::uint32_t had = now | (writable(at.st) ? 0 : std::uint32_t{kAttrReadOnly});
    *former = had == 0 ? std::uint32_t{kAttrNormal} : had;
  }
  const bool same = now == (attributes & kStoredFlags);
  const int err =
      same || !holdsFlags ? 0 : writeDosFlags(sys_, at.folder->fd(), at.at(), at.st, attributes);
  if (err != 0 && err != ENOTSUP) {
    return errorFromErrno(err);
  }
  const mode_t mode = at.st.st_mode & 07777;
  const mode_t wanted =
      (attributes & kAttrReadOnly) != 0 ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (wanted != mode && sys_.fchmodat(at.folder->fd(), at.at(), wanted) != 0) {
    return errorFromErrno(errno);
  }
  if ((same || !holdsFlags) && wanted == mode) {
    resolver_.lookedAt(path, at);  // left as it was: a delete next may take this look
  }
  return kOk;
}

}  // namespace platform::detail
