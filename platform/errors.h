// Error codes of the file layer, the exceptions the program raises, and the
// French texts that the I/O check and the error box show.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

// The codes that the file layer returns; 0 is success. They keep the values
// that callers and the I/O check's message table rely on.
enum ErrorCode : std::uint32_t {
  kOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kSharingViolation = 32,  // a file another program changed since the command read it
  kNotSameDevice = 17,     // a folder moved to another volume
  kNotReady = 21,
  kFileExists = 80,  // copy onto an existing file
  kDiskFull = 112,
  kInvalidName = 123,
  kDirNotEmpty = 145,
  kAlreadyExists = 183,    // move or directory creation onto an existing name
  kFilenameTooLong = 206,  // a name over 255 bytes or a path over 4,096
  kNotADirectory = 267,    // a folder call given a file
  // Codes of the text-file runtime used by the save commands.
  kRuntimeDiskFull = 101,
  kIoError = 1117,
};

// Any error the program raises and the error box shows.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Raised by the I/O check: carries the code and its French message.
class EInOutError : public Exception {
 public:
  explicit EInOutError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The French message of the I/O check's table for a code ("Erreur E/S %d" otherwise).
std::string ioErrorMessage(int code);

// Turns a non-zero code into an EInOutError; does nothing for 0.
void ioCheck(int code);

// What the error box shows for an exception message: a period is added when the
// message is not empty and its last character sorts after '.'.
std::string errorBoxText(const std::string& message);

}  // namespace platform
