// The public calls: each forwards to the room that does it and, when a
// tracer is set, reports one line "CALL ARGUMENTS = RESULT".
#include "platform/filesystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/busy.h"
#include "platform/content.h"
#include "platform/fd.h"
#include "platform/rooms.h"
#include "platform/text.h"

namespace platform {
namespace {

// The decimal form of a code, as the trace shows RESULT.
std::string code(ErrorCode c) {
  return std::to_string(c);
}

// The regular file found as `at`, open to be read, and its status.
ErrorCode openToRead(System& sys, const detail::Entry& at, detail::Fd& in, struct stat& st) {
  // A folder is refused before anything is opened, so the reads below never meet a directory
  // descriptor.
  if (S_ISDIR(at.st.st_mode)) {
    return kAccessDenied;
  }
  int fd = -1;
  const ErrorCode opened = openContentAt(sys, at.folder->fd(), at.at(), fd, st);
  // `in` takes the descriptor before the code is checked, so whatever was set here is closed with
  // `in`, on a failure too.
  in.reset(fd);
  return opened;
}

using Take = std::function<void(std::string_view)>;

// Reads from `in` until `limit` bytes have been given to `take` or the file
// ends; false with errno set on failure. With `beyond`, a file holding more
// than `limit` is told so (the byte past it is not given).
bool readUpTo(System& sys, int in, std::size_t limit, const Take& take, bool* beyond) {
  // At most 64 KiB, but one byte more than a smaller limit so the byte past it fits: limit 10
  // gives an 11-byte buffer.
  std::vector<char> buf(std::min<std::size_t>(1 << 16, limit + 1));
  std::size_t given = 0;
  for (;;) {
    // With `beyond`, one byte past the limit is still asked for: limit 10, given 10, room 1, and a
    // read of that byte tells the file goes on; without it, room 0 ends the loop at the limit.
    const std::size_t room = limit + (beyond != nullptr ? 1 : 0) - given;
    if (room == 0) {
      return true;
    }
    const ssize_t n = readContent(sys, in, buf.data(), std::min(buf.size(), room));
    if (n < 0) {
      return false;
    }
    // Zero bytes is the end of the file, so a file shorter than the limit ends here.
    if (n == 0) {
      return true;
    }
    const auto got = static_cast<std::size_t>(n);
    // A piece that crosses the limit is withheld whole, even its bytes within the limit: given 8,
    // got 3, limit 10 makes 11, so `beyond` is set and nothing of the 3 is taken.
    if (beyond != nullptr && given + got > limit) {
      *beyond = true;
      return true;
    }
    take(std::string_view(buf.data(), got));
    given += got;
  }
}

// Reads a whole regular file of at most `maxBytes`, found as `at`, telling
// `sized` its size first.
ErrorCode readWhole(System& sys, const detail::Entry& at, std::size_t maxBytes,
                    const std::function<void(std::size_t)>& sized, const Take& take) {
  detail::Fd in;
  struct stat st {};
  if (const ErrorCode code = openToRead(sys, at, in, st)) {
    return code;
  }
  // Too large is known from the size, before anything is read.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    return kIoError;
  }
  // The size at open time only; growth during the read is caught through `beyond`.
  sized(static_cast<std::size_t>(st.st_size));
  bool beyond = false;
  if (!readUpTo(sys, in.get(), maxBytes, take, &beyond)) {
    // errno is still the one the failed read left.
    return detail::errorFromErrno(errno);
  }
  if (beyond) {  // grown past the limit while read
    return kIoError;
  }
  return kOk;
}

}  // namespace

void Trace::operator()(const char* call, std::initializer_list<std::string_view> args,
                       const std::string& result) const {
  // Every public call ends here: a long run of them keeps the window alive.
  stillBusy();
  // stillBusy has already run, so an untraced call also keeps the window alive.
  if (!sink) {
    return;
  }
  // For example "DeleteFile C:\a.txt = 0": each argument follows after one space.
  std::string line = call;
  for (std::string_view a : args) {
    line += ' ';
    line += a;
  }
  line += " = ";
  line += result;
  sink(line);
}

FileSystem::FileSystem(DriveTable drives, System& system)
    : rooms_(std::make_unique<Rooms>(std::move(drives), system)) {}
FileSystem::~FileSystem() = default;

DriveTable& FileSystem::drives() {
  return rooms_->resolver.drives;
}
const DriveTable& FileSystem::drives() const {
  return rooms_->resolver.drives;
}

