// Opening a file's content for reading: only a regular file, and never a
// read that waits. Shared by the file layer and the media devices.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/errors.h"
#include "platform/system.h"

namespace platform {

// Opens the file `name` relative to the folder `dir` (AT_FDCWD: a path) for
// reading, links followed; on success `fd` is a descriptor the caller closes
// and `st` its status. Only a regular file is opened: a folder, a pipe, a
// socket or a device is refused with kAccessDenied from its status, before
// any open (opening a device can act on it), and again on the opened
// descriptor, which catches an entry swapped meanwhile. The descriptor stays
// non-blocking, so that a regular file whose read would wait (as some kernel
// files do) fails at once instead (see readContent). A missing file, a
// dangling link or a loop of links: kFileNotFound. The calls go through
// `system`.
ErrorCode openContentAt(System& system, int dir, const char* name, int& fd, struct stat& st);
ErrorCode openContent(const std::string& posix, int& fd, struct stat& st,
                      System& system = System::host());

// read(2) on a descriptor from openContent: a read that would wait is an
// error (EAGAIN, which the layer turns into kAccessDenied), never a pause.
ssize_t readContent(System& system, int fd, void* buffer, std::size_t size);

}  // namespace platform
