#include "viewer/picture_loader.h"

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/text.h"

namespace viewer {
namespace {

std::string formatted(const char* pattern, const std::string& value) {
  const int size = std::snprintf(nullptr, 0, pattern, value.c_str());
  std::string out(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, value.c_str());
  out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

std::string_view pictureExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('\\');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return {};
  return path.substr(dot + 1);
}

void loadPicture(platform::FileSystem& fs, vcl::PicturePort& pictures, const std::string& shownPath,
                 const std::string& diskPath, vcl::TImage& image) {
  const std::string extension(pictureExtension(shownPath));
  const std::string kind = platform::lowerAZ(extension);
  const char* rejected = nullptr;
  if (kind == "bmp") {
    rejected = "Image bitmap incorrecte";
  } else if (kind == "ico") {
    rejected = "Image icône incorrecte";
  } else if (kind == "wmf" || kind == "emf") {
    rejected = "Métafichier incorrect";
  } else {
    throw platform::Exception(
        formatted("Extension de fichier graphique inconnue (.%s)", extension));
  }

  // Nothing larger than a picture may take is read; the reader looks at the
  // header before it allocates a pixel.
  std::string bytes;
  const platform::ErrorCode code =
      fs.readFile(platform::Path::onDisk(diskPath), bytes, vcl::kPictureMemory);
  if (code == platform::kIoError && bytes.empty())
    throw platform::Exception(rejected);
  if (code != platform::kOk)
    throw platform::Exception(formatted("Ne peut ouvrir le fichier %s", shownPath));

  vcl::Picture picture;
  if (kind == "wmf" || kind == "emf" || !pictures.admits(bytes, bytes.size(), kind) ||
      !pictures.decode(bytes, kind, picture) || picture.empty())
    throw platform::Exception(rejected);
  image.SetPicture(std::move(picture));
}

}  // namespace viewer