std::string FileSystem::fullPath(std::string_view path) const {
  return rooms_->resolver.fullPath(path);
}

ErrorCode FileSystem::resolve(const Path& path, std::string& posix) {
  detail::Entry at;
  // kFileNotFound is the code for a missing last part; a missing earlier part gives kPathNotFound.
  if (const ErrorCode c = rooms_->resolver.findExisting(path, at, kFileNotFound)) {
    return c;
  }
  posix = at.posix;
  return kOk;
}

std::string FileSystem::toWindows(std::string_view posixPath) const {
  return rooms_->resolver.toWindows(posixPath);
}

ErrorCode FileSystem::setCurrentDirectory(const Path& path) {
  const ErrorCode c = rooms_->resolver.enter(path);
  rooms_->trace("SetCurrentDirectory", {path.text()}, code(c));
  return c;
}

std::string FileSystem::currentDirectory() const {
  return rooms_->resolver.cwd;
}

std::string FileSystem::driveCurrentFolder(char letter) const {
  // 'c' and 'C' share one entry; a drive never visited gives its root, "C:\".
  const char upper = upperAZ(letter);
  const auto& folders = rooms_->resolver.driveFolders;
  const auto it = folders.find(upper);
  return it != folders.end() ? it->second : std::string(1, upper) + ":\\";
}

ErrorCode FileSystem::getFileAttributes(const Path& path, std::uint32_t& attributes) {
  const ErrorCode c = rooms_->changer.getAttributes(path, attributes);
  rooms_->trace("GetFileAttributes", {path.text()},
                c == kOk ? std::to_string(attributes) : "error " + code(c));
  return c;
}

ErrorCode FileSystem::setFileAttributes(const Path& path, std::uint32_t attributes,
                                        const AttributesRequest& request, std::uint32_t* former) {
  const ErrorCode c = rooms_->changer.setAttributes(path, attributes, request, former);
  rooms_->trace("SetFileAttributes", {path.text(), std::to_string(attributes)}, code(c));
  return c;
}

bool FileSystem::directoryExists(const Path& path) {
  detail::Entry at;
  // Any failure to find, a missing entry or a non-folder all give false; no code reaches the
  // caller.
  return rooms_->resolver.find(path, at, detail::Resolver::For::Reaching) == kOk && at.exists &&
         S_ISDIR(at.st.st_mode);
}

ErrorCode FileSystem::copyFile(const Path& from, const Path& to, const CopyRequest& request,
                               CopyRecord* record) {
  const ErrorCode c = rooms_->changer.copyFile(from, to, request, record);
  // The trace shows only whether a taken name fails the copy, as 1 or 0.
  const bool failIfExists = static_cast<IfExists>(request.ifExists) == IfExists::Fail;
  rooms_->trace("CopyFile", {from.text(), to.text(), failIfExists ? "1" : "0"}, code(c));
  return c;
}

ErrorCode FileSystem::moveFile(const Path& from, const Path& to, const MoveRequest& request) {
  const ErrorCode c = rooms_->changer.moveFile(from, to, request);
  rooms_->trace("MoveFile", {from.text(), to.text()}, code(c));
  return c;
}

ErrorCode FileSystem::deleteFile(const Path& path, const DeleteRequest& request) {
  const ErrorCode c = rooms_->changer.deleteFile(path, request);
  rooms_->trace("DeleteFile", {path.text()}, code(c));
  return c;
}

ErrorCode FileSystem::createDirectory(const Path& path) {
  const ErrorCode c = rooms_->changer.createDirectory(path);
  rooms_->trace("CreateDirectory", {path.text()}, code(c));
  return c;
}

ErrorCode FileSystem::removeDirectory(const Path& path) {
  const ErrorCode c = rooms_->changer.removeDirectory(path);
  rooms_->trace("RemoveDirectory", {path.text()}, code(c));
  return c;
}

FileSystem::HeldFolders::HeldFolders(FileSystem& fs) : fs_(fs) {
  // Begin and end are paired by this object's life, so nested holders stay balanced.
  fs_.rooms_->resolver.beginHolding();
}

FileSystem::HeldFolders::~HeldFolders() {
  fs_.rooms_->resolver.endHolding();
}

ErrorCode FileSystem::listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                                  ListedRows& out, Listed listed) {
  const ErrorCode c = rooms_->lister.listEntries(directory, mask, filter, out, listed);
  rooms_->trace("FindFiles", {directory.text(), mask}, code(c));
  return c;
}

