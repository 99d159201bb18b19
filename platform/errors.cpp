/*
 * Gives each I/O check code its French message and builds the EInOutError that ioCheck raises for
 * a code other than zero. errorBoxText adds the period the error box shows, and
 * detail::errorFromErrno turns an errno value into the layer's ErrorCode.
 */
#include "platform/errors.h"

#include <cerrno>
#include <string>

#include "platform/detail.h"

namespace platform {

std::string ioErrorMessage(int code) {
  switch (code) {
    case 2:
      return "Fichier introuvable";
    case 3:
      return "Nom de fichier incorrect";
    case 4:
      return "Trop de fichiers ouverts";
    case 5:
      return "Accès au fichier refusé";
    case 100:
      return "Lecture au delà de la fin de fichier";
    case 101:
      return "Disque plein";
    case 106:
      return "Saisie numérique incorrecte";
    default:
      // A code outside the table keeps its number: kDiskFull, 112, gives "Erreur E/S 112".
      return "Erreur E/S " + std::to_string(code);
  }
}

EInOutError::EInOutError(int code) : Exception(ioErrorMessage(code)), code_(code) {}

void ioCheck(int code) {
  if (code != 0) {
    throw EInOutError(code);
  }
}

std::string errorBoxText(const std::string& message) {
  // The cast makes UTF-8 bytes count as sorting after '.': "Disque plein" gains a period, a
  // message ending in '!' or ')' is left as it is, and so is an empty one.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

namespace detail {

ErrorCode errorFromErrno(int err, bool lastComponent) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      // lastComponent tells a missing final name from a missing folder on the way to it.
      return lastComponent ? kFileNotFound : kPathNotFound;
    case ELOOP:  // a loop of links: nothing is found at its end
      return lastComponent ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
    case EINVAL:
    case EAGAIN:  // a regular file whose read would wait: never waited for
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EEXIST:
      return kAlreadyExists;
    case ENOTEMPTY:
      return kDirNotEmpty;
    case ENAMETOOLONG:
      return kFilenameTooLong;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case ENOMEDIUM:
      return kNotReady;
    case EXDEV:
      return kNotSameDevice;
    // Any errno not listed becomes the generic kIoError.
    default:
      return kIoError;
  }
}

}  // namespace detail
}  // namespace platform
