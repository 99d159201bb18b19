/*
 * Finds a file's media type from its first 4 KiB with the framework's type-finding helpers. It
 * also says which types each kind of device accepts, gives each kind a label for error messages,
 * and maps a file extension to a kind. contentType opens the file through platform::openContent,
 * sniffs the descriptor and closes it, while the device's opening calls the same helpers on its
 * own descriptor to refuse mismatched files and choose a pipeline.
 */
#include "media/content_type.h"

#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <unistd.h>

#include <array>

#include "media/backend.h"
#include "platform/content.h"
#include "platform/text.h"

namespace media {

std::string typeOfHead(int fd) {
  std::array<char, 4096> head{};
  // pread reads at offset 0 and leaves the descriptor's file offset where it was.
  const ssize_t size = pread(fd, head.data(), head.size(), 0);
  if (size <= 0)
    return {};  // the helpers must never see an empty buffer
  GstTypeFindProbability prob = GST_TYPE_FIND_NONE;
  GstCaps* caps = gst_type_find_helper_for_data(
      nullptr, reinterpret_cast<const guint8*>(head.data()), static_cast<gsize>(size), &prob);
  if (caps == nullptr)
    return {};
  std::string type;
  // Only the first structure's name is kept, for example "audio/x-wav". Caps with no structure
  // give "".
  if (gst_caps_get_size(caps) > 0)
    type = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  gst_caps_unref(caps);
  return type;
}

bool acceptsType(Kind kind, const std::string& type) {
  switch (kind) {
    case Kind::WaveAudio:
      return type == "audio/x-wav";
    case Kind::Sequencer:
      return type == "audio/midi" || type == "audio/riff-midi";
    case Kind::AVIVideo:
      return type == "video/x-msvideo";
    default:
      return true;
  }
}

bool soundOnly(const std::string& type) {
  return type.starts_with("audio/") || type == "application/x-id3" ||
         type == "application/x-apetag";
}

const char* kindLabel(Kind kind) {
  switch (kind) {
    case Kind::WaveAudio:
      return "un son wave";
    case Kind::Sequencer:
      return "une musique MIDI";
    case Kind::AVIVideo:
      return "une vidéo AVI";
    default:
      return "un fichier multimédia";
  }
}

Kind Device::kindForFile(const std::string& fileName) {
  std::string name = platform::lowerAZ(fileName);
  // Finding '/' as well as '.' keeps a dot in a directory name from counting. For "a.b/track", '/'
  // is found, so ext is "" and the kind is Generic. For "Song.MID", ext is ".mid" once lowered, so
  // the kind is Sequencer.
  auto dot = name.find_last_of("./");
  std::string ext = dot != std::string::npos && name[dot] == '.' ? name.substr(dot) : "";
  if (ext == ".wav")
    return Kind::WaveAudio;
  if (ext == ".mid" || ext == ".rmi")
    return Kind::Sequencer;
  if (ext == ".avi")
    return Kind::AVIVideo;
  return Kind::Generic;
}

std::string Device::contentType(Backend& backend, const std::string& fileName) {
  if (!backend.ready())
    return {};
  int fd = -1;
  struct stat st {};
  if (platform::openContent(fileName, fd, st) != platform::kOk)
    return {};
  std::string type = typeOfHead(fd);
  ::close(fd);
  return type;
}

}  // namespace media