ErrorCode FileSystem::listEntries(const Path& directory, std::string_view mask, AttrFilter filter,
                                  std::vector<FileEntry>& out, Listed listed) {
  ListedRows rows;
  // `out` is cleared and refilled whatever the code, with the rows the list left, each name copied
  // out of the shared block.
  const ErrorCode c = listEntries(directory, mask, filter, rows, listed);
  out.clear();
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back(FileEntry{std::string(rows.name(i)), rows.attributes[i]});
  }
  return c;
}

void FolderNames::reserve(std::size_t count, std::size_t bytes) {
  // Counts are added to what is already held, so they are for names still to come.
  bytes_.reserve(bytes_.size() + bytes);
  starts_.reserve(starts_.size() + count);
}

void FolderNames::add(std::string_view name) {
  // Starts are kept in 32 bits, so the whole block must fit; the throw comes before anything is
  // appended, so the block stays as it was.
  if (bytes_.size() + name.size() > UINT32_MAX) {
    throw std::length_error("names over 4 GiB");
  }
  bytes_.append(name);
  // Each add records where its name ends, which is where the next begins: after "ab" and "c",
  // bytes are "abc" and starts {0, 2, 3}, size 2, and [1] is "c".
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

void FolderNames::shrink() {
  bytes_.shrink_to_fit();
  starts_.shrink_to_fit();
}

ErrorCode FileSystem::listSubdirectories(const Path& directory, std::vector<std::string>& out) {
  const ErrorCode c = rooms_->lister.listSubdirectories(directory, out);
  rooms_->trace("FindDirs", {directory.text()}, code(c));
  return c;
}

ErrorCode FileSystem::canList(const Path& directory) {
  return rooms_->lister.canList(directory);
}

void FileSystem::readAhead(const Path& directory) {
  rooms_->lister.readAhead(directory);
}

FileSystem::SharedReads::SharedReads(FileSystem& fs) : fs_(fs) {
  // Begin and end of sharing are paired by this object's life, as for HeldFolders.
  fs_.rooms_->lister.beginSharing();
}

FileSystem::SharedReads::~SharedReads() {
  fs_.rooms_->lister.endSharing();
}

ErrorCode FileSystem::readFile(const Path& path, std::string& bytes, std::size_t maxBytes) {
  detail::Entry at;
  // `bytes` is empty before the read and again after any failure, so a caller never holds part of
  // a file.
  bytes.clear();
  ErrorCode c = rooms_->resolver.findExisting(path, at, kFileNotFound);
  if (c == kOk) {
    // Reads go through the keeper, the System the rooms were given.
    c = readWhole(
        rooms_->keeper, at, maxBytes, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view piece) { bytes.append(piece); });
  }
  if (c != kOk) {
    bytes.clear();
  }
  rooms_->trace("ReadFile", {path.text()}, code(c));
  return c;
}

ErrorCode FileSystem::readFileInPieces(const Path& path, std::size_t maxBytes, const Take& take) {
  detail::Entry at;
  ErrorCode c = rooms_->resolver.findExisting(path, at, kFileNotFound);
  if (c == kOk) {
    c = readWhole(
        rooms_->keeper, at, maxBytes, [](std::size_t) {}, take);
  }
  rooms_->trace("ReadFile", {path.text()}, code(c));
  return c;
}

ErrorCode FileSystem::readFileHead(const Path& path, std::size_t count, std::string& head,
                                   std::uint64_t& size) {
  detail::Entry at;
  detail::Fd in;
  struct stat st {};
  // `size` is set only once the file is open; on an earlier failure it keeps the caller's value.
  head.clear();
  if (const ErrorCode code = rooms_->resolver.findExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (const ErrorCode code = openToRead(rooms_->keeper, at, in, st)) {
    return code;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  // With no `beyond`, reading stops at `count` and a longer file is not reported; `size` tells the
  // caller the rest.
  if (!readUpTo(
          rooms_->keeper, in.get(), count, [&](std::string_view piece) { head.append(piece); },
          nullptr)) {
    head.clear();
    return detail::errorFromErrno(errno);
  }
  return kOk;
}

void FileSystem::setTracer(std::function<void(const std::string&)> tracer) {
  // Replaces any earlier sink; an empty function stops the lines but not stillBusy.
  rooms_->trace.sink = std::move(tracer);
}

std::size_t FileSystem::folderScans() const {
  // Counted by the resolver's cache, one for each read of a folder made to match a name without
  // regard to case.
  return rooms_->resolver.cache.scans();
}

}  // namespace platform
