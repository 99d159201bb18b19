// Opening a file's content for reading: only a regular file, and never an
// open that waits. Shared by the file layer and the media devices.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/errors.h"
#include "platform/system.h"

namespace platform {

// Opens the file at the POSIX path `posix` for reading, links followed; on
// success `fd` is a descriptor the caller closes and `st` its status. Only a
// regular file is opened: a folder, a pipe, a socket or a device is refused
// with kAccessDenied from its status, before any open (opening a device can
// act on it), and again on the opened descriptor, which catches an entry
// swapped meanwhile. The open never waits (O_NONBLOCK, cleared once open).
// A missing file, a dangling link or a loop of links: kFileNotFound.
// The open goes through `system`.
ErrorCode openContent(const std::string& posix, int& fd, struct stat& st,
                      System& system = System::host());

}  // namespace platform
