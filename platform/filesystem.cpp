// The public calls: each forwards to the layer's own implementation and,
// when a tracer is set, reports one line "CALL ARGUMENTS = RESULT".
#include "platform/filesystem.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/busy.h"
#include "platform/fs_impl.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string code(ErrorCode c) {
  return std::to_string(c);
}

}  // namespace

FileSystem::Impl::Impl(DriveTable table, System& system)
    : drives(std::move(table)), sys(*this, system), cache(sys) {
  // Named however deep it is: a folder the layer cannot reach is reported by
  // the calls, never taken for another one.
  if (char* const here = getcwd(nullptr, 0)) {
    cwd = toWindows(here);
    std::free(here);
  }
  if (cwd.empty()) {
    for (const Drive& d : drives.drives()) {
      if (d.ready) {
        cwd = std::string(1, d.letter) + ":\\";
        break;
      }
    }
  }
  if (!cwd.empty()) {
    driveFolders[cwd[0]] = cwd;
  }
}

void FileSystem::Impl::trace(const char* call, std::initializer_list<std::string_view> args,
                             const std::string& result) const {
  // Every public call ends here: a long run of them keeps the window alive.
  stillBusy();
  if (!tracer) {
    return;
  }
  std::string line = call;
  for (std::string_view a : args) {
    line += ' ';
    line += a;
  }
  line += " = ";
  line += result;
  tracer(line);
}

FileSystem::FileSystem(DriveTable drives, System& system)
    : impl_(std::make_unique<Impl>(std::move(drives), system)) {}
FileSystem::~FileSystem() = default;

DriveTable& FileSystem::drives() {
  return impl_->drives;
}
const DriveTable& FileSystem::drives() const {
  return impl_->drives;
}

std::string FileSystem::fullPath(std::string_view path) const {
  return impl_->fullPath(path);
}

ErrorCode FileSystem::resolve(std::string_view path, std::string& posix, Names names) {
  Impl::Located at;
  if (const ErrorCode c = impl_->locateExisting(path, at, kFileNotFound, Impl::lookupFor(names))) {
    return c;
  }
  posix = at.posix;
  return kOk;
}

std::string FileSystem::toWindows(std::string_view posixPath) const {
  return impl_->toWindows(posixPath);
}

ErrorCode FileSystem::setCurrentDirectory(std::string_view path, Names names) {
  const ErrorCode c = impl_->setCurrentDirectory(path, names);
  impl_->trace("SetCurrentDirectory", {path}, code(c));
  return c;
}

std::string FileSystem::currentDirectory() const {
  return impl_->cwd;
}

std::string FileSystem::driveCurrentFolder(char letter) const {
  const char upper = upperAZ(letter);
  const auto it = impl_->driveFolders.find(upper);
  return it != impl_->driveFolders.end() ? it->second : std::string(1, upper) + ":\\";
}

ErrorCode FileSystem::getFileAttributes(std::string_view path, std::uint32_t& attributes) {
  const ErrorCode c = impl_->getAttributes(path, attributes);
  impl_->trace("GetFileAttributes", {path},
               c == kOk ? std::to_string(attributes) : "error " + code(c));
  return c;
}

ErrorCode FileSystem::setFileAttributes(std::string_view path, std::uint32_t attributes,
                                        Known what) {
  const ErrorCode c = impl_->setAttributes(path, attributes, what);
  impl_->trace("SetFileAttributes", {path, std::to_string(attributes)}, code(c));
  return c;
}

ErrorCode FileSystem::canList(std::string_view directory) {
  return impl_->canList(directory);
}

bool FileSystem::directoryExists(std::string_view path, Names names) {
  Impl::Located at;
  return impl_->locate(path, at, Impl::lookupFor(names)) == kOk && at.exists &&
         S_ISDIR(at.st.st_mode);
}

ErrorCode FileSystem::copyFile(std::string_view from, std::string_view to, bool failIfExists,
                               Known source, FileStamp* copied) {
  const ErrorCode c = impl_->copyFile(from, to, failIfExists, source, copied);
  impl_->trace("CopyFile", {from, to, failIfExists ? "1" : "0"}, code(c));
  return c;
}

ErrorCode FileSystem::moveFile(std::string_view from, std::string_view to, Known source,
                               Names toNames) {
  const ErrorCode c = impl_->moveFile(from, to, source, toNames);
  impl_->trace("MoveFile", {from, to}, code(c));
  return c;
}

ErrorCode FileSystem::deleteFile(std::string_view path, Known what, const FileStamp* unchanged) {
  const ErrorCode c = impl_->deleteFile(path, what, unchanged);
  impl_->trace("DeleteFile", {path}, code(c));
  return c;
}

ErrorCode FileSystem::createDirectory(std::string_view path, Names names) {
  const ErrorCode c = impl_->createDirectory(path, names);
  impl_->trace("CreateDirectory", {path}, code(c));
  return c;
}

ErrorCode FileSystem::removeDirectory(std::string_view path) {
  const ErrorCode c = impl_->removeDirectory(path);
  impl_->trace("RemoveDirectory", {path}, code(c));
  return c;
}

ErrorCode FileSystem::listEntries(std::string_view directory, std::string_view mask,
                                  AttrFilter filter, std::vector<FileEntry>& out, Listed listed) {
  const ErrorCode c = impl_->listEntries(directory, mask, filter, out, listed);
  impl_->trace("FindFiles", {directory, mask}, code(c));
  return c;
}

ErrorCode FileSystem::listSubdirectories(std::string_view directory,
                                         std::vector<std::string>& out) {
  const ErrorCode c = impl_->listSubdirectories(directory, out);
  impl_->trace("FindDirs", {directory}, code(c));
  return c;
}

ErrorCode FileSystem::readFile(std::string_view path, std::string& bytes, std::size_t maxBytes) {
  const ErrorCode c = impl_->readFile(path, bytes, maxBytes);
  impl_->trace("ReadFile", {path}, code(c));
  return c;
}

ErrorCode FileSystem::openWriter(std::string_view path, std::unique_ptr<Writer>& writer,
                                 Names names) {
  const ErrorCode c = impl_->openWriter(path, writer, names);
  impl_->trace("OpenWrite", {path}, code(c));
  return c;
}

void FileSystem::setTracer(std::function<void(const std::string&)> tracer) {
  impl_->tracer = std::move(tracer);
}

std::size_t FileSystem::folderScans() const {
  return impl_->cache.scans();
}

}  // namespace platform
