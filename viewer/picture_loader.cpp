#include "viewer/picture_loader.h"

#include <cstdint>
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

  // The header is judged against the file's size before the file is read:
  // nothing larger than a picture may take, nor one whose header declares
  // pixels the file cannot hold or the budget cannot take, is read whole.
  const platform::Path file = platform::Path::onDisk(diskPath);
  std::string head;
  std::uint64_t size = 0;
  if (fs.readFileHead(file, vcl::kPictureHeadBytes, head, size) != platform::kOk)
    throw platform::Exception(formatted("Ne peut ouvrir le fichier %s", shownPath));
  if (kind == "wmf" || kind == "emf" || size > vcl::kPictureMemory ||
      !pictures.admits(head, size, kind))
    throw platform::Exception(rejected);
  // Read whole, bounded by the size the header was judged with: a file grown
  // since is refused from its size, unread.
  std::string bytes;
  const platform::ErrorCode code = fs.readFile(file, bytes, static_cast<std::size_t>(size));
  if (code == platform::kIoError && bytes.empty())
    throw platform::Exception(rejected);
  if (code != platform::kOk)
    throw platform::Exception(formatted("Ne peut ouvrir le fichier %s", shownPath));

  vcl::Picture picture;
  if (!pictures.decode(bytes, kind, picture) || picture.empty())
    throw platform::Exception(rejected);
  image.SetPicture(std::move(picture));
}

}  // namespace viewer
